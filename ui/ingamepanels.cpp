/*
 * Runs the small panels that open over a running game. Each Open function puts up a layout with
 * its handler, and the GUI calls that handler with a negative activated index when the panel
 * closes, otherwise for an activated gadget. An activation that a handler leaves unconsumed closes
 * the panel, so Keep is called on the paths that should stay open. Kept chat text, the share list
 * and the unit picture live in GamePanelsState; the share names and the picture are heap data
 * released on the closing call. Set-up code works on gui->top, so it has to run after the panel
 * opens.
 */
#include "ui/ingamepanels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/images.h"
#include "net/messages.h"
#include "net/playerscreens.h"
#include "net/session.h"
#include "orders/selection.h"
#include "session/campaign.h"
#include "session/console.h"
#include "ui/gamemenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/gamedata.h"
#include "world/map.h"
#include "world/player.h"
#include "world/unitdeath.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr uint8_t kTabMenuBits = 0xE0;  // bits 5 to 7 of the multiplayer screens' flags
constexpr uint32_t kChatFlags = GUI_DIM_BENEATH | GUI_NO_BACKGROUND;
constexpr uint32_t kInfoLabelAttribs = 0x411;
constexpr int kShareNameSize = kPlayerNameSize;
// The property column runs beside the fixed captions of AddInfoLabels: the first text at y 32,
// then one every 15 pixels, so the eighth lands at 32 + 7 * 15 = 137, level with "Turn Rate".
constexpr int kPropX = 240;
constexpr int kPropTop = 32;
constexpr int kPropStep = 15;
// These values are stored in chatTarget and are also the stages of the "SENDTYPE" button, so the
// two can be copied into each other without a table.
constexpr uint8_t kSendAll = 0, kSendAllies = 1, kSendEnemies = 2, kSendChosen = 3;

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &g_gameState->gui; }
GamePanelsState& Panels() { return g_gameState->gamePanels; }
NetMessageState& Chat() { return g_gameState->netMessages; }
// The remainder keeps a slot number that is too high inside players[].
int LocalSlot() { return g_gameState->localPlayer % kPlayerSlots; }
Player& Local() { return g_gameState->players[LocalSlot()]; }
bool Multiplayer() { return Campaign_GetGameType() == kGameTypeMultiplayer; }
bool Watches(const Player& p) { return (Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit) != 0; }
// Having no units counts only once some were created; otherwise a player whose first units are
// still to come would be taken for beaten.
bool Beaten(const Player& p) { return p.unitsAlive == 0 && p.unitsCreated > 0; }

// A player of the game who can still take gifts.
bool Receives(const Player& p) { return Net_IsUsablePlayer(p) && !Watches(p) && !Beaten(p); }

// Passes on the null of a failed opening, so callers test the result before they touch gui->top,
// which would then still be the panel beneath.
GuiPanel* Open(const char* file, uint32_t flags, GuiHandler handler) {
  GuiPanel* panel = Gui_OpenPanel(Gui(), file, flags);
  if (panel) panel->handler = handler;
  return panel;
}

// Consuming the activation is what keeps the panel open. With null the panel stays without a
// sound, which is how activations a handler has no case for are dropped.
void Keep(const char* sound) {
  if (sound) Sound_PlayByName(sound);
  Gui_ConsumeActivation(Gui());
}

// --- Share menu -------------------------------------------------------------------------------

void ShowSliderValue(const char* slider, const char* label) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", Options_GetSliderValue(Gui(), slider));
  Gui_SetGadgetText(Gui(), label, text, 0);
}
void OnMetalSlider(GuiManager*, int32_t) { ShowSliderValue("METAL", "METAL#"); }
void OnEnergySlider(GuiManager*, int32_t) { ShowSliderValue("ENERGY", "ENERGY#"); }

