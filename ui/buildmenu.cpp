/*
 * Runs the in-game menu panel of the selected units: it opens a builder's build page or the side's
 * orders panel, sets the buttons, and turns presses into orders, queue changes or a building to
 * place. BuildMenu_UpdateForSelection merges the selection into the order state fields before it
 * opens a panel, because the buttons are drawn from those fields and not from the units. Presses
 * arrive in BuildMenu_HandlePanel; page presses just raise request bits in inGameFlags, which
 * BuildMenu_ApplyPageRequest later turns into page bits in the unit's flags. A page belongs to the
 * unit, so it outlives the panel. For placing, BuildMenu_UpdatePlacement fills the drag corners
 * that BuildMenu_OrderMobileBuild then reads.
 */
#include "ui/buildmenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/selection.h"
#include "session/game.h"
#include "session/viewmouse.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "world/gamedata.h"
#include "world/occupancy.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unitstart.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr uint32_t kShiftKeyFlag = 4;  // MouseEvent key flags
// A unit keeps its page in three bits: pages 1..7, so at most eight menus with the orders.
constexpr int kMaxMenus = 8;
constexpr uint32_t kPageMask = 7u << kUnitFlagBuildPageShift;
constexpr uint32_t kPanelFlags = GUI_NO_SAVE_UNDER;

// Real standing orders are 0..2, so mixed and none take the next values, and none (4) is what
// makes the field three bits wide. The two-bit fields hold 0 or 1 in the same way, with 2 and 3
// left over.
constexpr int kMoveNone = 4, kMoveMixed = 3;  // the three-bit tri-states (move, fire)
constexpr int kTwoNone = 3, kTwoMixed = 2;    // the two-bit tri-states (cloak, on/off)

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &Gs().gui; }
BuildMenuState& Menu() { return Gs().buildMenu; }
Player& LocalPlayer() { return Gs().players[Gs().localPlayer % kPlayerSlots]; }
Gadget* TopGadgets() { return Gui()->top ? Gui()->top->gadgets : nullptr; }
bool Has(const char* name, const char* word) { return std::strstr(name, word) != nullptr; }

// Counts page 0 as well, so the last valid page is one less. The cap keeps that page within the
// three bits of kPageMask.
int MenuCount(const UnitType* type) { return type ? std::min<int>(type->buildPages, kMaxMenus) : 0; }
int PageOf(const Unit* unit) { return int((unit->flags & kPageMask) >> kUnitFlagBuildPageShift); }
bool BuildShown(const Unit* unit) { return (unit->flags & kUnitFlagBuildMenu) != 0; }
bool Selected(const Unit* unit) { return (unit->flags & kUnitFlagSelected) != 0; }

// Null both when no unit is shown (number 0) and when the stored number gives no unit, so callers
// must test the result.
Unit* ShownUnit() { return Gs().shownUnit ? Unit_FromNumber(Gs().shownUnit) : nullptr; }

// Panel and gadget names are built from this: a prefix of AB gives ABGEN.GUI, ABDL, ABPREV and
// ABNEXT. Without player info side 0 is used; a side past the table gives an empty prefix.
const char* SidePrefix() {
  const SideTable& sides = Gs().gameData.sides;
  const Player& local = LocalPlayer();
  const int side = local.info ? local.info[kNetInfoSide] : 0;
  return side < sides.count ? sides.records[side].nameprefix : "";
}

// Index 0 stands for "not found", so the type in slot 0 can't be reached by name.
const UnitType* TypeNamed(const char* name) {
  const uint32_t index = name && name[0] ? UnitType_FindByName(name) : 0;
  return index ? &Gs().unitTypes.types[index] : nullptr;
}

// The armed building's type, or null when the armed index is no type.
const UnitType* TypeToPlace() {
  const UnitTypeTable& t = Gs().unitTypes;
  const uint16_t index = Menu().buildTypeToPlace;
  return index > 0 && index < t.count && t.types ? &t.types[index] : nullptr;
}

// Gadget 0 is the panel's header and holds the count, so the others run from 1 to count inclusive.
// The -1 of a failed FindOrderGadget is refused here, which lets callers pass its result straight
// on.
bool IsButton(const Gadget* g, int index) { return g && index >= 1 && index <= g[0].header.count && g[index].kind == GADGET_BUTTON; }

// The order gadget of a word: the gadget of exactly that name, else the first whose name holds
// it; a build button (named after a unitname, which may hold any word) is never taken.
int FindOrderGadget(const char* word) {
  const Gadget* g = TopGadgets();
  if (!g) return -1;
  // The exact pass comes first because some words are part of others: a search for MOVE by
  // substring alone could stop at an earlier MOVEORD.
  const int exact = Gui_FindGadget(g, word);
  if (exact > 0 && !(g[exact].commonattribs & kGadgetBuildButton)) return exact;
  for (int i = 1; i <= g[0].header.count; ++i)
    if (!(g[i].commonattribs & kGadgetBuildButton) && Has(g[i].name, word)) return i;
  return -1;
}

