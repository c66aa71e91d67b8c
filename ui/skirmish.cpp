/*
 * Runs the skirmish set-up panel and turns its choices into players. SpMenu_OpenSkirmish opens the
 * panel, installs the press and key handlers, and has SpMenu_RefreshSkirmish append the slot rows
 * and fill them. SpMenu_OnSkirmish sorts presses by the digit that ends a gadget's name: row
 * gadgets change one slot, the others change rules, map or difficulty. A change goes into the
 * shared SkirmishInfo block first, and the gadgets are then redrawn from it. Start checks the
 * block, fills the player records and only then asks the front end to move on.
 */
#include "ui/skirmish.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/sound.h"
#include "foundation/textcase.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "net/mapselect.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "ui/endgame.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/frontend_single.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/sides.h"

namespace {

constexpr char kLayout[] = "SKIRMISH.GUI";
constexpr int32_t kOpen = 0, kHuman = 1, kComputer = 2;
// Groups 0 to 4 are real alliances. 5 is the sixth choice in the button's cycle and means the slot
// is allied with nobody.
constexpr int32_t kNoGroup = 5, kGroupChoices = 6;
// Groups 0 to 4 use icon frames 0 to 9, two each, so 10 is the first frame beyond them.
constexpr int16_t kNoAllyIcon = 10;
constexpr int32_t kResourceStep = 500, kResourceLeast = 200, kResourceMost = 10000;
constexpr int kColours = 10;
constexpr int kDifficulties = 3;
constexpr int kMessageKindNotice = 4;
constexpr int kRowsHeight = 200, kRowsArea = 180, kRowsTop = 79;

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &Gs().gui; }
// Dereferences without a test, so each caller must have made sure that the skirmishInfo block
// exists.
SkirmishInfo& Sk() { return *Gs().skirmishInfo; }

// The slots shown: the stored count, never beyond the block.
int SlotCount() { return std::clamp<int32_t>(Gs().numSkirmishPlayers, 1, kSkirmishSlots); }
// A controller value other than these two counts as open everywhere in the set-up.
bool Used(const SkirmishSlot& s) { return s.controller == kHuman || s.controller == kComputer; }

// The slot digit at the end is what SpMenu_OnSkirmish later reads back, so every row gadget must
// be named through this.
std::string SlotName(const char* base, int slot) { return base + std::to_string(slot); }
int SlotIndex(GuiManager* gui, const char* base, int slot) {
  return gui->top ? Gui_FindGadget(gui->top->gadgets, SlotName(base, slot).c_str()) : -1;
}
// Index 0 is the panel's header and is refused along with -1. The kind is checked so that callers
// write the hot-area fields only on a real hot area.
Gadget* SlotHotArea(GuiManager* gui, const char* base, int slot) {
  const int index = SlotIndex(gui, base, slot);
  Gadget* g = index > 0 ? &gui->top->gadgets[index] : nullptr;
  return g && g->kind == GADGET_HOTAREA ? g : nullptr;
}

AnmSequence* PanelSequence(GuiManager* gui, const char* name) {
  AnmFile* art = gui->top ? gui->top->gadgets[0].header.panelArt : nullptr;
  return art ? Anm_FindSequence(art, name) : nullptr;
}
const AnmSequence* Logos() { return Gs().gameData.sides.logoSequence; }
// Colours run over the logo frames, at most the ten player colours.
int ColourCount() {
  // A count outside 1 to 10 gives 10, so the result is never 0 and can be used as a divisor.
  const int frames = Anm_SequenceFrameCount(Logos());
  return frames >= 1 && frames <= kColours ? frames : kColours;
}

// Open slots hold no colour, so one may be given away while its slot is open. The except slot is
// left out so that a slot does not clash with itself.
bool ColourTaken(int colour, int except) {
  for (int i = 0; i < SlotCount(); ++i)
    if (i != except && Used(Sk().slots[i]) && Sk().slots[i].colour == colour) return true;
  return false;
}
bool AnyHuman() {
  for (int i = 0; i < SlotCount(); ++i)
    if (Sk().slots[i].controller == kHuman) return true;
  return false;
}

