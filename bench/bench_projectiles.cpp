// The projectile pass with the pool full: 300 shots in flight over a 256 x 256 map among 500
// units of two players (100 line-of-sight shots, 100 shells, 50 guided missiles, 50 cruise
// missiles). Each round restores the same 300 launches and flies 60 ticks; "ticks_per_s" is
// the rate of the pass alone. No peer: no other code flies these records.
#include <benchmark/benchmark.h>

#include <cstring>

#include "foundation/gamestate.h"
#include "tests/support/projectile_fixture.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

namespace {

constexpr int kTicksPerRound = 60;

// Builds the world once and keeps a copy of the pool as it stands right after the launches, so
// that each round can start from it.
struct Battle {
  Battle() : world(Options()) {
    Math_SeedRandom(4);
    for (uint32_t n = 1; n <= 500; ++n)
      world.PlaceUnit(n, (64 + Math_Random(3900)) * kFixturePixel, 10 * kFixturePixel,
                      (64 + Math_Random(3900)) * kFixturePixel);
    WeaponType* gun = world.Weapon(1, kWeaponLineOfSight);
    gun->weaponVelocity = 12 * kFixturePixel;
    gun->range = 1200;
    WeaponType* shell = world.Weapon(2, kWeaponBallistic);
    shell->weaponVelocity = 9 * kFixturePixel;
    WeaponType* missile = world.Weapon(3, kWeaponSelfProp | kWeaponGuidance | kWeaponSmokeTrail);
    missile->weaponVelocity = 10 * kFixturePixel;
    missile->weaponAcceleration = kFixturePixel / 2;
    missile->turnRate = 500;
    missile->range = 2000;
    missile->smokeDelay = 4;
    WeaponType* cruise = world.Weapon(4, kWeaponSelfProp | kWeaponGuidance | kWeaponCruise);
    cruise->weaponVelocity = cruise->startVelocity = 14 * kFixturePixel;
    cruise->turnRate = 800;
    cruise->range = 3000;
    WeaponType* kinds[] = {gun, shell, missile, cruise};
    // The index picks the kind: 0-99 gun, 100-199 shell, 200-249 missile, the rest cruise.
    // Shooters are units 1-250 and targets 251-500, so i = 250 comes back to unit 1, whose slot 0
    // is armed anew with the cruise missile after its gun has fired.
    for (int i = 0; i < kProjectilePoolSize; ++i) {
      WeaponType* w = kinds[i < 100 ? 0 : i < 200 ? 1 : i < 250 ? 2 : 3];
      Unit* shooter = &world.units[size_t(1 + i % 250)];
      Unit* target = &world.units[size_t(251 + i % 250)];
      WeaponSlot* slot = world.Arm(shooter, 0, w);
      slot->aimedHeading = uint16_t(Math_Random(65536));
      slot->aimedPitch = uint16_t(2000 + Math_Random(8000));
      // A copy, so raising the launch point leaves the shooter where it stands.
      Vec3i from = shooter->position;
      from.y += 20 * kFixturePixel;
      if (w == shell) {
        Projectile_LaunchBallistic(slot, shooter, &from, &target->position, target);
      } else {
        Projectile_LaunchDirect(slot, shooter, &from, &target->position, target);
      }
    }
    saved = g_gameState->projectiles;
  }
  // Static because it runs in the initialiser of world, before any member exists. Units count from
  // 1, so 500 of them need 501 slots.
  static ProjectileWorldOptions Options() {
    ProjectileWorldOptions s;
    s.widthCells = s.heightCells = 256;
    s.unitSlots = 501;
    return s;
  }
  ProjectileWorld world;
  ProjectilePool saved;
};

void BM_ProjectilePass(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static keeps one world for them all.
  static Battle* battle = new Battle;
  battle->world.Enter();
  int64_t ticks = 0, live = 0;
  for (auto _ : state) {
    // Game time restarts at 0 along with the pool, so the restored shots meet the clock values 0
    // to 59 in each round.
    g_gameState->projectiles = battle->saved;
    for (int t = 0; t < kTicksPerRound; ++t) {
      g_gameState->clock.gameTime = t;
      Weapon_UpdateProjectiles();
      // Sampled after each tick: 300 shots lasting all 60 ticks would add 18,000, a mean of 300,
      // and shots that end early lower it.
      live += g_gameState->projectiles.count;
    }
    ticks += kTicksPerRound;
  }
  state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
  state.counters["mean_in_flight"] = double(live) / double(ticks);
}
// One iteration is a whole round, so the printed time covers 60 ticks.
BENCHMARK(BM_ProjectilePass)->Unit(benchmark::kMicrosecond);

}  // namespace
