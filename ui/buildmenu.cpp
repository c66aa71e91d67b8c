#include "ui/buildmenu.h"

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "session/game.h"
#include "session/viewmouse.h"
#include "world/unitrefs.h"
#include "world/units.h"

void BuildMenu_RefreshIfSelected(const Unit* unit) {
  if (unit && g_gameState->shownUnit && g_gameState->shownUnit == unit->unitNumber)
    g_gameState->inGameFlags |= kInGameRefreshOrders;
}

void BuildMenu_RefreshForUnit(const Unit* unit) { BuildMenu_RefreshIfSelected(unit); }

// Stand-in: the placement test belongs to the build menu, which does not exist yet.
int BuildMenu_UpdatePlacement() { return (g_gameState->viewMouse.cursorFlags & kCursorSiteValid) != 0; }

int& BuildMenu_MobileBuildCalls() {
  static int calls = 0;
  return calls;
}
// Stand-in: no build order is given yet.
void BuildMenu_OrderMobileBuild(const MouseEvent*) { ++BuildMenu_MobileBuildCalls(); }
// Stand-in: no orders panel, so no page request is pending.
void BuildMenu_ApplyPageRequest() {}
void BuildMenu_UpdateForSelection() {}
void BuildMenu_PrevPage(int) {}
void BuildMenu_NextPage(int) {}
void BuildMenu_SetPage(int) {}

// Stand-in: the menu's own queue is not built; the factory gets the build order at once.
void BuildMenu_AddToBuildQueue(Unit* factory, const char* unitname, int count) {
  const uint32_t type = unitname ? UnitType_FindByName(unitname) : 0;
  if (!factory || !type || count <= 0) return;
  Mission_ChangeBuildCount(Mission_FindType("BuildingBuild"), factory, int32_t(type), count);
}