void SetSlotText(GuiManager* gui, const char* base, int slot, const char* text) {
  Gui_SetGadgetTextByIndex(gui, SlotIndex(gui, base, slot), text, 0);
}
void SetAmountText(GuiManager* gui, const char* base, int slot, int32_t amount) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(amount));
  SetSlotText(gui, base, slot, text);
}

void ShowColour(GuiManager* gui, int slot) {
  if (Gadget* colour = SlotHotArea(gui, "Color", slot)) {
    // The colour number is itself the frame number in the logo sequence. hotArt is not const,
    // hence the cast.
    colour->hot.hotArt = const_cast<AnmSequence*>(Logos());
    colour->hot.hotFrame = int16_t(Sk().slots[slot].colour);
  }
  Gui_RequestRedraw(gui);
}

// A row as its slot says: the type, and for a used slot its side, amounts, colour and group.
void ShowSlot(GuiManager* gui, int slot) {
  static const char* const kTypes[] = {"Open", "Player", "Computer"};
  const SkirmishSlot& s = Sk().slots[slot];
  // The clamp keeps an unexpected stored controller inside the three names.
  SetSlotText(gui, "Player", slot, kTypes[std::clamp<int32_t>(s.controller, kOpen, kComputer)]);
  for (const char* base : {"Side", "Allies", "Metal", "Energy", "Color"})
    Gui_SetGadgetActiveByIndex(gui, SlotIndex(gui, base, slot), Used(s) ? 1 : 0);
  Gui_SetButtonStageByIndex(gui, SlotIndex(gui, "Side", slot), s.side);
  SetAmountText(gui, "Metal", slot, s.metal);
  SetAmountText(gui, "Energy", slot, s.energy);
  ShowColour(gui, slot);
  // Only the art is set here. The frame depends on what the other slots chose, so callers follow
  // up with SpMenu_ShowAllyIcons.
  if (Gadget* allies = SlotHotArea(gui, "Allies", slot)) allies->hot.hotArt = PanelSequence(gui, "TEAMICONSx");
}

// A rule button: its stage and the help text that explains it.
void ShowRule(GuiManager* gui, const char* name, int stage, const char* help) {
  const int index = gui->top ? Gui_FindGadget(gui->top->gadgets, name) : -1;
  if (index < 0) return;
  Gui_SetButtonStageByIndex(gui, index, stage);
  Gadget& g = gui->top->gadgets[index];
  std::snprintf(g.help, sizeof g.help, "%s", Vks_Translate(help));
}

// For the on/off rules a set flag is stage 0 and a clear one stage 1, the reverse of the stored
// value.
void ShowRules(GuiManager* gui) {
  const SkirmishInfo& sk = Sk();
  const GameRules& r = sk.rules;
  ShowRule(gui, "StartLocation", sk.location ? 0 : 1,
           sk.location ? "Commanders are placed at pre-determined locations."
                       : "Commanders are randomly placed on the battle field.");
  ShowRule(gui, "CommanderDeath", r.commanderDeath ? 0 : 1,
           r.commanderDeath ? "Game ends when commander is destroyed." : "Game continues after Commander is destroyed.");
  ShowRule(gui, "Mapping", r.mapping ? 0 : 1,
           r.mapping ? "Terrain is blacked out until explored." : "Terrain is visible.");
  // Two fields make three stages: with lineOfSight 0 the losType is ignored, otherwise it chooses
  // between stages 1 and 2. StepLineOfSight walks the stages in this order.
  if (r.lineOfSight == 0)
    ShowRule(gui, "LineOfSight", 0, "All mapped terrain is visible.");
  else if (r.losType == 1)
    ShowRule(gui, "LineOfSight", 1, "Terrain elevations affect a unit's view.");
  else
    ShowRule(gui, "LineOfSight", 2, "Terrain elevations do not affect a unit's view.");
  Gui_RequestRedraw(gui);
}

