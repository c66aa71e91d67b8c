#include "ui/buildmenu.h"

#include "foundation/gamestate.h"
#include "session/game.h"
#include "world/units.h"

void BuildMenu_RefreshIfSelected(const Unit* unit) {
  if (unit && g_gameState->shownUnit && g_gameState->shownUnit == unit->unitNumber)
    g_gameState->inGameFlags |= kInGameRefreshOrders;
}

void BuildMenu_UpdateForSelection() {}
void BuildMenu_PrevPage(int) {}
void BuildMenu_NextPage(int) {}
void BuildMenu_SetPage(int) {}
