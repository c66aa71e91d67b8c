/*
 * Keeps squad membership in two places that must agree: the number in each unit and the member
 * arrays of its owner. Select_SetUnitSquad changes both together, and assigning the selection goes
 * through it. Ordering a squad reads just the units' numbers, walking the player's range with
 * lastUnit included.
 */
#include "orders/squads.h"

#include <new>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/orderchoice.h"
#include "world/player.h"
#include "world/units.h"

void Select_CreateSquads(Player* player) {
  // Any earlier block is freed first, so player->squads must be null or come from here.
  Select_FreeSquads(player);
  player->squads = new (std::nothrow) Squad[kSquadCount];
  // After a failed allocation the pointer stays null, and units then carry their squad number
  // alone.
  if (!player->squads) return;
  for (int i = 0; i < kSquadCount; ++i) {
    player->squads[i].owner = player;
    player->squads[i].number = i;
    player->squads[i].unused[0] = player->squads[i].unused[1] = 0;
  }
}

void Select_FreeSquads(Player* player) {
  delete[] player->squads;
  player->squads = nullptr;
}

int32_t Select_CheckSquadNumber(int32_t squad) {
  return squad >= kNoSquad && squad < kSquadCount ? squad : 0;
}

void Select_RemoveUnitAt(std::vector<Unit*>& units, size_t index) {
  if (index >= units.size()) return;
  // Removing index 1 from A B C D leaves A D C.
  units[index] = units.back();
  units.pop_back();
}

bool Select_RemoveUnit(std::vector<Unit*>& units, Unit* unit) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] != unit) continue;
    Select_RemoveUnitAt(units, i);
    return true;
  }
  return false;
}

// A unit whose number was copied without moving it (a factory's new unit) still sits in
// another squad's array: look there too, so no stale pointer outlives the unit.
static void LeaveSquad(Squad* squads, Unit* unit) {
  const int32_t n = Select_CheckSquadNumber(unit->squad);
  if (n == kNoSquad || Select_RemoveUnit(squads[n].members, unit)) return;
  for (int i = 0; i < kSquadCount; ++i)
    if (i != n && Select_RemoveUnit(squads[i].members, unit)) return;
}

void Select_SetUnitSquad(Unit* unit, int32_t squad) {
  if (!unit) return;
  squad = Select_CheckSquadNumber(squad);
  Squad* squads = unit->owner ? unit->owner->squads : nullptr;
  if (squads) {
    // LeaveSquad finds the old array through unit->squad, so the new number is stored only after
    // it has run.
    LeaveSquad(squads, unit);
    if (squad != kNoSquad) squads[squad].members.push_back(unit);
  }
  unit->squad = squad;
}

void Select_AssignSquad(int32_t squad) {
  if (squad < 0 || squad >= kSquadCount) return;
  GameState& gs = *g_gameState;
  Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  if (!local.firstUnit || !local.lastUnit) return;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    if (!u->typeIndex) continue;
    if (u->flags & kUnitFlagSelected) {
      if (u->squad != squad) Select_SetUnitSquad(u, squad);
    } else if (u->squad == squad) {
      Select_SetUnitSquad(u, 0);
    }
  }
}

void Select_OrderSquad(Player* player, int32_t squad, int action, int queued, Unit* target,
                       const Vec3i* position, int32_t param1, int32_t param2) {
  if (!player || !player->firstUnit || !player->lastUnit) return;
  if (squad < 0 || squad >= kSquadCount) return;
  for (Unit* u = player->firstUnit; u <= player->lastUnit; ++u) {
    if (!u->typeIndex || u->squad != squad) continue;
    // The choice is made afresh for each unit, so one action can give different units different
    // missions.
    const uint8_t type = Order_ChooseMissionType(action, u, target, position);
    Mission_Give(type, queued, u, target, position, param1, param2);
  }
}