// A template for an added gadget; a button whose art the panel holds takes its frame's size.
Gadget RowGadget(GuiManager* gui, const std::string& name, int x, int y, int width, int height, const char* sequence) {
  Gadget g{};
  std::snprintf(g.name, sizeof g.name, "%s", name.c_str());
  g.xpos = int16_t(x), g.ypos = int16_t(y), g.width = int16_t(width), g.height = int16_t(height);
  g.active = 1;
  g.art = sequence ? PanelSequence(gui, sequence) : nullptr;
  // The width and height passed in stand when there is no frame to measure.
  if (const AnmFrame* f = Anm_SequenceFrame(g.art, 0)) g.width = int16_t(f->width), g.height = int16_t(f->height);
  return g;
}

// Appends six gadgets to the top panel, and SpMenu_OnSkirmishKey relies on rows being at the end
// of the list when it cuts them off. Without the panel's own art the sizes given here are used.
void AddRow(GuiManager* gui, int slot, int y) {
  Gadget player = RowGadget(gui, SlotName("Player", slot), 45, y, 112, 20, "skirmname");
  player.attribs = 0x2;
  Gui_AddButton(gui, &player);
  Gadget side = RowGadget(gui, SlotName("Side", slot), 163, y, 45, 20, "SIDEx");
  side.attribs = 0x2;
  const SideTable& sides = Gs().gameData.sides;
  // At least one stage even when no side is loaded, and no more than kMaxSides.
  side.button.stages = uint8_t(std::clamp(sides.count, 1, kMaxSides));
  if (Gui_AddButton(gui, &side) && !side.art) {
    // Without the side pictures each stage names its side.
    std::string names;
    for (int i = 0; i < sides.count; ++i) names += (i ? "|" : "") + std::string(sides.records[i].name);
    // The header's count is the index of the gadget just added, because index 0 is the header
    // itself. This must therefore run before the next gadget of the row is added.
    Gui_SetGadgetTextByIndex(gui, gui->top->gadgets[0].header.count, names.c_str(), 0);
  }
  Gadget colour = RowGadget(gui, SlotName("Color", slot), 214, y, 20, 20, nullptr);
  colour.hot.hotFlags = 1;
  Gui_AddHotArea(gui, &colour);
  Gadget allies = RowGadget(gui, SlotName("Allies", slot), 241, y, 40, 20, nullptr);
  allies.hot.hotFlags = 1;
  std::snprintf(allies.help, sizeof allies.help, "%s", "Click to select an allegiance symbol.");
  Gui_AddHotArea(gui, &allies);
  const struct {
    const char* base;
    int x;
    const char* help;
  } amounts[] = {{"Metal", 286, "Left click to increase metal. Right click to decrease metal."},
                 {"Energy", 337, "Left click to increase energy. Right click to decrease energy."}};
  for (const auto& a : amounts) {
    Gadget amount = RowGadget(gui, SlotName(a.base, slot), a.x, y, 45, 20, "skirmmet");
    amount.attribs = 0x2 | 0x10000;
    std::snprintf(amount.help, sizeof amount.help, "%s", a.help);
    Gui_AddButton(gui, &amount);
  }
}

// Metal and energy climb 200, 500, 1,000 and on by 500 to 10,000, and fall back the same way.
int32_t NextAmount(int32_t amount, bool up) {
  // The sum is made in 64 bits so that an extreme stored amount cannot overflow before it is
  // limited. Going down from 500 gives 0, which is raised to 200.
  if (!up) return int32_t(std::max<int64_t>(int64_t(amount) - kResourceStep, kResourceLeast));
  const int32_t next = int32_t(std::min<int64_t>(int64_t(amount) + kResourceStep, kResourceMost));
  // Going up from 200 gives 700, which is replaced by 500 so that later steps land on multiples of
  // 500. From 500 the sum is 1,000 and passes unchanged.
  return next == kResourceLeast + kResourceStep ? kResourceStep : next;
}