void SetGrayed(int index, bool grayed) {
  if (IsButton(TopGadgets(), index)) Gui_SetButtonGrayedByIndex(Gui(), index, grayed ? 1 : 0);
}
void SetStage(int index, int stage) {
  if (index > 0) Gui_SetButtonStageByIndex(Gui(), index, stage);
}
void Hide(int index) {
  if (index > 0) Gui_SetGadgetActiveByIndex(Gui(), index, 0);
}
// Grayed when the state is none, else showing the state as its stage.
void ShowState(const char* word, int state, int none) {
  const int index = FindOrderGadget(word);
  // This also takes the gray off again once the state is no longer none.
  SetGrayed(index, state == none);
  if (state != none) SetStage(index, state);
}

int MoveState() { return (Menu().orderStates >> kOrderMoveShift) & 7; }
int CloakState() { return (Menu().orderStates >> kOrderCloakShift) & 3; }
int OnOffState() { return (Menu().orderStates >> kOrderOnOffShift) & 3; }
// The fire state sits in inGameFlags, while move, cloak and on/off share orderStates, so code that
// changes it must write to the other word.
int FireState() { return (Gs().inGameFlags >> kInGameFireOrderShift) & 7; }

// The mask is the field's width before shifting. With shift 3, mask 7 and value 4, bits 3 to 5 are
// cleared and 32 is put in; the other bits of the word stay.
void StoreField(uint16_t* word, int shift, uint16_t mask, int value) {
  *word = uint16_t((*word & ~(mask << shift)) | ((uint32_t(value) & mask) << shift));
}

// --- Merging the selection ----------------------------------------------------------------------

struct Ability {
  uint32_t typeBit;  // UnitType flags2
  uint16_t stateBit;
};
constexpr Ability kAbilities[] = {
    {kUnitCanMove, kOrderCanMove},       {kUnitCanStop, kOrderCanStop},         {kUnitCanAttack, kOrderCanAttack},
    {kUnitCanGuard, kOrderCanGuard},     {kUnitCanPatrol, kOrderCanPatrol},     {kUnitCanLoad, kOrderCanLoad},
    {kUnitCanReclamate, kOrderCanReclaim}, {kUnitCanCapture, kOrderCanCapture}, {kUnitCanRepair, kOrderCanRepair},
};

// The first unit with the ability sets the state, a different later value makes it mixed.
void MergeState(int* state, int value, int none, int mixed) {
  // Mixed sticks: move values 1, 1, 2 take the state from 4 to 1, keep it at 1, then make it 3,
  // and a later 1 leaves it there.
  if (*state == none) *state = value;
  else if (*state != value) *state = mixed;
}

// Merges the local player's selected units; the first of them, or null when none is selected.
Unit* MergeSelection(int* count) {
  std::vector<Unit*> units;
  Select_ListSelectedUnits(&units);
  int move = kMoveNone, fire = kMoveNone, cloak = kTwoNone, onOff = kTwoNone;
  uint16_t abilities = 0, abilities2 = 0;
  for (const Unit* u : units) {
    const UnitType* t = u->type;
    // A unit without a type adds nothing to the states but is still in the count.
    if (!t) continue;
    const uint32_t f2 = t->flags2;
    // Only types that have the standing order take part, so a unit without one neither sets the
    // state nor makes it mixed.
    if (f2 & kUnitMobileStandOrders) MergeState(&move, int(u->flags >> kUnitFlagStandingMoveShift) & 3, kMoveNone, kMoveMixed);
    if (f2 & kUnitFireStandOrders) MergeState(&fire, int(u->flags >> kUnitFlagStandingFireShift) & 3, kMoveNone, kMoveMixed);
    if (f2 & kUnitCanCloak) MergeState(&cloak, (u->flags & kUnitFlagCloakWanted) ? 1 : 0, kTwoNone, kTwoMixed);
    // The masked value goes in as it is, and ToggleButton takes 1 as on, so kActivityActive has to
    // be the lowest bit.
    if (f2 & kUnitOnOffable) MergeState(&onOff, u->activity & kActivityActive, kTwoNone, kTwoMixed);
    for (const Ability& a : kAbilities)
      if (f2 & a.typeBit) abilities |= a.stateBit;
    // Abilities are a union: one capable unit in the selection is enough to enable the button for
    // the whole group.
    if (f2 & kUnitCanDgun) abilities2 |= kOrder2CanDgun;
  }
  BuildMenuState& m = Menu();
  // The plain assignment wipes the old tri-state fields, so it must come before the StoreField
  // calls that fill them.
  m.orderStates = abilities;
  StoreField(&m.orderStates, kOrderMoveShift, 7, move);
  StoreField(&m.orderStates, kOrderCloakShift, 3, cloak);
  StoreField(&m.orderStates, kOrderOnOffShift, 3, onOff);
  m.orderStates2 = abilities2;
  // inGameFlags holds unrelated flags, so just the fire field is replaced.
  StoreField(&Gs().inGameFlags, kInGameFireOrderShift, 7, fire);
  *count = int(units.size());
  return units.empty() ? nullptr : units.front();
}

