// The weapon pass of armed units: ten computer and human players with 500 scripted units each,
// every unit aiming a line-of-sight turret at a unit of the next player. One tick runs each
// unit's script threads and then its weapons; the projectile pool is emptied after each tick
// (the flight is not part of this pass). The whole pass over 5,000 units is timed against the
// same pass over the first 100 units of each player (1,000 in all): "cost_ratio" is the 5,000
// pass's time over the 1,000 pass's (at most 5.5 is the goal) and "ticks_per_s" the 5,000 pass's
// rate (at least 600 is the goal).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/gamestate.h"
#include "tests/support/combat_fixture.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/weapons.h"
#include "world/weapontypes.h"

namespace {

constexpr int kPerPlayer = 500;

constexpr char kGunnerScript[] = R"(
func AimPrimary
  Push 1
  Return
)";

struct World {
  World() : world({"GUNNER"}, kPerPlayer, true) {
    world.SetScript(1, kGunnerScript);
    WeaponType& gun = world.Weapon(1);
    gun.flags = kWeaponTurret | kWeaponLineOfSight;
    gun.range = 2000;
    gun.reloadTime = 30;
    Weapon_ChooseFireRoutine(&gun);
    world.Type(1).weapons[0] = &gun;
    for (int p = 0; p < kPlayerSlots; ++p) {
      g_gameState->players[p].energy = 1e9f;
      g_gameState->players[p].metal = 1e9f;
      for (int i = 0; i < kPerPlayer; ++i)
        units[p].push_back(world.Place(p, 1, 16 + (i % 60) * 16, 16 + (p * 6 + i / 100) * 16));
    }
    for (int p = 0; p < kPlayerSlots; ++p)
      for (int i = 0; i < kPerPlayer; ++i) Unit_SetWeaponTargetUnit(units[p][i], units[(p + 1) % 10][i], 0);
  }
  // One tick of the first perPlayer units of every player; the shots it fired.
  int Tick(int perPlayer) {
    int shots = 0;
    for (int p = 0; p < kPlayerSlots; ++p)
      for (int i = 0; i < perPlayer; ++i) {
        Unit* u = units[p][i];
        u->script->RunAll(1);
        Weapon_UpdateUnit(u);
        shots += g_gameState->projectiles.count;
        g_gameState->projectiles.count = 0;
      }
    return shots;
  }
  FixtureCombatWorld world;
  std::vector<Unit*> units[kPlayerSlots];
};

void BM_WeaponPass(benchmark::State& state) {
  World w;
  int shots5000 = 0, shots1000 = 0;
  for (int t = 0; t < 60; ++t) shots5000 += w.Tick(kPerPlayer);
  for (int t = 0; t < 60; ++t) shots1000 += w.Tick(kPerPlayer / 5);
  // Every unit fires once in each 30 ticks of reload.
  if (shots5000 < 2 * 5000 - 10 || shots1000 < 2 * 1000 - 10) {
    state.SkipWithError("the units did not fire");
    return;
  }
  bench::SideBySide(state, [&] { w.Tick(kPerPlayer); }, [&] { w.Tick(kPerPlayer / 5); }, 15);
  state.counters["cost_ratio"] = state.counters["us_ours"] / state.counters["us_peer"];
  state.counters["ticks_per_s"] = 1e6 / state.counters["us_ours"];
}
BENCHMARK(BM_WeaponPass)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