// The first check that fails, or null when the skirmish may start; the player count is set.
const char* CheckStart() {
  SkirmishInfo& sk = Sk();
  // The map is selected before anything is counted, since the start-position count further down
  // takes no map name and has to refer to this one.
  if (!Campaign_SelectMission(sk.mapName)) return "The terrain for the selected map does not exist.";
  int humans = 0, computers = 0, used = 0, firstGroup = -1;
  bool oneGroup = true;
  for (int i = 0; i < SlotCount(); ++i) {
    const SkirmishSlot& s = sk.slots[i];
    humans += s.controller == kHuman;
    computers += s.controller == kComputer;
    if (!Used(s)) continue;
    if (used++ == 0) firstGroup = s.allyGroup;
    // Stays true only while every used slot has the first one's group and that group is a real
    // one. Groups 2, 2, 2 are refused; 2, 2, 5 and 5, 5, 5 may start.
    oneGroup = oneGroup && s.allyGroup == firstGroup && s.allyGroup != kNoGroup;
  }
  if (humans < 1 || computers < 1) return "There must be at least one player and one computer opponent";
  // Every used slot needs a start position of its own.
  if (Campaign_CountStartPositions() < computers + humans) return "There are too many players enabled for this map";
  if (oneGroup) return "All players may not be in the same allied group.";
  // Written only after all checks have passed, so a refused start leaves the old count alone.
  Gs().playerCount = uint16_t(computers + humans);
  return nullptr;
}

void Start(GuiManager* gui) {
  Sound_PlayByName("BigButton");
  if (const char* refusal = CheckStart()) {
    // Only a refusal consumes the activation. An accepted start leaves it standing, as the
    // PrevMenu gadget does.
    Gui_ConsumeActivation(gui);
    Gui_MessageBox(gui, refusal, 480, 1, 0);
    return;
  }
  // The slots become players before the sub-state is requested, so the records are ready when the
  // front end acts on it.
  SpMenu_SetUpSkirmishPlayers();
  EndGame_ResetCampaignProgress();
  Settings_Save();
  Gs().frontEnd.requestedSubState = kFrontEndStart;
  Game_SetCursor(kCursorWait);
}

// Steps through (lineOfSight, losType) as (0, any), (1, 1), (1, 0) and back to (0, 1), which
// ShowRules shows as stages 0, 1, 2 and 0.
void StepLineOfSight(GameRules* r) {
  if (r->lineOfSight == 0) {
    r->lineOfSight = 1;
    r->losType = 1;
  } else if (r->losType == 1) {
    r->losType = 0;
  } else {
    r->lineOfSight = 0;
    r->losType = 1;
  }
}

// The gadgets of the screen itself.
void OnScreenGadget(GuiManager* gui, const char* name) {
  SkirmishInfo& sk = Sk();
  if (std::strcmp(name, "Start") == 0) {
    Start(gui);
    return;
  }
  if (std::strcmp(name, "PrevMenu") == 0) {
    Sound_PlayByName("Previous");
    Game_SetCursor(kCursorWait);
    Gs().frontEnd.requestedSubState = kFrontEndBack;
    return;
  }
  // The gadgets from here on keep the player on this screen, so their activation is consumed;
  // Start and PrevMenu were dealt with above.
  Gui_ConsumeActivation(gui);
  // Points at the rule to flip, or is null for LineOfSight, which has three states, and for the
  // gadgets that are not rules.
  int32_t* flag = std::strcmp(name, "CommanderDeath") == 0 ? &sk.rules.commanderDeath
                  : std::strcmp(name, "StartLocation") == 0 ? &sk.location
                  : std::strcmp(name, "Mapping") == 0       ? &sk.rules.mapping
                                                            : nullptr;
  if (flag || std::strcmp(name, "LineOfSight") == 0) {
    Sound_PlayByName("Skirmish");
    // Any non-zero value becomes 0, so the flag holds just 0 or 1 after the first press.
    if (flag) *flag = *flag ? 0 : 1;
    else StepLineOfSight(&sk.rules);
    ShowRules(gui);
  } else if (std::strcmp(name, "SelectMap") == 0) {
    Sound_PlayByName("Skirmish");
    Game_SetCursor(kCursorWait);
    SpMenu_OpenMapPicker();
  } else if (std::strcmp(name, "Difficulty") == 0) {
    Sound_PlayByName("SKirmish");
    // Runs 0, 1, 2, 0; a stored value out of range also goes to 0.
    sk.difficulty = sk.difficulty >= 0 && sk.difficulty < kDifficulties - 1 ? sk.difficulty + 1 : 0;
    // The settings carry a copy of the block's difficulty, so both change together, before the
    // display is updated.
    Gs().settings.difficulty = sk.difficulty;
    SpMenu_ShowDifficulty();
  }
}

