// Feeds runs of fire and detonation messages from the players of a world with armed units and
// shots in flight, flying a tick after each: each message is a sender byte (0 and 1 the two
// players, others strangers), a length byte and that many message bytes. Whatever arrives, the
// pool stays within its 300 records, every chaser points at an earlier live record, and every
// owner and target is a slot of the unit array.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/gamestate.h"
#include "tests/support/projectile_fixture.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

namespace {
// Created by the first input and kept for later ones. Units and weapon types therefore carry over
// between inputs; LLVMFuzzerTestOneInput only calls Weapon_AllocProjectiles and zeroes the clock
// before each run.
ProjectileWorld* g_world;

// These numbers index the weaponTypes table and also travel as the weapon byte of both messages,
// so Build and the seeds must agree on them. Build defines kMeteor but arms no unit with it.
enum { kGun = 1, kShell = 2, kMissile = 3, kBomb = 4, kMeteor = 5, kInterceptor = 6 };

// Places units 1 and 21 at the x and z that Fire uses as its start and target points, (100, 100)
// and (700, 600) pixels. The slots armed at the end are the ones the seed messages name.
void Build() {
  ProjectileWorld& w = *(g_world = new ProjectileWorld(ProjectileWorldOptions{}));
  Unit* gunner = w.PlaceUnit(1, 100 * kFixturePixel, 10 * kFixturePixel, 100 * kFixturePixel);
  Unit* other = w.PlaceUnit(21, 700 * kFixturePixel, 10 * kFixturePixel, 600 * kFixturePixel);
  WeaponType* gun = w.Weapon(kGun, kWeaponLineOfSight);
  gun->weaponVelocity = 12 * kFixturePixel;
  gun->range = 800;
  gun->burst = 3;
  gun->burstRate = 2;
  gun->sprayAngle = 500;
  gun->randomDecay = 6;
  WeaponType* shell = w.Weapon(kShell, kWeaponBallistic | kWeaponBurnBlow);
  shell->weaponVelocity = 9 * kFixturePixel;
  WeaponType* missile = w.Weapon(kMissile, kWeaponSelfProp | kWeaponGuidance | kWeaponCruise | kWeaponTwoPhase);
  missile->weaponVelocity = 8 * kFixturePixel;
  missile->turnRate = 700;
  missile->flightTime = 20;
  w.Weapon(kBomb, kWeaponDropped | kWeaponGroundBounce);
  w.Weapon(kMeteor, kWeaponMeteor);
  WeaponType* interceptor = w.Weapon(kInterceptor, kWeaponVLaunch | kWeaponSelfProp | kWeaponInterceptor);
  interceptor->weaponVelocity = 15 * kFixturePixel;
  interceptor->weaponAcceleration = kFixturePixel;
  interceptor->areaOfEffect = 30;
  w.Arm(gunner, 0, gun);
  w.Arm(gunner, 1, shell);
  w.Arm(gunner, 2, interceptor);
  w.Arm(other, 0, missile);
  w.Arm(other, 1, w.state->weaponTypes + kBomb);
}

void Check() {
  const GameState& gs = *g_gameState;
  const ProjectilePool& pool = gs.projectiles;
  if (pool.count < 0 || pool.count > kProjectilePoolSize) std::abort();
  for (int i = 0; i < pool.count; ++i) {
    const Projectile& p = pool.records[i];
    if (p.weapon < gs.weaponTypes || p.weapon >= gs.weaponTypes + kWeaponSlotCount) std::abort();
    // Record i may chase only records 0 to i - 1, so record 0 can chase nothing, and neither a
    // shot chasing itself nor a ring of chasers can pass.
    if (p.chased && (p.chased < pool.records || p.chased >= pool.records + i)) std::abort();
    for (const Unit* u : {p.ownerUnit, p.targetUnit})
      if (u && (u < gs.units || u >= gs.units + gs.unitCount)) std::abort();
  }
}

// Builds one input record: sender, length, then the message. Every index into m is thus the
// message offset plus two, so the weapon at m[27] is message byte 25. Unit numbers go low byte
// first: 21 becomes 0x15, 0x00.
std::vector<uint8_t> Fire(uint8_t sender, uint8_t weapon, uint16_t unit, uint8_t slot, uint16_t target, bool chase) {
  std::vector<uint8_t> m = {sender, kFireMessageLength, kMsgFire};
  // The list above makes only three bytes, so the zero-filled growth has to come before the copies
  // and indexed writes below.
  m.resize(2 + kFireMessageLength, 0);
  const Vec3i from = Px(100, 30, 100), to = Px(700, 20, 600), fall = {kFixturePixel, -kFixturePixel, 0};
  std::memcpy(&m[3], &from, 12);
  // A meteor carries a small vector here, one pixel along x and one down, where the other weapons
  // carry the target point.
  std::memcpy(&m[15], weapon == kMeteor ? &fall : &to, 12);
  m[27] = weapon;
  m[28] = chase ? 1 : 0;
  m[29] = 0x00;
  m[30] = 0xC0;  // heading
  m[31] = 0x00;
  m[32] = 0x10;  // pitch
  m[33] = uint8_t(target);
  m[34] = uint8_t(target >> 8);
  m[35] = uint8_t(unit);
  m[36] = uint8_t(unit >> 8);
  m[37] = slot;
  return m;
}

// Has the same two-byte prefix as Fire, but holds one point instead of two, so the weapon byte
// follows directly at m[15].
std::vector<uint8_t> Detonation(uint8_t sender, uint8_t weapon) {
  std::vector<uint8_t> m = {sender, kDetonationMessageLength, kMsgDetonation};
  m.resize(2 + kDetonationMessageLength, 0);
  const Vec3i to = Px(700, 20, 600);
  std::memcpy(&m[3], &to, 12);
  m[15] = weapon;
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_world) Build();
  g_world->Enter();
  Weapon_AllocProjectiles();
  g_gameState->clock.gameTime = 0;
  size_t at = 0;
  while (at + 2 <= size) {
    // Sender bytes 0 and 1 become ids 100 and 101; the largest byte, 255, becomes 355.
    const int32_t from = 100 + data[at];
    const size_t length = data[at + 1];
    at += 2;
    // The loop condition keeps at within size, so the subtraction cannot wrap. A length of 9 with
    // 5 bytes left ends the run, after the earlier records have taken effect.
    if (length > size - at) break;
    const uint8_t* m = data + at;
    // Length is tested first because an empty record at the end of the input leaves m one past the
    // last byte. Empty and unknown messages still cost a tick below.
    if (length && m[0] == kMsgFire) Weapon_ReceiveFireMessage(from, m, int(length));
    if (length && m[0] == kMsgDetonation) Weapon_ReceiveImpactMessage(from, m, int(length));
    at += length;
    ++g_gameState->clock.gameTime;
    Weapon_UpdateProjectiles();
    Check();
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::vector<uint8_t> run;
  // The interceptor is the one shot with the chase byte set. It comes fourth because a chaser may
  // only point at an earlier record.
  for (const auto& m : {Fire(0, kGun, 1, 0, 21, false), Fire(1, kMissile, 21, 0, 1, false), Fire(0, kShell, 1, 1, 0, false),
                        Fire(0, kInterceptor, 1, 2, 1, true), Fire(1, kBomb, 21, 1, 0, false), Fire(0, kMeteor, 0, 0, 0, false),
                        Detonation(0, kMissile), Detonation(1, kGun)})
    run.insert(run.end(), m.begin(), m.end());
  seeds->push_back(run);
  seeds->push_back(Fire(1, kMissile, 21, 0, 0, false));
  return seeds->size();
}