// A stock as a slider maximum: truncated, and kept within the 32-bit range.
int32_t StockMaximum(float stock) {
  // Written as a negated comparison so that NaN, for which every ordering test is false, also
  // gives 0 along with zero and negative stocks.
  if (!(stock > 0)) return 0;
  // As a float the 32-bit maximum rounds up to 2147483648, one too many for the conversion below,
  // so the test has to include equality. An ordinary stock of 1234.9 gives 1234.
  if (stock >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(stock);
}

// The knob is as long as the slider is high, and its travel is what remains of the width: 120 by
// 16 pixels gives a knob of 16 and a range of 104. A slider no wider than it is high gets no
// travel. The knob starts at 0, and the maximum is the stock at the moment the menu opens.
void SetUpShareSlider(const char* name, float stock, GadgetValueCallback callback) {
  Gadget* g = Gui_GetSlider(Gui()->top->gadgets, name);
  GadgetSliderPart& s = g->slider;
  s.knobsize = g->height;
  s.range = int16_t(g->width > g->height ? g->width - g->height : 0);
  s.callbackValue = StockMaximum(stock);
  s.knobpos = 0;
  s.changeCallback = callback;
}

// Lists the players who may receive; their count.
int ListReceivers() {
  GamePanelsState& st = Panels();
  std::free(st.shareNames);
  // The zeroed block supplies the NUL after each name, since the loop copies only the characters.
  st.shareNames = static_cast<char*>(std::calloc(kPlayerSlots, kShareNameSize));
  for (int32_t& dpid : st.shareDpids) dpid = -1;
  if (!st.shareNames) return 0;
  int count = 0;
  size_t used = 0;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    // Slots whose controller is kControllerHuman are left out as well, so a player who passes
    // Receives may still not be listed.
    if (!Receives(p) || p.controller == kControllerHuman) continue;
    const size_t n = strnlen(p.name, kShareNameSize - 1);
    std::memcpy(st.shareNames + used, p.name, n);
    used += n + 1;
    st.shareDpids[count++] = p.dpid;
  }
  return count;
}

// Turns the selected row into a DPID and that into a slot, then gives whatever the sliders and
// switches show. Nothing happens without a valid row.
void Share() {
  GuiManager* gui = Gui();
  const Gadget* list = Gui_GetListBox(gui->top->gadgets, "PLYRLIST");
  const int row = list->list.selected;
  if (row < 0 || row >= list->list.itemCount || row >= kPlayerSlots) return;
  const int receiver = Net_PlayerIndexFromDpid(Panels().shareDpids[row]);
  // Checked again because the list dates from the opening of the menu: the player may have left or
  // been beaten since.
  if (receiver < 0 || receiver >= kPlayerSlots || !Receives(Gs().players[receiver])) return;
  const int giver = LocalSlot();
  Player_GiveMetal(giver, receiver, float(Options_GetSliderValue(gui, "METAL")), 1);
  Player_GiveEnergy(giver, receiver, float(Options_GetSliderValue(gui, "ENERGY")), 1);
  if (Gui_GetButtonStage(gui, "SHARUNIT")) GameMenu_GiveSelectedUnits(receiver);
  if (Gui_GetButtonStage(gui, "MAPINFO")) {
    // The mapping is shared in this program's own state first, then announced to the others by
    // message.
    Map_ShareMapping(giver, receiver);
    Net_SendShareMapping(giver, receiver);
  }
}

// --- Chat -------------------------------------------------------------------------------------

// The send type that the switch of another player shows.
int SwitchStage(int slot) {
  switch (Chat().chatTarget) {
    case kSendAll: return 1;
    case kSendAllies: return Local().alliances[slot] ? 1 : 0;
    // The enemy choice is the exact opposite of the allied one, so each listed player is switched
    // on in one of the two.
    case kSendEnemies: return Local().alliances[slot] ? 0 : 1;
    default: return Chat().chosenPlayers[slot] ? 1 : 0;
  }
}

// Brings the switches into line with the chat target after the panel is filled or the send type
// changes. The local player's own slot and slots without a player are passed over.
void SetTargetSwitches() {
  char name[kGadgetNameLength + 1];
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = Gs().players[slot];
    if (slot == LocalSlot() || p.controller == kControllerNone || p.controller == kControllerClosed) continue;
    std::snprintf(name, sizeof name, "LIVEPLYR%d", slot);
    Gui_SetButtonStage(Gui(), name, SwitchStage(slot));
  }
  Gui_RequestRedraw(Gui());
}

// Sets the focus now and also writes the name into the panel's header gadget as its default focus.
void FocusTalk() {
  GuiManager* gui = Gui();
  const int index = Gui_FindGadget(gui->top->gadgets, "TALK");
  Gui_SetPanelFocus(gui, index);
  std::snprintf(gui->top->gadgets[0].header.defaultfocus, sizeof gui->top->gadgets[0].header.defaultfocus, "TALK");
}