// The gadgets of a row: the name without its slot digit.
void OnRowGadget(GuiManager* gui, const std::string& base, int slot) {
  Gui_ConsumeActivation(gui);
  SkirmishSlot& s = Sk().slots[slot];
  // Button 1 is the left one and 2 the right, as the amounts' help texts describe them.
  const uint32_t button = Gui_GetPressButton(gui);
  if (base == "Player") {
    Sound_PlayByName("Skirmish");
    SpMenu_CycleSlotType(slot);
  } else if (base == "Side") {
    Sound_PlayByName("Skirmish");
    const int sides = Gs().gameData.sides.count;
    // The test avoids a remainder by zero when no side data is loaded.
    s.side = sides > 0 ? (s.side + 1) % sides : 0;
    Gui_SetButtonStageByIndex(gui, SlotIndex(gui, "Side", slot), s.side);
    Gui_RequestRedraw(gui);
  } else if (base == "Allies") {
    Sound_PlayByName("Skirmish");
    s.allyGroup = (s.allyGroup + 1) % kGroupChoices;
    // One slot's change can turn another's icon from alone to shared or back, so all rows are
    // redone.
    SpMenu_ShowAllyIcons();
  } else if (base == "Color") {
    Sound_PlayByName("Skirmish");
    SpMenu_CycleSlotColour(slot, button == 2);
  } else if ((base == "Metal" || base == "Energy") && (button == 1 || button == 2)) {
    Sound_PlayByName("Skirmish");
    int32_t& amount = base == "Metal" ? s.metal : s.energy;
    amount = NextAmount(amount, button == 1);
    SetAmountText(gui, base.c_str(), slot, amount);
  }
}

// For use while the map picker is on top: the set-up is then the next panel down, and its label is
// written directly, cut to the label's size.
void SetMapNameBeneath(GuiManager* gui, const char* name) {
  GuiPanel* beneath = gui->top ? gui->top->next : nullptr;
  Gadget* label = beneath ? Gui_FindGadgetRecord(beneath->gadgets, "MapName") : nullptr;
  if (label && label->kind == GADGET_LABEL) Text_CopyCut(label->label.text, sizeof label->label.text, name);
}

}  // namespace

void SpMenu_OpenSkirmish() {
  GameState& gs = Gs();
  GuiManager* gui = Gui();
  FrontEnd_ClearScreen();
  GuiPanel* panel = gs.skirmishInfo ? Gui_OpenPanel(gui, kLayout, 0) : nullptr;
  if (!panel) {
    // Without the block or the layout there is nothing to show, so the front end is asked to go
    // back.
    gs.frontEnd.requestedSubState = kFrontEndBack;
    return;
  }
  panel->handler = SpMenu_OnSkirmish;
  FrontEnd_SetBackground("Skirmsetup4x", 0, 1, 0);
  SkirmishInfo& sk = Sk();
  gs.settings.difficulty = sk.difficulty;
  SpMenu_ShowDifficulty();
  // A stored map that can no longer be selected is replaced by the first one. Its name goes into
  // the block before the refresh, which copies the block's name to the label.
  if (!Campaign_SelectMission(sk.mapName)) {
    Campaign_SelectFirstMap(0);
    std::snprintf(sk.mapName, sizeof sk.mapName, "%s", Campaign_GetMissionName());
  }
  SpMenu_RefreshSkirmish();
  panel->keyCallback = SpMenu_OnSkirmishKey;
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  Game_SetCursor(kCursorArrow);
}