// A single builder shows its build page (or its own page 0); true when that was its panel.
bool ShowBuilderPage(Unit* unit) {
  const UnitType* type = unit->type;
  if (!MenuCount(type)) return false;
  // With the build menu hidden the page counts as 0, whatever page the unit remembers. Page 0 is
  // opened here only for types with kUnitHasBuildPage0; for the rest the false result sends the
  // caller to the side's orders panel.
  const int page = BuildShown(unit) ? PageOf(unit) : 0;
  if (page == 0 && !(type->flags & kUnitHasBuildPage0)) return false;
  char name[48];
  // A unitname of ABC on page 2 gives ABC2.GUI.
  std::snprintf(name, sizeof name, "%s%d.GUI", type->unitname, page);
  // Two builders of one type share the file name, so the unit number is compared too. A panel that
  // is already right stays open, and true is returned even when the menus could not be closed, so
  // no orders panel is opened in its place.
  if (!(Gui_IsTopPanel(Gui(), name) && Gs().shownUnit == unit->unitNumber) && Game_CloseMenus(0))
    BuildMenu_OpenBuildPage(unit, name, page);
  return true;
}

// --- Build pages ------------------------------------------------------------------------------

// The download menus' buttons of this page; true when any applied.
bool ApplyDownloadEntries(const Unit* unit, int page) {
  const BuildMenuTable& table = Gs().buildMenus;
  Gadget* g = TopGadgets();
  bool applied = false;
  for (int32_t r = 0; table.menus && r < table.count; ++r) {
    const BuildMenu& menu = table.menus[r];
    // The entry count comes from the table's data and is capped at the array's size.
    for (uint32_t k = 0; k < std::min<uint32_t>(menu.entryCount, kBuildMenuEntries); ++k) {
      const BuildMenuEntry& e = menu.entries[k];
      // Entries number their menus one higher than the pages: an entry with menu 2 belongs on page
      // 1.
      if (e.builder != unit->typeIndex || e.menu != page + 1) continue;
      // The position comes from a data file: only a button of this page takes it.
      const int index = e.button + 4;
      // Button positions start at gadget 4, so button 0 is gadget 4 and button 3 is gadget 7. A
      // position past the panel's gadgets, or on a gadget that is no button, is skipped.
      if (!IsButton(g, index)) continue;
      Gadget& b = g[index];
      b.button.grayed &= uint16_t(~1u);
      // Assigned, not or-ed, so the gadget loses its other attributes, a stockpile mark among
      // them.
      b.commonattribs = kGadgetBuildButton;
      // The name is the link to the unit type: presses and count labels look the type up by it.
      std::snprintf(b.name, sizeof b.name, "%.*s", kGadgetNameLength, e.unitname);
      b.gadgetFlags |= 1;
      applied = true;
    }
  }
  return applied;
}

// Needs an open panel, as the gadget list is used without a null test. A build button whose name
// matches no unit type is grayed.
void GrayUnknownBuildButtons() {
  Gadget* g = TopGadgets();
  for (int i = 1; i <= g[0].header.count; ++i)
    if (IsButton(g, i) && (g[i].commonattribs & kGadgetBuildButton) && !TypeNamed(g[i].name))
      Gui_SetButtonGrayedByIndex(Gui(), i, 1);
}

// The unit number and its type index change together; null sets both to 0, which the rest of the
// code reads as no unit shown.
void ShowPanelFor(const Unit* unit) {
  Gs().shownUnit = unit ? unit->unitNumber : 0;
  Menu().shownUnitType = unit ? unit->typeIndex : 0;
}

// An empty file counts as missing, which makes BuildMenu_OpenBuildPage fall back to the download
// panel.
bool FileExists(const char* path) { return path[0] && File_GetSizeByName(path) > 0; }

// --- Buttons ----------------------------------------------------------------------------------

void GiveSelection(const char* missionName, int32_t param) {
  Select_GiveOrder(&Gs().frameMouseEvent, 0, Mission_FindType(missionName), nullptr, param, 0);
}

// Raises a request bit and leaves the open panel alone while its handler runs. PREV and NEXT make
// no sound here because BuildMenu_PrevPage and BuildMenu_NextPage play it.
bool PageButton(const char* name) {
  uint16_t& flags = Gs().inGameFlags;
  if (Has(name, "PREV")) {
    flags |= kInGamePrevPageRequest;
  } else if (Has(name, "NEXT")) {
    flags |= kInGameNextPageRequest;
  } else if (Has(name, "ORDERS")) {
    flags |= kInGameShowOrdersRequest;
    Sound_PlayByName("ordersbutton");
  } else if (Has(name, "BUILD")) {
    flags |= kInGameShowBuildRequest;
    Sound_PlayByName("buildbutton");
  } else {
    return false;
  }
  return true;
}