// Saves the unfinished line in the shared state, from where GameMenu_OpenChat puts it back, so
// switching between the two chat layouts doesn't lose it. Longer text is cut to kChatTextSize - 1
// characters.
void KeepTalkText() {
  char text[kGadgetTextLength];
  const char* typed = Gui_GetGadgetText(Gui(), "TALK", text);
  std::snprintf(Panels().chatText, sizeof Panels().chatText, "%s", typed ? typed : "");
}

// Sends the typed line with a recipient prefix ("3:", "a;", "E,") applied; the chat target
// is the caller's to restore.
void SendChatLine(const char* text) {
  const char* recipient = nullptr;
  char name[kPlayerNameSize];
  NetMessageState& chat = Chat();
  // Testing text[0] first makes text[1] readable: it is at worst the terminating NUL.
  if (text[0] && (text[1] == ',' || text[1] == ':' || text[1] == ';')) {
    const char c = text[0];
    if (c >= '0' && c <= '9') {
      const Player& to = Gs().players[c - '0'];
      if (!to.inUse) return;  // nobody to send it to
      chat.chatTarget = kSendChosen;
      // The old choice is wiped first, so that only the named slot gets the line.
      std::memset(chat.chosenPlayers, 0, sizeof chat.chosenPlayers);
      chat.chosenPlayers[c - '0'] = 1;
      std::snprintf(name, kPlayerNameSize, "%.*s", kPlayerNameSize - 1, to.name);
      recipient = name;
      text += 2;
    } else if (c == 'a' || c == 'A') {
      chat.chatTarget = kSendAllies;
      recipient = Vks_Translate("Allies");
      text += 2;
    } else if (c == 'e' || c == 'E') {
      chat.chatTarget = kSendEnemies;
      recipient = Vks_Translate("Enemies");
      text += 2;
    }
  }
  Player_AddChatMessage(&Local(), text, kChatKind, recipient);
}

// Strips leading spaces, runs a line beginning with '+' as a console line, then sends the text as
// chat too, console lines included. An empty line or one of spaces alone sends nothing.
void SayTypedLine() {
  char typed[kGadgetTextLength] = "";
  Gui_GetGadgetText(Gui(), "TALK", typed);
  char line[kChatLineLimit + 1];
  std::snprintf(line, sizeof line, "%s", typed);
  const char* text = line;
  while (*text == ' ') ++text;
  NetMessageState& chat = Chat();
  // A cheat or a recipient prefix redirects only this one line. The copies bring back the target
  // and the chosen players afterwards, also when SendChatLine returns early.
  const uint8_t keptTarget = chat.chatTarget;
  uint8_t keptChosen[sizeof chat.chosenPlayers];
  std::memcpy(keptChosen, chat.chosenPlayers, sizeof keptChosen);
  // The console line is what follows the plus sign.
  if (text[0] == '+' && (Console_RunLine(text + 1, Console_ChatClasses()) & kConsoleCheat)) chat.chatTarget = kSendAll;
  if (text[0]) SendChatLine(text);
  chat.chatTarget = keptTarget;
  std::memcpy(chat.chosenPlayers, keptChosen, sizeof keptChosen);
}

// --- Unit information -------------------------------------------------------------------------

const UnitType* TypeUnderMouse() {
  GuiManager* gui = Gui();
  GameState& gs = Gs();
  if (gui->top && gui->hover > 0) {
    char name[kGadgetNameLength + 1];
    Gui_GetGadgetName(gui->top->gadgets, name, gui->hover);
    const uint32_t index = UnitType_FindByName(name);
    // Index 0 is treated as not found.
    return index > 0 && int32_t(index) < gs.unitTypes.count ? &gs.unitTypes.types[index] : nullptr;
  }
  const Unit* unit = Unit_FromNumber(gs.selection.unitUnderCursor);
  if (!unit || !unit->type || !unit->typeIndex) return nullptr;
  // A unit that the focus player can't see yields nothing, so the window can't reveal it.
  return Player_CanSeeUnit(&gs.players[gs.focusPlayer % kPlayerSlots], unit) ? unit->type : nullptr;
}

// Hot area callback: copies the picture into the panel's own surface at the gadget's corner and
// marks the panel dirty. Without a picture the place stays as the panel drew it.
void DrawUnitPicture(GuiManager* gui, Gadget* gadget) {
  Surface* picture = Panels().unitPicture;
  Surface* panel = gui->top ? gui->top->gadgets[0].header.surface : nullptr;
  if (!picture || !panel) return;
  Gfx_CopySurface(panel, picture, gadget->xpos, gadget->ypos);
  gui->top->dirty = 1;
}

