#include "orders/selection.h"

#include "foundation/gamestate.h"
#include "orders/squads.h"
#include "session/game.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"

bool Select_IsSelectable(const Unit* unit) {
  if (!(unit->flags & kUnitFlagSelectable) || unit->buildFractionLeft != 0.0f || unit->captureLock) return false;
  return !unit->transporter || (unit->transporter->flags & kUnitFlagAirBase);
}

// A selection change closes the shown build menu and asks the orders panel to redraw.
static void RefreshOrders() {
  g_gameState->shownUnit = 0;
  g_gameState->inGameFlags |= kInGameRefreshOrders;
}

static bool InSet(const uint32_t* set, const Unit* unit) {
  const uint16_t t = unit->typeIndex;
  return set && t < kCategoryWords * 32 && ((set[t / 32] >> (t % 32)) & 1u);
}

int Select_SelectSquad(int32_t squad, int add) {
  if (squad < 0 || squad >= kSquadCount) return 0;
  GameState& gs = *g_gameState;
  Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  if (!local.firstUnit || !local.lastUnit) return 0;
  const uint32_t* ctrlF = UnitType_GetCategory("CTRL_F");
  auto member = [&](const Unit* u) { return u->typeIndex && u->squad == squad && Select_IsSelectable(u); };
  bool hasCtrlF = false, hasArmed = false;
  for (const Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!member(u)) continue;
    hasCtrlF |= InSet(ctrlF, u);
    hasArmed |= (u->flags & kUnitFlagHasWeapons) != 0;
  }
  const bool dropCtrlF = hasCtrlF && hasArmed;
  int selected = 0;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!u->typeIndex || !Select_IsSelectable(u)) continue;
    if (member(u) && !(dropCtrlF && InSet(ctrlF, u))) {
      u->flags |= kUnitFlagSelected;
      selected = 1;
    } else if (!add) {
      u->flags &= ~kUnitFlagSelected;
    }
  }
  Game_ResetOrderButtons();
  RefreshOrders();
  return selected;
}