bool ArmBuilding(const char* name) {
  const UnitType* type = TypeNamed(name);
  // A type with a nonzero bmcode is not placed on the map; false lets the press go on to the build
  // queue.
  if (!type || type->bmcode != 0) return false;
  Gs().selection.armedAction = kActionBuild;
  // The index stays here until TypeToPlace reads it for the placement check and the build order.
  Menu().buildTypeToPlace = type->typeIndex;
  Sound_PlayByName("addbuild");
  return true;
}

struct ToggleStep {
  const char* order;  // null: nothing is given
  int32_t param;
  int state;
};

// The standing orders: 0 -> 1 -> 2 -> 0, mixed -> 0, none nothing.
ToggleStep StandingStep(const char* order, int state) {
  if (state == kMoveNone) return {nullptr, 0, state};
  if (state == 0 || state == 1) return {order, state + 1, state + 1};
  return {order, 0, 0};
}

// Must be tried before OrderButtonPressed, since MOVEORD holds the word MOVE. The stored field
// changes along with the order because BuildMenu_UpdateOrderButtons draws from the fields;
// otherwise the button would fall back to its old stage.
bool ToggleButton(GuiManager* m, int index, const char* name) {
  ToggleStep step;
  const char* sound = "specialorders";
  if (Has(name, "MOVEORD")) {
    step = StandingStep("STANDING_MOVEORDER", MoveState());
    StoreField(&Menu().orderStates, kOrderMoveShift, 7, step.state);
    sound = "setmoveorders";
  } else if (Has(name, "FIREORD")) {
    step = StandingStep("STANDING_FIREORDER", FireState());
    StoreField(&Gs().inGameFlags, kInGameFireOrderShift, 7, step.state);
    sound = "setfireorders";
  } else if (Has(name, "STATUS") || Has(name, "ONOFF")) {
    const int s = OnOffState();
    // On turns off; off and mixed both turn on, so a mixed group becomes uniform with one press.
    step = s == kTwoNone ? ToggleStep{nullptr, 0, s} : s == 1 ? ToggleStep{"DEACTIVATE", 0, 0} : ToggleStep{"ACTIVATE", 0, 1};
    StoreField(&Menu().orderStates, kOrderOnOffShift, 3, step.state);
  } else if (Has(name, "CLOAK")) {
    // A mixed group is uncloaked, the other way round from on/off above.
    step = CloakState() == 0 ? ToggleStep{"CLOAK_ON", 0, 1} : ToggleStep{"CLOAK_OFF", 0, 0};
    StoreField(&Menu().orderStates, kOrderCloakShift, 3, step.state);
  } else {
    return false;
  }
  // True although nothing was ordered: the press is used up and must not fall through to the order
  // words or the build queue.
  if (!step.order) return true;
  GiveSelection(step.order, step.param);
  Sound_PlayByName(sound);
  SetStage(index, step.state);
  BuildMenu_UpdateOrderButtons(ShownUnit());
  Gui_RequestRedraw(m);
  return true;
}

struct OrderButton {
  const char* word;
  int action;
  bool special;  // plays "specialorders", else "immediateorders"
};
// "UNLOAD" before "LOAD", which it holds.
constexpr OrderButton kOrderButtons[] = {
    {"MOVE", kActionMove, false},      {"STOP", kActionStop, false},       {"ATTACK", kActionAttack, false},
    {"BLAST", kActionSpecialAttack, false}, {"DEFEND", kActionGuard, false}, {"REPAIR", kActionRepair, true},
    {"PATROL", kActionPatrol, false},  {"RECLAIM", kActionReclaim, true},  {"CAPTURE", kActionCapture, true},
    {"UNLOAD", kActionUnload, true},   {"LOAD", kActionLoad, false},
};

bool OrderButtonPressed(GuiManager* m, int index, const char* name) {
  const OrderButton* hit = nullptr;
  for (const OrderButton& b : kOrderButtons)
    if (Has(name, b.word)) {
      hit = &b;
      break;
    }
  if (!hit) return false;
  GameState& gs = Gs();
  // Stop needs no target, so it is given at once and drops an armed action. The other buttons just
  // arm theirs.
  if (hit->action == kActionStop) {
    GiveSelection("STOP", 0);
    gs.selection.armedAction = kActionDefault;
  } else if (Gui_GetButtonStageByIndex(m, index)) {
    // A nonzero stage arms the action and stage 0 puts the default back, so the button works as a
    // switch.
    gs.selection.armedAction = uint8_t(hit->action);
    gs.viewMouse.cursorFlags &= uint8_t(~kCursorRectDrag);
  } else {
    gs.selection.armedAction = kActionDefault;
  }
  Sound_PlayByName(hit->special ? "specialorders" : "immediateorders");
  return true;
}