void SpMenu_RefreshSkirmish() {
  GuiManager* gui = Gui();
  if (!gui->top || !Gs().skirmishInfo) return;
  SkirmishInfo& sk = Sk();
  // Must be read before the rows are added: SpMenu_OnSkirmishKey cuts the list back to this count.
  // A second refresh without that cut would count the old rows as static and add new ones after
  // them.
  sk.staticGadgetCount = gui->top->gadgets[0].header.count;
  SpMenu_AddSkirmishSlotGadgets();
  const int n = SlotCount();
  // With no used slot among those shown, the set-up starts from one human against one computer.
  if (std::none_of(sk.slots, sk.slots + n, Used)) {
    sk.slots[0].controller = kHuman;
    if (n > 1) sk.slots[1].controller = kComputer;
  }
  AnmSequence* icons = PanelSequence(gui, "TEAMICONSx");
  for (int f = 0; f < Anm_SequenceFrameCount(icons); ++f) {
    // The origins are changed in the loaded art itself, so a later refresh just writes the same
    // zeros again.
    AnmFrame* frame = Anm_SequenceFrame(icons, f);
    frame->originX = frame->originY = 0;
  }
  // A side that the side data lacks would leave its player without a commander.
  const int sides = Gs().gameData.sides.count;
  for (int i = 0; i < n; ++i) {
    if (sides > 0 && (sk.slots[i].side < 0 || sk.slots[i].side >= sides)) sk.slots[i].side = 0;
    ShowSlot(gui, i);
  }
  SpMenu_ShowAllyIcons();
  ShowRules(gui);
  Gui_SetGadgetText(gui, "MapName", sk.mapName, 0);
  Gui_RequestRedraw(gui);
}

void SpMenu_AddSkirmishSlotGadgets() {
  GuiManager* gui = Gui();
  if (!gui->top) return;
  const int n = SlotCount();
  // Spreads the rows evenly and centres them. For 4 slots the pitch is 50 and the first row is at
  // (180 - 150) / 2 + 79 = 94, then 144, 194 and 244. For 10 the pitch is 20 and they run from 79
  // to 259.
  const int pitch = kRowsHeight / n;
  const int first = (kRowsArea - pitch * (n - 1)) / 2 + kRowsTop;
  for (int i = 0; i < n; ++i) AddRow(gui, i, first + i * pitch);
}

void SpMenu_ShowAllyIcons() {
  GuiManager* gui = Gui();
  if (!Gs().skirmishInfo) return;
  const SkirmishInfo& sk = Sk();
  const int n = SlotCount();
  for (int i = 0; i < n; ++i) {
    const int32_t group = sk.slots[i].allyGroup;
    // Counts the used slots in this slot's group, itself included if used. Two or more in group 2
    // show frame 4 and a single one shows frame 5. The count is 0 only for an open slot whose
    // group no used slot has.
    const int sharing = int(std::count_if(sk.slots, sk.slots + n, [group](const SkirmishSlot& s) {
      return Used(s) && s.allyGroup == group;
    }));
    if (Gadget* allies = SlotHotArea(gui, "Allies", i))
      allies->hot.hotFrame = sharing == 0 ? kNoAllyIcon : int16_t(group * 2 + (sharing == 1 ? 1 : 0));
  }
  Gui_RequestRedraw(gui);
}

void SpMenu_CycleSlotType(int slot) {
  if (!Gs().skirmishInfo || slot < 0 || slot >= SlotCount()) return;
  SkirmishSlot& s = Sk().slots[slot];
  if (s.controller == kOpen) s.controller = kComputer;
  else if (s.controller == kHuman) s.controller = kOpen;
  else s.controller = AnyHuman() ? kOpen : kHuman;
  // Another slot may have picked this colour while the slot was open. The lowest free colour is
  // taken then, and the old one is kept if none is free.
  if (Used(s) && ColourTaken(s.colour, slot)) {
    for (int c = 0; c < kColours; ++c) {
      if (ColourTaken(c, slot)) continue;
      s.colour = c;
      break;
    }
  }
  ShowSlot(Gui(), slot);
  // Opening or filling a slot changes how many share its group, which can alter the icons of other
  // rows.
  SpMenu_ShowAllyIcons();
}

void SpMenu_CycleSlotColour(int slot, int backwards) {
  if (!Gs().skirmishInfo || slot < 0 || slot >= SlotCount()) return;
  SkirmishSlot& s = Sk().slots[slot];
  const int n = ColourCount();
  // At most one round: with every other colour taken the slot comes back to its own.
  int colour = s.colour;
  for (int step = 0; step < n; ++step) {
    // Adding n before the second remainder keeps a backward step positive: from 0 with n = 10, -1
    // becomes 9.
    colour = ((colour + (backwards ? -1 : 1)) % n + n) % n;
    if (!ColourTaken(colour, slot)) break;
  }
  s.colour = colour;
  ShowColour(Gui(), slot);
}