// Clearing the pointer lets this run both before a new picture is loaded and when the window
// closes, without freeing one twice.
void FreeUnitPicture() {
  if (Panels().unitPicture) Gfx_FreeSurface(Panels().unitPicture);
  Panels().unitPicture = nullptr;
}

// Captions and values are matched by position alone. The "\n" entries of UnitType_FormatProperties
// fill the rows of the headings "Cost" and "Statistics"; dropping one would move every later value
// up to the wrong caption.
void AddInfoLabels(GuiPanel* panel, const UnitType* type) {
  static const struct {
    const char* text;
    int x, y;
  } kLabels[] = {{"Cost", 130, 32},          {"Energy", 140, 47},        {"Metal", 140, 62},
                 {"Build Time", 140, 77},    {"Statistics", 130, 92},    {"Max Velocity", 140, 107},
                 {"Acceleration", 140, 122}, {"Turn Rate", 140, 137}};
  for (const auto& l : kLabels) Gui_AddLabel(panel, "", Vks_Translate(l.text), l.x, l.y, -1, kInfoLabelAttribs);
  int y = kPropTop;
  for (const std::string& text : UnitType_FormatProperties(type)) {
    Gui_AddLabel(panel, "", text.c_str(), kPropX, y, -1, kInfoLabelAttribs);
    y += kPropStep;
  }
}

std::string Format(const char* format, double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, format, value, Vks_Translate(unit));
  return text;
}

std::string Whole(double value) {
  // The integer part, saturated to the 32-bit range so that a huge cost prints, never traps.
  const double clamped = std::isnan(value) ? 0.0 : std::fmax(std::fmin(value, 2147483647.0), -2147483648.0);
  return std::to_string(int32_t(clamped));
}

}  // namespace

// --- Tab menu ---------------------------------------------------------------------------------

void GameMenu_HandleTabMenu(GuiManager* gui) {
  if (gui->activated < 0) {
    Gs().multiSetupFlags &= uint8_t(~kTabMenuBits);
    Gui_DisableKeys(gui);
    return;
  }
  if (Gui_IsActivated(gui, "OPTIONS")) {
    Gs().inGameFlags |= kInGameMenuHolds;
    Keep("BigButton");
    Options_OpenGameMenu();
  } else if (Gui_IsActivated(gui, "SHARE")) {
    Keep("BigButton");
    GameMenu_OpenShareMenu();
  } else if (Gui_IsActivated(gui, "CONTROL")) {
    Keep("BigButton");
    NetGui_OpenControlPanel();
  } else if (Gui_IsActivated(gui, "ALLIES")) {
    Keep("BigButton");
    NetGui_OpenAlliesPanel();
  } else if (!Gui_IsActivated(gui, "CANCEL")) {
    Keep(nullptr);
  }
}

// --- Share menu -------------------------------------------------------------------------------