// Looks at the first weapon slot alone, the same slot whose stock BuildMenu_UpdateCounts prints.
bool StockpileUnit(const Unit* unit) {
  const WeaponType* w = unit->weapons[0].weaponType;
  return w && (w->flags & kWeaponStockpile);
}

void QueueFromButton(GuiManager* m, const char* name) {
  Unit* unit = ShownUnit();
  // The shown unit may no longer be selected; its queue is then left alone.
  if (!unit || !Selected(unit)) return;
  const int step = Input_IsKeyDown(KEY_SHIFT) ? 5 : 1;
  // Button 1 adds and another mouse button removes: with shift held that is +5 or -5, without it
  // +1 or -1.
  BuildMenu_AddToBuildQueue(name, unit, Gui_GetPressButton(m) == 1 ? step : -step);
  if ((unit->flags & kUnitFlagBuilding) || StockpileUnit(unit)) BuildMenu_UpdateCounts(m, unit);
  Gui_RequestRedraw(m);
}

// --- Pages --------------------------------------------------------------------------------------

void SetPageBits(Unit* unit, int page, bool shown) {
  // Page and visibility bits are cleared first, since or-ing alone would mix pages: 4 or-ed over 3
  // would read as 7.
  uint32_t f = unit->flags & ~(kPageMask | kUnitFlagBuildMenu);
  f |= (uint32_t(page) << kUnitFlagBuildPageShift) & kPageMask;
  if (shown) f |= kUnitFlagBuildMenu;
  unit->flags = f;
  // No panel is opened here; the flag asks for the refresh.
  Gs().inGameFlags |= kInGameRefreshOrders;
}

// The shown unit and its last page; null when it has no build pages.
Unit* PagedUnit(int* last) {
  Unit* unit = ShownUnit();
  *last = unit ? MenuCount(unit->type) - 1 : 0;
  // A type with three menus has last page 2. With a single menu the last page is 0 and null is
  // returned, so paging does nothing for it.
  return *last >= 1 ? unit : nullptr;
}

}  // namespace

void BuildMenu_UpdateForSelection() {
  GameState& gs = Gs();
  // Serves as a note that the orders panel is still wanted. It is cleared when nothing is selected
  // or a builder page takes over, and what is left of it decides the last step.
  gs.inGameFlags |= kInGameReopenOrders;
  Unit* unit = nullptr;
  int count = 1;
  // A shown unit takes precedence over the selection and counts as one; the order states are not
  // merged again in that case.
  if (gs.shownUnit) {
    unit = ShownUnit();
    if (!unit) {
      // The number no longer gives a unit. Clearing it makes the next call merge the selection.
      gs.shownUnit = 0;
      return;
    }
  } else {
    unit = MergeSelection(&count);
  }
  if (count == 0) {
    Game_CloseMenus(0);
    gs.inGameFlags &= uint16_t(~kInGameReopenOrders);
    return;
  }
  if (count == 1 && ShowBuilderPage(unit)) gs.inGameFlags &= uint16_t(~kInGameReopenOrders);
  // Several units share one panel with no unit of its own, so null is passed and the BUILD and
  // ORDERS buttons come out gray.
  if ((gs.inGameFlags & kInGameReopenOrders) && Game_CloseMenus(0)) BuildMenu_OpenOrdersPanel(count == 1 ? unit : nullptr);
}

void BuildMenu_OpenOrdersPanel(Unit* unit) {
  char name[32];
  std::snprintf(name, sizeof name, "%sGEN.GUI", SidePrefix());
  GuiPanel* panel = Gui_OpenPanel(Gui(), name, kPanelFlags);
  if (!panel) {
    // When the panel can't be opened no unit may stay marked as shown, or later count updates
    // would go on for it.
    ShowPanelFor(nullptr);
    return;
  }
  panel->handler = BuildMenu_HandlePanel;
  BuildMenu_UpdateOrderButtons(unit);
  Gui_RequestRedraw(Gui());
  ShowPanelFor(unit);
}