void SpMenu_OnSkirmish(GuiManager* gui) {
  if (gui->activated < 0 || !gui->top || !Gs().skirmishInfo) return;
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(gui->top->gadgets, name, gui->activated);
  const size_t length = std::strlen(name);
  // "Metal3" splits into "Metal" and slot 3. A single digit is enough for ten slots, numbered 0 to
  // 9, and a name of one character is never split.
  const int digit = length > 1 ? name[length - 1] - '0' : -1;
  // A digit beyond the shown slots is not a row, so the whole name goes to the screen's gadgets
  // instead.
  if (digit >= 0 && digit <= 9 && digit < SlotCount()) {
    Sk().currentSlot = digit;
    OnRowGadget(gui, std::string(name, length - 1), digit);
  } else {
    OnScreenGadget(gui, name);
  }
}

// Compares the end of the panel's typed-key history with each code. A match replaces the slot
// count and rebuilds the rows in place, without reopening the panel.
void SpMenu_OnSkirmishKey(GuiManager* gui) {
  GuiPanel* top = gui->top;
  if (!top || !Gs().skirmishInfo) return;
  static const struct {
    const char* numeral;
    int32_t slots;
    bool keep;  // V, VI and VII go on to the next numeral as it is typed
  } kCodes[] = {{"IV", 4, false},  {"V", 5, true},    {"VI", 6, true}, {"VII", 7, true},
                {"VIII", 8, false}, {"III", 3, false}, {"IX", 9, false}, {"X", 10, false}};
  const size_t history = sizeof top->typedKeys;
  for (const auto& code : kCodes) {
    // The prefix is part of the comparison, so "*VI" cannot match the "*V" entry and the order of
    // the table does not matter. Typing "*VIII" passes through 5, 6 and 7 slots before it reaches
    // 8.
    const std::string typed = kSlotCountCodePrefix + std::string(code.numeral);
    if (std::memcmp(top->typedKeys + history - typed.size(), typed.data(), typed.size()) != 0) continue;
    // No longer numeral continues this one, so the history is wiped and the next code starts
    // afresh.
    if (!code.keep) std::memset(top->typedKeys, 0, history);
    GameState& gs = Gs();
    // The order matters: the present settings are saved before the count changes, and the new
    // count is stored before the load, so that loading does not bring back older values.
    Settings_Save();
    gs.numSkirmishPlayers = code.slots;
    Settings_SaveNumSkirmishPlayers();
    Settings_Load();
    Gadget& header = top->gadgets[0];
    // Drops the old rows by shortening the list, so it must come before the refresh. With 12
    // static gadgets and 4 rows of 6 the count falls from 36 to 12, and 5 new rows make it 42. The
    // clamp means it can never grow here.
    header.header.count = int16_t(std::clamp<int32_t>(Sk().staticGadgetCount, 0, header.header.count));
    // The focus and the three indices below could still point at rows that have just been dropped.
    if (top->focus > header.header.count) top->focus = -1;
    gui->engaged = gui->hover = gui->lastHover = -1;
    SpMenu_RefreshSkirmish();
    Sound_PlayByName("SkirmishCheat");
    Gui_MoveFocus(gui, 1);
    Gui_RequestRedraw(gui);
    return;
  }
}

