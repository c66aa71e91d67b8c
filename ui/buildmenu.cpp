#include "ui/buildmenu.h"

#include "foundation/gamestate.h"
#include "session/game.h"
#include "session/viewmouse.h"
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