void BuildMenu_OpenBuildPage(Unit* unit, const char* fileName, int page) {
  // A unit still under construction gets no build page.
  if (!unit || !unit->type || unit->buildFractionLeft != 0.0f) return;
  GuiManager* gui = Gui();
  char path[kGameDataPathMax];
  char download[16];
  std::snprintf(download, sizeof download, "%sDL", SidePrefix());
  // A page without its own file uses the side's download panel, whose buttons are then filled from
  // the download entries.
  const bool exists = GameData_MakePath(path, "guis", fileName, nullptr) && FileExists(path);
  GuiPanel* panel = Gui_OpenPanel(gui, exists ? fileName : download, kPanelFlags);
  if (!panel) {
    ShowPanelFor(nullptr);
    return;
  }
  panel->handler = BuildMenu_HandlePanel;
  if (ApplyDownloadEntries(unit, page)) {
    // The gadgets were changed after the panel was built, so it is freed and built again from
    // them, in that order.
    Gui_BuildPanel(gui, GUI_FREE);
    Gui_BuildPanel(gui, GUI_BUILD | kPanelFlags);
  }
  // With one menu there is nothing to page to, so both arrows are hidden.
  if (MenuCount(unit->type) < 2) {
    char name[24];
    std::snprintf(name, sizeof name, "%sPREV", SidePrefix());
    Hide(Gui_FindGadget(TopGadgets(), name));
    std::snprintf(name, sizeof name, "%sNEXT", SidePrefix());
    Hide(Gui_FindGadget(TopGadgets(), name));
  }
  BuildMenu_UpdateOrderButtons(unit);
  BuildMenu_UpdateCounts(gui, unit);
  // Shows the unit's own on/off bit in place of the merged state. It has to follow
  // BuildMenu_UpdateOrderButtons, which sets the same button from the merged field.
  if (unit->flags & kUnitFlagBuilding) SetStage(FindOrderGadget("ONOFF"), unit->activity & kActivityActive);
  if (page != 0) GrayUnknownBuildButtons();
  Gui_RequestRedraw(gui);
  ShowPanelFor(unit);
}

void BuildMenu_HandlePanel(GuiManager* manager) {
  const Gadget* g = manager->top ? manager->top->gadgets : nullptr;
  const int index = manager->activated;
  // An index outside the panel's gadgets is ignored, and the activation is then not consumed.
  if (!g || index < 1 || index > g[0].header.count) return;
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(g, name, index);
  // A build button is named after what it builds, which may hold any order's word.
  const bool buildButton = (g[index].commonattribs & kGadgetBuildButton) != 0;
  // The order of the tests matters: page words, then a building to place, then toggles, then
  // orders, and the queue takes what is left. A build button skips the word tests, so a unitname
  // that holds STOP still builds. The stockpile names reach the queue as the last case.
  if (!buildButton && PageButton(name)) {
  } else if (ArmBuilding(name)) {
  } else if (buildButton || (!ToggleButton(manager, index, name) && !OrderButtonPressed(manager, index, name))) {
    QueueFromButton(manager, name);
  }
  // Consumed whichever branch took the press, so that one press is not handled twice.
  Gui_ConsumeActivation(manager);
}

void BuildMenu_UpdateOrderButtons(const Unit* unit) {
  if (!TopGadgets()) return;
  const uint16_t s = Menu().orderStates;
  const int build = FindOrderGadget("BUILD"), orders = FindOrderGadget("ORDERS");
  // BUILD and ORDERS work as a pair: one is at stage 1 and the other at 0, depending on which side
  // of the menu the unit shows. Without a single unit that has menus both are grayed.
  if (unit && MenuCount(unit->type)) {
    SetStage(build, BuildShown(unit) ? 1 : 0);
    SetStage(orders, BuildShown(unit) ? 0 : 1);
  } else {
    SetGrayed(build, true);
    SetGrayed(orders, true);
  }
  ShowState("CLOAK", CloakState(), kTwoNone);
  ShowState("ONOFF", OnOffState(), kTwoNone);
  ShowState("MOVEORD", MoveState(), kMoveNone);
  ShowState("FIREORD", FireState(), kMoveNone);
  const struct {
    const char* word;
    uint16_t ability;
  } kNeeds[] = {
      {"MOVE", kOrderCanMove},     {"STOP", kOrderCanStop},       {"ATTACK", kOrderCanAttack},
      {"DEFEND", kOrderCanGuard},  {"PATROL", kOrderCanPatrol},   {"RECLAIM", kOrderCanReclaim},
      {"REPAIR", kOrderCanRepair}, {"CAPTURE", kOrderCanCapture},
  };
  for (const auto& n : kNeeds) SetGrayed(FindOrderGadget(n.word), !(s & n.ability));
  // Loaders keep LOAD and UNLOAD and lose BLAST. For other selections LOAD is hidden, UNLOAD is
  // grayed, and BLAST is usable when some unit has kUnitCanDgun.
  if (s & kOrderCanLoad) {
    Hide(FindOrderGadget("BLAST"));
  } else {
    Hide(FindOrderGadget("LOAD"));
    SetGrayed(FindOrderGadget("UNLOAD"), true);
    SetGrayed(FindOrderGadget("BLAST"), !(Menu().orderStates2 & kOrder2CanDgun));
  }
}