void SpMenu_OpenMapPicker() {
  GuiManager* gui = Gui();
  if (!Gs().skirmishInfo) return;
  // Called with no buffer, this serves only to learn whether there is any map to list.
  if (Campaign_ListMaps(nullptr, 0, 0) == 0) {
    Gui_MessageBox(gui, "There are no skirmish maps to choose from", 320, 1, 0);
    return;
  }
  // Opened on top of the set-up, which stays beneath as the next panel; SetMapNameBeneath depends
  // on that.
  GuiPanel* panel = Gui_OpenPanel(gui, "SELMAP.GUI", GUI_DIM_BENEATH | GUI_NO_BACKGROUND);
  if (!panel) return;
  panel->handler = SpMenu_OnMapPicker;
  FrontEnd_SetBackground("DSELECTMAP2", 0, 1, 0);
  NetGui_FillMapList(gui, Sk().mapName, SpMenu_OnMapListChange);
  NetGui_SelectListedMap(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  Game_SetCursor(kCursorArrow);
}

// Moving through the list selects the map but does not touch the block; only SpMenu_OnMapPicker
// stores a name there.
void SpMenu_OnMapListChange(GuiManager* gui, Gadget*) { NetGui_SelectListedMap(gui); }

void SpMenu_OnMapPicker(GuiManager* gui) {
  // A call without an activated gadget is not a press; it is where the list filled by
  // SpMenu_OpenMapPicker is released.
  if (gui->activated < 0) return NetGui_FreeMapList(gui);
  const bool load = Gui_IsActivated(gui, "LOAD");
  // The button and a choice in the list itself do the same, apart from the sound.
  if (load || Gui_IsActivated(gui, "MAPNAMES")) {
    if (load) Sound_PlayByName("SmallButton");
    const char* name = NetGui_SelectedMapName(gui);
    if (!name || !Gs().skirmishInfo) return;
    SkirmishInfo& sk = Sk();
    // Leaving by PREVMENU skips this, so the old name stays in the block. CheckStart selects by
    // that name again, whatever was looked at in between.
    std::snprintf(sk.mapName, sizeof sk.mapName, "%s", name);
    Campaign_SelectMission(sk.mapName);
    SetMapNameBeneath(gui, sk.mapName);
  } else if (Gui_IsActivated(gui, "PREVMENU")) {
    Sound_PlayByName("Previous");
  } else {
    // Other gadgets have their activation consumed; those handled above leave it standing.
    Gui_ConsumeActivation(gui);
  }
}

void SpMenu_SetUpSkirmishPlayers() {
  GameState& gs = Gs();
  if (!gs.skirmishInfo) return;
  const SkirmishInfo& sk = Sk();
  const int n = SlotCount();
  for (int i = 0; i < n; ++i) {
    const SkirmishSlot& s = sk.slots[i];
    Player& p = gs.players[i];
    // The side first: a computer player is named after its side.
    if (Used(s) && p.info) {
      p.info[kNetInfoLogo] = uint8_t(s.colour);
      p.info[kNetInfoSide] = uint8_t(s.side);
    }
    // Open slots are initialised too, as open, so each shown slot's player record matches the
    // set-up.
    Player_InitSlot(i, Used(s) ? s.controller : kOpen);
    if (s.controller == kHuman) gs.localPlayer = gs.focusPlayer = uint8_t(i);
  }
  // A second pass, after every slot has been initialised, so that no later Player_InitSlot can
  // touch alliances already set. The result is mutual, and a grouped player is also marked as its
  // own ally. With groups 1, 1, 5 players 0 and 1 ally with each other and player 2 gets nothing.
  for (int i = 0; i < n; ++i) {
    const SkirmishSlot& a = sk.slots[i];
    for (int j = 0; j < n && Used(a) && a.allyGroup != kNoGroup; ++j)
      if (Used(sk.slots[j]) && sk.slots[j].allyGroup == a.allyGroup) gs.players[i].alliances[j] = 1;
  }
}

void SpMenu_AnnounceSideDestroyed(const Player* player) {
  if (!player) return;
  static const char* const kPhrases[] = {"forces have been obliterated", "vermin have been exterminated",
                                         "forces have gone to a better place"};
  // A player without an info block gets the same word as any side other than 1.
  const char* side = player->info && player->info[kNetInfoSide] == 1 ? "Zede" : "Raz";
  char line[kMessageTextSize];
  // One of three phrases is drawn at random and translated, while the side's word is used as it
  // is. The line is cut to the size of a log message.
  std::snprintf(line, sizeof line, "%s %s", side, Vks_Translate(kPhrases[Rand_Next() % 3]));
  Player_AddMessage(line, kMessageKindNotice, 0, player->playerNumber);
}