void GameMenu_OpenShareMenu() {
  if (Watches(Local())) return;
  GuiManager* gui = Gui();
  if (!Open("SHARE.GUI", GUI_DIM_BENEATH, GameMenu_ShareHandler)) return;
  Gs().inGameFlags |= kInGameShareOpen;
  SetUpShareSlider("METAL", Local().metal, OnMetalSlider);
  SetUpShareSlider("ENERGY", Local().energy, OnEnergySlider);
  const int count = ListReceivers();
  if (count == 0) {
    Gui_ClosePanel(gui);
    return;
  }
  Gui_SetListBoxItems(gui, "PLYRLIST", Panels().shareNames, count, nullptr);
  // The slider callbacks run on changes, so the first figures are written here.
  ShowSliderValue("METAL", "METAL#");
  ShowSliderValue("ENERGY", "ENERGY#");
  Gui_EnableKeys(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

// "OK" and "CANCEL" leave the activation alone and so close the menu; the two switches only redraw
// and stay.
void GameMenu_ShareHandler(GuiManager* gui) {
  if (gui->activated < 0) {
    std::free(Panels().shareNames);
    Panels().shareNames = nullptr;
    Gs().inGameFlags &= uint16_t(~kInGameShareOpen);
    return;
  }
  if (Gui_IsActivated(gui, "MAPINFO") || Gui_IsActivated(gui, "SHARUNIT")) {
    Gui_RequestRedraw(gui);
    Keep("Options");
  } else if (Gui_IsActivated(gui, "OK")) {
    Sound_PlayByName("Options");
    Share();
  } else if (Gui_IsActivated(gui, "CANCEL")) {
    Sound_PlayByName("Previous");
  } else {
    Keep(nullptr);
  }
}

void GameMenu_GiveSelectedUnits(int playerIndex) {
  if (playerIndex < 0 || playerIndex >= kPlayerSlots) return;
  // The selection is copied to a list first, so the loop doesn't depend on the selection while
  // units change hands.
  std::vector<Unit*> units;
  Select_ListSelectedUnits(&units);
  const uint32_t* commanders = UnitType_GetCategory("Commander");
  for (Unit* unit : units) {
    if (!unit->type || (unit->type->flags & kUnitCanFly) || unit->firstCargo || unit->transporter) continue;
    if (UnitType_IsInCategory(commanders, unit->typeIndex)) continue;
    Unit_ChangeOwner(unit, &Gs().players[playerIndex], nullptr);
  }
}

// --- Chat -------------------------------------------------------------------------------------

void GameMenu_OpenChat() {
  GameState& gs = Gs();
  GamePanelsState& st = Panels();
  if (Watches(Local())) return;
  // Kept text exists only once this has run, so the first opening has to empty it before anything
  // reads it.
  if (!st.chatOpened) {
    st.chatOpened = 1;
    st.chatText[0] = '\0';
  }
  if (gs.inGameFlags & kInGameInfoBlocked) return;
  GuiManager* gui = Gui();
  const bool targets = (gs.screenFlags & kScreenChatTargets) && Multiplayer();
  const uint32_t flags = targets ? GUI_DIM_BENEATH : kChatFlags;
  // GUI_NO_BUILD puts off the building, which leaves room to hide "SENDTO" outside multiplayer;
  // Gui_BuildPanel below then does the drawing.
  if (!Open(targets ? "TALK2.GUI" : "TALK.GUI", flags | GUI_NO_BUILD, GameMenu_ChatHandler)) return;
  // Hidden before the first drawing: a panel without a background keeps whatever it drew.
  if (!Multiplayer()) Gui_SetGadgetActive(gui, "SENDTO", 0);
  if (!Gui_BuildPanel(gui, flags | GUI_BUILD)) {
    Gui_ClosePanel(gui);
    return;
  }
  // Set only after the panel is built; the handler clears it on closing.
  gs.inGameFlags |= kInGameChatOpen;
  Gui_GetTextInput(gui->top->gadgets, "TALK");  // a layout without it is refused
  Gui_SetTextInputTextByIndex(gui, Gui_FindGadget(gui->top->gadgets, "TALK"), st.chatText);
  // The switch has to match the layout that is open, because the handler reads its new stage to
  // decide which layout comes next.
  Gui_SetButtonStage(gui, "SENDTO", targets ? 1 : 0);
  if (targets) {
    Gui_SetButtonStage(gui, "SENDTYPE", Chat().chatTarget);
    NetGui_FillPlayerRows(1);
    SetTargetSwitches();
    char name[kGadgetNameLength + 1];
    for (int i = 0; i < kPlayerSlots; ++i) {
      std::snprintf(name, sizeof name, "PLAYER%d", i);
      Gui_SetGadgetActive(gui, name, 0);
    }
  }
  FocusTalk();
  Gui_BuildPanel(gui, targets ? GUI_REDRAW_ALL : GUI_REDRAW_ALL | GUI_NO_BACKGROUND);
}

// Picking a player switches to the chosen-players target. "TALK" is left unconsumed after the line
// is sent, so the chat closes. The branches that stay open reach FocusTalk at the end, so typing
// can go on after a button is used.
void GameMenu_ChatHandler(GuiManager* gui) {
  GameState& gs = Gs();
  if (gui->activated < 0) {
    gs.inGameFlags &= uint16_t(~kInGameChatOpen);
    return;
  }
  if (const int slot = NetGui_ActivatedSlot(gui, "LIVEPLYR"); slot >= 0) {
    Chat().chosenPlayers[slot] = uint8_t(Gui_GetButtonStageByIndex(gui, gui->activated) ? 1 : 0);
    Keep("SmallButton");
    Chat().chatTarget = kSendChosen;
    Gui_SetButtonStage(gui, "SENDTYPE", kSendChosen);
    Gui_RequestRedraw(gui);
  } else if (Gui_IsActivated(gui, "SENDTO")) {
    Keep("SmallButton");
    const bool on = Gui_GetButtonStage(gui, "SENDTO") != 0;
    // The flag decides the layout, so the panel closes and opens anew with the text kept. The
    // early return is possible because GameMenu_OpenChat sets the focus itself.
    gs.screenFlags = uint16_t(on ? gs.screenFlags | kScreenChatTargets : gs.screenFlags & ~kScreenChatTargets);
    KeepTalkText();
    Gui_ClosePanel(gui);
    GameMenu_OpenChat();
    return;
  } else if (Gui_IsActivated(gui, "SENDTYPE")) {
    Keep("SmallButton");
    const int stage = Gui_GetButtonStage(gui, "SENDTYPE");
    // A stage past the last send type wraps round to everybody.
    Chat().chatTarget = uint8_t(stage > kSendChosen ? kSendAll : stage);
    SetTargetSwitches();
  } else if (Gui_IsActivated(gui, "TALK")) {
    SayTypedLine();
    Panels().chatText[0] = '\0';
    // The next chat opens in the small layout again.
    gs.screenFlags &= uint16_t(~kScreenChatTargets);
    return;  // the chat closes
  } else {
    Keep(nullptr);
  }
  FocusTalk();
}

// --- Unit information -------------------------------------------------------------------------

std::vector<std::string> UnitType_FormatProperties(const UnitType* type) {
  std::vector<std::string> texts = {"\n", Whole(type->buildcostenergy), Whole(type->buildcostmetal),
                                    Whole(type->buildtime), "\n"};
  if (type->bmcode) {
    // Per-tick 16.16 figures become per-second ones at the game's tick rate.
    const double ticks = Env_GetTickRate();
    // At 30 ticks a second a maxvelocity of 65536, one whole unit a tick, gives 30 * 1 * 0.4 =
    // "12.0 m/s".
    texts.push_back(Format("%.1f %s ", ticks * type->maxvelocity / 65536.0 * 0.4, "m/s"));
    texts.push_back(Format("%.2f %s", ticks * type->acceleration / 65536.0 * 0.4, "m/s/s"));
    // Here 65536 is a full turn, not a fraction's scale: a turnrate of 500 at 30 ticks gives 30 *
    // 500 * 360 / 65536, about 82 degrees a second.
    texts.push_back(Format("%.0f %s", ticks * type->turnrate * 360.0 / 65536.0, "deg/s"));
  } else {
    for (int i = 0; i < 3; ++i) texts.push_back(Vks_Translate("N/A"));
  }
  return texts;
}

// The type is looked up before the window opens, because the search reads gui->top and the hovered
// gadget, and the opening changes the top panel.
void GameMenu_OpenUnitInfo() {
  if (Gs().inGameFlags & kInGameInfoBlocked) return;
  const UnitType* type = TypeUnderMouse();
  if (!type) return;
  GuiManager* gui = Gui();
  GuiPanel* panel = Open("UNITINFOx.GUI", GUI_CENTRE_RIGHT_OF_BAR, GameMenu_UnitInfoHandler);
  if (!panel) return;
  FreeUnitPicture();
  // The kind is checked before the hot area part of the record is written. A layout without this
  // gadget still shows the texts.
  if (Gadget* hot = Gui_FindGadgetRecord(panel->gadgets, "HOTR"); hot && hot->kind == GADGET_HOTAREA) {
    char path[kGameDataPathMax];
    if (GameData_MakePath(path, "unitpics", type->unitname, "PCX")) Panels().unitPicture = Image_LoadPcx(path, nullptr);
    hot->hot.hotCallback = DrawUnitPicture;
  }
  AddInfoLabels(panel, type);
  char name[kGadgetTextLength];
  // The precision bounds the read to the array, so a name that fills it without a NUL is still
  // copied properly.
  std::snprintf(name, sizeof name, "%.*s", int(sizeof type->name), type->name);
  Gui_SetGadgetText(gui, "NAME", name, 0);
  Gui_RequestRedraw(gui);
}

void GameMenu_UnitInfoHandler(GuiManager* gui) {
  if (gui->activated < 0) {
    FreeUnitPicture();
    Gs().inGameFlags &= uint16_t(~kInGameInfoBlocked);
    return;
  }
  if (Gui_IsActivated(gui, "DONE")) {
    Sound_PlayByName("smlbutton");
    return;
  }
  Keep(nullptr);
}
