#include "orders/selection.h"

#include <cstring>

#include "foundation/gamestate.h"
#include "graphics/camera.h"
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

static Player& LocalPlayer() { return g_gameState->players[g_gameState->localPlayer % kPlayerSlots]; }

static bool InSet(const uint32_t* set, const Unit* unit) {
  const uint16_t t = unit->typeIndex;
  return set && t < kCategoryWords * 32 && ((set[t / 32] >> (t % 32)) & 1u);
}

int Select_SelectSquad(int32_t squad, int add) {
  if (squad < 0 || squad >= kSquadCount) return 0;
  Player& local = LocalPlayer();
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

static void DeselectAll() {
  GameState& gs = *g_gameState;
  if (!gs.units) return;
  for (uint32_t i = 0; i < gs.unitCount; ++i)
    gs.units[i].flags &= ~(kUnitFlagSelected | kUnitFlagCycleVisited | kUnitFlagCycleClear);
}

void Select_ClearSelection() {
  DeselectAll();
  Game_CloseMenus(0);
}

void Select_DropIfUnselectable(Unit* unit) {
  if (!unit || !(unit->flags & kUnitFlagSelected) || Select_IsSelectable(unit)) return;
  unit->flags &= ~kUnitFlagSelected;
  RefreshOrders();
}

void Select_ListSelectedUnits(std::vector<Unit*>* units) {
  units->clear();
  const Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u)
    if (u->typeIndex && (u->flags & kUnitFlagSelected)) units->push_back(u);
}

void Select_CycleSelection() {
  GameState& gs = *g_gameState;
  const Player& focus = gs.players[gs.focusPlayer % kPlayerSlots];
  if (!focus.firstUnit || !focus.lastUnit) return;
  auto selectable = [](const Unit* u) { return u->typeIndex && Select_IsSelectable(u); };
  Unit* first = nullptr;
  for (Unit* u = focus.firstUnit; u <= focus.lastUnit && !first; ++u)
    if (u->typeIndex && (u->flags & kUnitFlagSelected)) first = u;
  Unit* next = nullptr;
  if (first)
    for (Unit* u = first + 1; u <= focus.lastUnit && !next; ++u)
      if (selectable(u)) next = u;
  if (next) {
    gs.shownUnit = 0;
  } else {
    for (Unit* u = focus.firstUnit; u <= focus.lastUnit && !next; ++u)
      if (selectable(u)) next = u;
  }
  if (next) {
    DeselectAll();
    next->flags |= kUnitFlagSelected;
  }
  gs.inGameFlags |= kInGameRefreshOrders;
}

void Select_SelectAll() {
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u)
    if (u->typeIndex && Select_IsSelectable(u)) u->flags |= kUnitFlagSelected;
  Game_ResetOrderButtons();
  RefreshOrders();
}

void Select_SelectByCategory(const char* category, int add) {
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return;
  const uint32_t* set = UnitType_GetCategory(category);
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!u->typeIndex || !Select_IsSelectable(u)) continue;
    if (InSet(set, u)) u->flags |= kUnitFlagSelected;
    else if (!add) u->flags &= ~kUnitFlagSelected;
  }
  Game_ResetOrderButtons();
  RefreshOrders();
}

Unit* Select_NextSelectedUnit(Unit* unit, int backwards) {
  Player& local = LocalPlayer();
  if (!local.firstUnit || !local.lastUnit) return nullptr;
  Unit* const first = local.firstUnit;
  const ptrdiff_t count = local.lastUnit - first + 1;
  ptrdiff_t at = unit && unit >= first && unit <= local.lastUnit ? unit - first : 0;
  const ptrdiff_t step = backwards ? count - 1 : 1;
  for (ptrdiff_t n = 0; n < count; ++n) {
    at = (at + step) % count;
    Unit* u = first + at;
    if (u->typeIndex && (u->flags & kUnitFlagSelected)) return u;
  }
  return nullptr;
}

void Select_CenterOnCommander(int) {
  const GameState& gs = *g_gameState;
  const Player& p = gs.players[gs.focusPlayer % kPlayerSlots];
  const int side = p.info ? p.info[kNetInfoSide] : 0;
  if (!p.firstUnit || side >= kMaxSides) return;
  const char* commander = gs.gameData.sides.records[side].commander;
  for (const Unit* u = p.firstUnit; u <= p.lastUnit; ++u) {
    if (!u->typeIndex || !Select_IsSelectable(u) || std::strcmp(u->type->unitname, commander) != 0) continue;
    Camera_CentreOn(u->position.x >> 16, u->position.z >> 16, u->position.y >> 16, 1);
    return;
  }
}