void BuildMenu_UpdateCounts(GuiManager* manager, const Unit* unit) {
  Gadget* g = manager->top ? manager->top->gadgets : nullptr;
  if (!g || !unit) return;
  for (int i = 1; i <= g[0].header.count; ++i) {
    if (!IsButton(g, i)) continue;
    // Starts empty so that a count that has dropped to zero wipes the old label.
    char text[32] = "";
    if (g[i].commonattribs & kGadgetBuildButton) {
      const UnitType* type = TypeNamed(g[i].name);
      const int32_t n = type ? Mission_CountQueuedBuilds(unit, type->typeIndex) : 0;
      if (n) std::snprintf(text, sizeof text, "+%d", int(n));
    } else if (g[i].commonattribs & kGadgetStockpileButton) {
      const int stock = unit->weapons[0].stockpileCount;
      // Type 0 stands for the stockpiled weapon, matching the 0 that BuildMenu_AddToBuildQueue
      // passes. Two in stock and three queued print as "2 +3"; with no stock the text is " +3".
      const int32_t queued = Mission_CountQueuedBuilds(unit, 0);
      int used = stock ? std::snprintf(text, sizeof text, "%d", stock) : 0;
      if (queued) std::snprintf(text + used, sizeof text - size_t(used), " +%d", int(queued));
    } else {
      continue;
    }
    Gui_SetGadgetTextByIndex(manager, i, text, kGadgetTextLength - 1);
  }
  Gui_RequestRedraw(manager);
}

void BuildMenu_AddToBuildQueue(const char* buttonName, Unit* factory, int delta) {
  GameState& gs = Gs();
  if (!buttonName || !factory) return;
  // Heard just for the focus player's factories; a delta of 0 or less plays the removing sound.
  if (factory->owner == &gs.players[gs.focusPlayer % kPlayerSlots]) Sound_PlayByName(delta < 1 ? "subbuild" : "addbuild");
  // The weapon buttons are tested before the type lookup because their names stand for a weapon
  // mission, not a unit type.
  if (Has(buttonName, "MAKENUKE") || Has(buttonName, "MAKEANTI")) {
    Mission_ChangeBuildCount(Mission_FindType("BUILDWEAPON"), factory, 0, delta);
    return;
  }
  const UnitType* type = TypeNamed(buttonName);
  if (!type) return;
  // A factory with motion data queues the mobile mission, one without it the building mission.
  const uint8_t mission = Mission_FindType(factory->motion ? "MOBILEBUILD" : "BUILDINGBUILD");
  Mission_ChangeBuildCount(mission, factory, type->typeIndex, delta);
}

// Just raises the refresh flag, while BuildMenu_RefreshForUnit rewrites the count labels at once.
void BuildMenu_RefreshIfSelected(const Unit* unit) {
  if (unit && unit->owner == &LocalPlayer() && Selected(unit)) Gs().inGameFlags |= kInGameRefreshOrders;
}

void BuildMenu_RefreshForUnit(const Unit* unit) {
  GuiManager* gui = Gui();
  if (!unit || !Gs().shownUnit || Gs().shownUnit != unit->unitNumber) return;
  // Only the menu's own panel has count labels; another panel may lie on top.
  if (gui->top && gui->top->handler == BuildMenu_HandlePanel) BuildMenu_UpdateCounts(gui, unit);
}

int BuildMenu_UpdatePlacement() {
  GameState& gs = Gs();
  uint8_t& flags = gs.viewMouse.cursorFlags;
  const UnitType* type = TypeToPlace();
  if (!type) {
    // Nothing is armed, so a mark left from an earlier building is taken off the cursor.
    flags &= uint8_t(~kCursorSiteValid);
    return 0;
  }
  const int32_t w = type->footprintx, d = type->footprintz;
  // The footprint centred on the cursor, rounded to the 16-pixel grid (floor for negatives).
  const int64_t half = 8 * 65536;
  // Points are in 1/65536 pixel, so a shift by 20 divides by 65536 and by 16. For x at pixel 100
  // and a footprint of 2 cells, 100 - 16 + 8 = 92 gives cell 5; the site spans pixels 80 to 112,
  // centred on 96. With 3 cells it spans 80 to 128. The shift rounds down, so a value of -4 gives
  // cell -1, not 0.
  const int64_t cellX = (int64_t(gs.selection.orderPoint.x) - w * half + half) >> 20;
  const int64_t cellZ = (int64_t(gs.selection.orderPoint.z) - d * half + half) >> 20;
  // Clamped before narrowing, because a cut-off value would wrap round to a far-off cell.
  const int16_t cx = int16_t(std::clamp<int64_t>(cellX, INT16_MIN, INT16_MAX));
  const int16_t cz = int16_t(std::clamp<int64_t>(cellZ, INT16_MIN, INT16_MAX));
  int32_t(*c)[3] = gs.selection.dragCorners;
  // The corners are in whole pixels, unlike the order point: near corner first, far corner one
  // footprint on.
  c[0][0] = cx * 16;
  c[0][2] = cz * 16;
  c[1][0] = c[0][0] + w * 16;
  c[1][2] = c[0][2] + d * 16;
  const int ok = Map_CanBuildAt(type, cx, cz, 0, &LocalPlayer()) ? 1 : 0;
  flags = uint8_t(ok ? flags | kCursorSiteValid : flags & ~kCursorSiteValid);
  // The site height call takes no position, so it is used just after a passed check; a refused
  // site gets its height from its own cell. Both corners share it, which keeps the rectangle
  // level.
  c[0][1] = c[1][1] = ok ? Map_GetBuildSiteHeight() : Map_GetBuildHeight(type, cx, cz);
  return ok;
}

