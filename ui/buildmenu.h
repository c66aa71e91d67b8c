// The orders and build menus of the side bar: the orders panel of the selection ("%sGEN.GUI"
// of the local side) or one build page of a single selected builder ("<unitname><page>.GUI",
// else the side's download page "%sDL"). The selection's order states are merged into one set
// of panel states; the panels' buttons arm cursor actions, give orders at once, toggle standing
// orders, switch units on and off, queue builds in a factory or arm the placement of a
// building, and turn pages; the build site under the cursor is found on the 16-pixel grid.
#pragma once
#include <cstdint>

struct GuiManager;
struct MouseEvent;
struct Unit;

// The panel's merged states beside GameState's shownUnit and inGameFlags.
struct BuildMenuState {
  uint16_t shownUnitType;     // type index of the shown unit, 0 for the whole selection
  uint16_t orderStates;       // kOrderState* fields and ability bits
  uint16_t orderStates2;      // bit 0 some selected unit can use the d-gun
  uint16_t buildTypeToPlace;  // the building armed with action 14
};

// inGameFlags bits of the menu.
constexpr uint16_t kInGameReopenOrders = 0x0002;
constexpr uint16_t kInGameNextPageRequest = 0x0080;
constexpr uint16_t kInGamePrevPageRequest = 0x0100;
constexpr uint16_t kInGameShowOrdersRequest = 0x0200;
constexpr uint16_t kInGameShowBuildRequest = 0x0400;
constexpr int kInGameFireOrderShift = 12;  // bits 12-14: the merged standing fire order

// orderStates: tri-states (a value when every unit with the ability agrees, then mixed, then
// none) and the abilities some selected unit has.
constexpr int kOrderMoveShift = 0;   // 0-2, 3 mixed, 4 none
constexpr int kOrderCloakShift = 3;  // 0 off, 1 on, 2 mixed, 3 none
constexpr int kOrderOnOffShift = 5;  // 0 off, 1 on, 2 mixed, 3 none
constexpr uint16_t kOrderCanMove = 1u << 7;
constexpr uint16_t kOrderCanStop = 1u << 8;
constexpr uint16_t kOrderCanAttack = 1u << 9;
constexpr uint16_t kOrderCanGuard = 1u << 10;
constexpr uint16_t kOrderCanPatrol = 1u << 11;
constexpr uint16_t kOrderCanLoad = 1u << 12;
constexpr uint16_t kOrderCanReclaim = 1u << 13;
constexpr uint16_t kOrderCanCapture = 1u << 14;
constexpr uint16_t kOrderCanRepair = 1u << 15;
constexpr uint16_t kOrder2CanDgun = 1u << 0;

// Gadget commonattribs of the build pages.
constexpr uint8_t kGadgetBuildButton = 0x04;  // named after the unitname it builds
constexpr uint8_t kGadgetStockpileButton = 0x08;

// The in-game frame's refresh: merges the selection and opens the panel it needs.
void BuildMenu_UpdateForSelection();
// "%sGEN.GUI" of the local side for the unit (its own page) or the whole selection (null).
void BuildMenu_OpenOrdersPanel(Unit* unit);
// The build page file (or the side's download page when it does not exist) for the unit.
void BuildMenu_OpenBuildPage(Unit* unit, const char* fileName, int page);
// Activation handler of the orders panel and of every build page.
void BuildMenu_HandlePanel(GuiManager* manager);
// Stages, grayed and hidden order buttons of the top panel from the merged states.
void BuildMenu_UpdateOrderButtons(const Unit* unit);
// The count labels of the build and stockpile buttons of the top panel for the unit.
void BuildMenu_UpdateCounts(GuiManager* manager, const Unit* unit);

// Adds delta (taking away when negative) to the factory's queued builds of what the button
// name names: a unitname, or a "MAKENUKE"/"MAKEANTI" weapon build.
void BuildMenu_AddToBuildQueue(const char* buttonName, Unit* factory, int delta);

// The orders panel redraws when the unit is the local player's and selected.
void BuildMenu_RefreshIfSelected(const Unit* unit);
// The count labels, when the unit's page is shown.
void BuildMenu_RefreshForUnit(const Unit* unit);

// Judges the build site under the cursor for the armed building; 1 when allowed (cursor flag 6).
int BuildMenu_UpdatePlacement();
// The selected builders are ordered to build the armed building at the placed site.
void BuildMenu_OrderMobileBuild(const MouseEvent* event);

// Page changes of the shown builder: fromKey 1 for the keys "." and ",", 0 for the panel's
// buttons; BuildMenu_SetPage 0 shows the orders, n the build page n.
void BuildMenu_NextPage(int fromKey);
void BuildMenu_PrevPage(int fromKey);
void BuildMenu_SetPage(int page);
// One pending page or panel request of the panel, once per frame.
void BuildMenu_ApplyPageRequest();