void BuildMenu_OrderMobileBuild(const MouseEvent* event) {
  GameState& gs = Gs();
  const UnitType* type = TypeToPlace();
  if (!type) return;
  const int32_t(*c)[3] = gs.selection.dragCorners;
  // Rebuilds the centre of the site from its near corner: corner 80 and 2 cells give 96, then
  // times 65536. BuildMenu_UpdatePlacement must have run for the type now armed, or corner and
  // footprint would not match.
  const Vec3i target{(c[0][0] + type->footprintx * 8) * 65536, c[0][1] * 65536, (c[0][2] + type->footprintz * 8) * 65536};
  // Without an event the order is not queued.
  const int queued = event && (event->keyFlags & kShiftKeyFlag) ? 1 : 0;
  const uint8_t ground = Mission_FindType("MOBILEBUILD"), air = Mission_FindType("VTOL_MOBILEBUILD");
  std::vector<Unit*> units;
  Select_ListSelectedUnits(&units);
  for (Unit* u : units) {
    // A mixed selection is fine: units that can't build are passed over.
    if (!u->type || !(u->type->flags & kUnitBuilder)) continue;
    Mission_GiveOrToggle((u->type->flags & kUnitCanFly) ? air : ground, queued, u, nullptr, &target,
                         type->typeIndex, 0);
  }
}

// Buttons go round the build pages alone, keys pass through the orders panel as well. With last
// page 3 the button gives 1, 2, 3, 1 and the key gives orders, 1, 2, 3, orders. Going to orders
// keeps the page bits and just hides the build menu.
void BuildMenu_NextPage(int fromKey) {
  Sound_PlayByName("nextbuildmenu");
  int last = 0;
  Unit* unit = PagedUnit(&last);
  if (!unit) return;
  const int page = PageOf(unit);
  if (!fromKey) SetPageBits(unit, page >= last ? 1 : page + 1, true);
  else if (!BuildShown(unit)) SetPageBits(unit, 1, true);
  else if (page >= last) SetPageBits(unit, page, false);
  else SetPageBits(unit, page + 1, true);
}

// The mirror of BuildMenu_NextPage: the button goes from page 1 to the last, the key from page 1
// to orders and from orders to the last page.
void BuildMenu_PrevPage(int fromKey) {
  Sound_PlayByName("nextbuildmenu");
  int last = 0;
  Unit* unit = PagedUnit(&last);
  if (!unit) return;
  const int page = PageOf(unit);
  if (!fromKey) SetPageBits(unit, page <= 1 ? last : page - 1, true);
  else if (!BuildShown(unit)) SetPageBits(unit, last, true);
  else if (page <= 1) SetPageBits(unit, page, false);
  else SetPageBits(unit, page - 1, true);
}

void BuildMenu_SetPage(int page) {
  Unit* unit = ShownUnit();
  // The page must be below the menu count: three menus accept 0 to 2.
  if (!unit || page < 0 || page >= MenuCount(unit->type)) return;
  // Page 0 asks for the orders panel; the unit keeps its build page so that showing the menu again
  // returns to it.
  const int newPage = page ? page : PageOf(unit);
  // Already there, so neither a refresh nor a sound follows.
  if (newPage == PageOf(unit) && (page != 0) == BuildShown(unit)) return;
  SetPageBits(unit, newPage, page != 0);
  Sound_PlayByName("nextbuildmenu");
}

// Handles one request per call, in the order next, previous, build, orders. Another pending bit
// stays set for a later call, and each bit is cleared as it is taken so that it acts once.
void BuildMenu_ApplyPageRequest() {
  GameState& gs = Gs();
  uint16_t& f = gs.inGameFlags;
  Unit* unit = ShownUnit();
  if (f & kInGameNextPageRequest) {
    f &= uint16_t(~kInGameNextPageRequest);
    BuildMenu_NextPage(0);
  } else if (f & kInGamePrevPageRequest) {
    f &= uint16_t(~kInGamePrevPageRequest);
    BuildMenu_PrevPage(0);
  } else if (f & kInGameShowBuildRequest) {
    f &= uint16_t(~kInGameShowBuildRequest);
    // Just the visibility bit changes, so the unit comes back to the page it had.
    if (unit) unit->flags |= kUnitFlagBuildMenu;
  } else if (f & kInGameShowOrdersRequest) {
    f &= uint16_t(~kInGameShowOrdersRequest);
    if (unit) unit->flags &= ~kUnitFlagBuildMenu;
  } else {
    return;
  }
  // Set here as well because the two visibility branches don't go through SetPageBits. With no
  // request pending the function has already returned, so idle calls cause no refresh.
  if (unit) f |= kInGameRefreshOrders;
}
