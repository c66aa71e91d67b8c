#include "world/weapons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/world_digest.h"
#include "world/ballistics.h"
#include "world/impact.h"
#include "world/model.h"
#include "world/projectiles.h"
#include "world/unitdeath.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/weapontypes.h"

namespace {

constexpr int32_t U = 65536;
enum { kGunner = 1, kSlowGunner = 2, kTarget = 3 };

// Statics: 0-1 the last aim's arguments, 2 the aims started, 3 "SetMaxReloadTime"'s argument.
// Every aim function answers 1 at once (the slow one after a second).
std::string GunnerScript(bool slow) {
  std::string aim = "  PushLocal 0\n  PopStatic 0\n  PushLocal 1\n  PopStatic 1\n"
                    "  PushStatic 2\n  Push 1\n  Add\n  PopStatic 2\n";
  if (slow) aim += "  Push 1000\n  Sleep\n";
  aim += "  Push 1\n  Return\n";
  return ".statics 4\nfunc AimPrimary\n" + aim + "func AimSecondary\n" + aim + "func AimTertiary\n" + aim +
         "func SetMaxReloadTime\n  PushLocal 0\n  PopStatic 3\n  Return\n";
}

class Weapons : public testing::Test {
 protected:
  Weapons() : world({"GUNNER", "SLOW", "TARGET"}) {
    world.SetScript(kGunner, GunnerScript(false));
    world.SetScript(kSlowGunner, GunnerScript(true));
    for (int t : {kGunner, kSlowGunner, kTarget}) world.Type(t).maxdamage = 500;
    gun = &world.Weapon(1);
    gun->flags = kWeaponTurret | kWeaponLineOfSight;
    gun->range = 1000;
    gun->reloadTime = 90;
    gun->weaponVelocity = 20 * U;
    Weapon_ChooseFireRoutine(gun);
    for (int t : {kGunner, kSlowGunner}) world.Type(t).weapons[0] = gun;
    g_gameState->players[0].energy = 1000;
    g_gameState->players[0].metal = 1000;
    Net_OutboxClear();
  }
  ~Weapons() override { g_gameState->networkFlags = 0; }
  static void Net_OutboxClear() { Net_Outbox().clear(); }
  // One tick of the unit: its script threads, then its weapons.
  static void Tick(Unit* u) {
    u->script->RunAll(1);
    Weapon_UpdateUnit(u);
  }
  static int Shots() { return g_gameState->projectiles.count; }
  // The ticks (from 1) at which the unit fired, over n ticks.
  static std::vector<int> FiringTicks(Unit* u, int n) {
    std::vector<int> ticks;
    for (int t = 1; t <= n; ++t) {
      const int before = Shots();
      Tick(u);
      if (Shots() > before) ticks.push_back(t);
    }
    return ticks;
  }
  Unit* GunnerAimingAt(int type, int32_t dx, int32_t dz) {
    Unit* g = world.Place(0, type, 300, 500);
    target = world.Place(1, kTarget, 300 + dx, 500 + dz);
    Unit_SetWeaponTargetUnit(g, target, 0);
    return g;
  }

  FixtureCombatWorld world;
  WeaponType* gun;
  Unit* target = nullptr;
};

TEST_F(Weapons, SlotSetUpTakesTheTypesWeaponsAndTellsTheScriptTheLongestReload) {
  WeaponType& second = world.Weapon(2);
  second.reloadTime = 45;
  world.Type(kGunner).weapons[2] = &second;
  Unit* g = world.Place(0, kGunner, 300, 500);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((g->weapons[i].flags >> kSlotIndexShift) & 3, i);
    EXPECT_TRUE(g->weapons[i].flags & kSlotAutoTarget);
    EXPECT_EQ(g->weapons[i].reloadCountdown, 0);
    EXPECT_EQ(g->weapons[i].stockpileCount, 0);
  }
  EXPECT_EQ(g->weapons[0].weaponType, gun);
  EXPECT_EQ(g->weapons[1].weaponType, &world.Weapon(0));
  EXPECT_TRUE(g->weapons[0].flags & kSlotHasWeapon);
  EXPECT_FALSE(g->weapons[1].flags & kSlotHasWeapon);
  EXPECT_TRUE(g->weapons[2].flags & kSlotHasWeapon);
  g->script->RunAll(1);
  EXPECT_EQ(g->script->Statics()[3], 3000);  // 90 ticks x 1000 / 30
}

TEST_F(Weapons, TheAimHeightIsAQuarterMoreThanTheBarrelFromTheAimFromPointToTheFirePoint) {
  // The turret sits 5 pixels up on the base; its flare 8 pixels along the model's z. The world
  // axes negate z, and the slots are set up while the new unit faces its creation heading of a
  // half turn (the type's build angle comes with the motion record, after the weapons), which
  // turns it back: fire point z - aim-from z = 8 pixels, x 1.25 = 10.
  K3dPieceDesc base, turret, flare;
  base.name = "base";
  turret.name = "turret";
  turret.y = 5 * U;
  flare.name = "flare";
  flare.z = 8 * U;
  turret.children = {flare};
  base.children = {turret};
  const std::vector<uint8_t> k3d = BuildK3dFile({base});
  ModelPtr model(Model_Parse(k3d.data(), k3d.size()));
  ASSERT_NE(model, nullptr);
  Model* models[4] = {nullptr, model.get(), nullptr, nullptr};
  g_gameState->unitTypes.models = models;
  world.SetScript(kGunner, ".piece base turret flare\n"
                           "func QueryPrimary\n  Push 2\n  PopLocal 0\n  Return\n"
                           "func AimFromPrimary\n  Push 1\n  PopLocal 0\n  Return\n");
  Unit* g = world.Place(0, kGunner, 300, 500);
  EXPECT_EQ(g->weapons[0].aimHeight, 10 * U);
  EXPECT_EQ(g->weapons[1].aimHeight, 0);  // no query functions: both points are the base
  g_gameState->unitTypes.models = nullptr;
  Unit_Kill(g, kDamageSilent);
}

TEST_F(Weapons, ATurretAimsThroughItsScriptThenFiresAndReloadsNinetyTicks) {
  Unit* g = GunnerAimingAt(kGunner, 0, -300);  // straight ahead (heading 0 faces -z)
  // Tick 1 starts the aim; its script answers in tick 2, which fires; tick 3 aims again, and
  // the reload of 90 ends in tick 92.
  EXPECT_EQ(FiringTicks(g, 100), (std::vector<int>{2, 92}));
  EXPECT_EQ(g->script->Statics()[0], 0);  // the relative heading
  EXPECT_EQ(g->script->Statics()[1], 0);  // a level shot
  EXPECT_TRUE(g->eventBits & kEventWeaponFired);
  const Projectile& p = g_gameState->projectiles.records[0];
  EXPECT_EQ(p.ownerUnit, g);
  EXPECT_EQ(p.targetUnit, target);
  EXPECT_EQ(p.weapon, gun);
}

TEST_F(Weapons, ABallisticTurretAimsAtTheSolversElevationAndCannotFireWithoutOne) {
  gun->flags = kWeaponTurret | kWeaponBallistic;
  gun->minBarrelAngle = -0.2f;
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  const uint16_t pitch = Weapon_SolveBallistic(0, 0, 300 * int64_t(U), gun->weaponVelocity, gun->minBarrelAngle);
  ASSERT_NE(pitch, kBallisticNoSolution);
  ASSERT_GT(pitch, 0);
  EXPECT_EQ(FiringTicks(g, 2), (std::vector<int>{2}));
  EXPECT_EQ(g->script->Statics()[1], pitch);
  gun->weaponVelocity = 1 << 10;  // far too slow to reach 300 pixels: no aim, no shot
  Unit_SetWeaponTargetUnit(g, target, 0);
  EXPECT_TRUE(FiringTicks(g, 40).empty());
  EXPECT_FALSE(g->weapons[0].flags & kSlotAiming);
}

TEST_F(Weapons, ATurretWhoseAimHasNotFinishedDoesNotFire) {
  Unit* g = GunnerAimingAt(kSlowGunner, 0, -300);
  // The aim sleeps a second (30 ticks): started in tick 1, it answers in tick 32.
  EXPECT_EQ(FiringTicks(g, 40), (std::vector<int>{32}));
}

struct ReloadCase {
  const char* name;
  int health;
  int kills;
  int reload;
};

class Reload : public Weapons, public testing::WithParamInterface<ReloadCase> {};

TEST_P(Reload, VeteransReloadFasterAndDamagedUnitsSlower) {
  const ReloadCase& c = GetParam();
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  g->health = int16_t(c.health);
  g->kills = uint16_t(c.kills);
  Tick(g);
  Tick(g);
  ASSERT_EQ(Shots(), 1);
  EXPECT_EQ(g->weapons[0].reloadCountdown, c.reload);
}

INSTANTIATE_TEST_SUITE_P(Table, Reload,
                         testing::Values(ReloadCase{"FullHealth", 500, 0, 90},
                                         // (120 - 10) x 90 / 100
                                         ReloadCase{"HalfHealth", 250, 0, 99},
                                         // 100 x (70 x 90 / 100) / 100
                                         ReloadCase{"TwentyFiveKills", 500, 25, 63},
                                         ReloadCase{"FortyKillsAsTwentyFive", 500, 40, 63},
                                         // (120 - 0) x (94 x 90 / 100 = 84) / 100 = 100
                                         ReloadCase{"NoHealthFiveKills", 0, 5, 100}),
                         [](const testing::TestParamInfo<ReloadCase>& i) { return std::string(i.param.name); });

TEST_F(Weapons, AShotCostsItsEnergyAndMetalAndAPoorOwnerDoesNotFire) {
  gun->energyPerShot = 50;
  gun->metalPerShot = 5;
  Player& owner = g_gameState->players[0];
  owner.energy = 40;
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  EXPECT_TRUE(FiringTicks(g, 5).empty());
  EXPECT_EQ(owner.energy, 40);
  EXPECT_EQ(g->eventBits & kEventWeaponBits, 0);
  owner.energy = 120;
  EXPECT_EQ(FiringTicks(g, 5).size(), 1u);
  EXPECT_EQ(owner.energy, 70);
  EXPECT_EQ(owner.metal, 995);
}

TEST_F(Weapons, ATargetOutOfRangeRaisesTheUnreachableBit) {
  gun->range = 200;
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  EXPECT_TRUE(FiringTicks(g, 5).empty());
  EXPECT_TRUE(g->eventBits & kEventTargetUnreachable);
}

TEST_F(Weapons, ATurretNeitherBallisticNorLineOfSightNeverAims) {
  gun->flags = kWeaponTurret;
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  EXPECT_TRUE(FiringTicks(g, 5).empty());
  EXPECT_FALSE(g->weapons[0].flags & kSlotAiming);
  EXPECT_EQ(g->script->Statics()[2], 0);
}

TEST_F(Weapons, ACommandFireWeaponRaisesItsOwnBit) {
  gun->flags |= kWeaponCommandFire;
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  EXPECT_EQ(FiringTicks(g, 2).size(), 1u);
  EXPECT_EQ(g->eventBits & (kEventWeaponFired | kEventCommandFired), kEventCommandFired);
}

TEST_F(Weapons, WithoutATargetTheSlotStopsAiming) {
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  Tick(g);
  EXPECT_TRUE(g->weapons[0].flags & kSlotAiming);
  Unit_ResetWeaponTarget(g, 0);
  Tick(g);
  EXPECT_FALSE(g->weapons[0].flags & kSlotAiming);
  EXPECT_EQ(Shots(), 0);
}

TEST_F(Weapons, ATurretThatTurnedAwayAimsAgainInsteadOfFiring) {
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  Tick(g);
  g->script->RunAll(1);
  g->angles[1] = 1000;  // the hull turned after the aim
  Weapon_UpdateUnit(g);
  EXPECT_EQ(Shots(), 0);
  EXPECT_FALSE(g->weapons[0].flags & kSlotAiming);
}

TEST_F(Weapons, AStockpileWeaponSpendsItsStockInsteadOfReloadingOrPaying) {
  gun->flags |= kWeaponStockpile;
  gun->energyPerShot = 5000;  // more than the owner has: a stockpile does not pay per shot
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  EXPECT_TRUE(FiringTicks(g, 3).empty());  // an empty stockpile
  g->weapons[0].stockpileCount = 2;
  EXPECT_EQ(FiringTicks(g, 6).size(), 2u);
  EXPECT_EQ(g->weapons[0].stockpileCount, 0);
  EXPECT_EQ(g->weapons[0].reloadCountdown, 0);
  EXPECT_EQ(g_gameState->players[0].energy, 1000);
}

TEST_F(Weapons, InANetworkGameAShotSendsTheFireMessageFromTheOwner) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  Unit* g = GunnerAimingAt(kGunner, 0, -300);
  Net_OutboxClear();
  FiringTicks(g, 2);
  std::vector<NetMessage> fired;
  for (const NetMessage& sent : Net_Outbox())
    if (sent.bytes[0] == kMsgFire) fired.push_back(sent);
  ASSERT_EQ(fired.size(), 1u);
  const NetMessage& m = fired[0];
  EXPECT_EQ(m.from, 0);
  ASSERT_EQ(m.bytes.size(), size_t(kFireMessageLength));
  EXPECT_EQ(m.bytes[0], kMsgFire);
  EXPECT_EQ(m.bytes[25], 1);  // the weapon's slot number
  EXPECT_EQ(m.bytes[31] | m.bytes[32] << 8, target->unitNumber);
  EXPECT_EQ(m.bytes[33] | m.bytes[34] << 8, g->unitNumber);
  EXPECT_EQ(m.bytes[35], 0);
}

TEST_F(Weapons, TheSpreadIsHalvedFrom24Kills) {
  gun->accuracy = 400;
  for (int kills : {23, 24}) {
    Unit* g = GunnerAimingAt(kGunner, 0, -300);
    g->kills = uint16_t(kills);
    Tick(g);
    g->script->RunAll(1);
    const uint32_t spread = kills == 24 ? 200 : 400;
    Math_SeedRandom(7);
    const int32_t dh = Math_Random(spread) - int32_t(spread / 2), dp = Math_Random(spread) - int32_t(spread / 2);
    Math_SeedRandom(7);
    Weapon_UpdateUnit(g);
    ASSERT_EQ(g->weapons[0].flags & kSlotAiming, 0) << kills;
    EXPECT_EQ(g->weapons[0].aimedHeading, uint16_t(dh)) << kills;
    EXPECT_EQ(g->weapons[0].aimedPitch, uint16_t(dp)) << kills;
    Unit_ResetWeaponTarget(g, 0);
  }
}

struct ToleranceCase {
  const char* name;
  uint16_t tolerance, pitchTolerance;
  bool moving;
  uint16_t aimedHeading, aimedPitch;
  bool within;
};

class Tolerance : public Weapons, public testing::WithParamInterface<ToleranceCase> {};

TEST_P(Tolerance, TheAimedAnglesMustLieWithinTheWeaponsTolerances) {
  const ToleranceCase& c = GetParam();
  gun->tolerance = c.tolerance;
  gun->pitchTolerance = c.pitchTolerance;
  Unit* g = world.Place(0, kGunner, 300, 500);
  if (c.moving) g->flags |= 0x4;
  g->weapons[0].aimedHeading = c.aimedHeading;
  g->weapons[0].aimedPitch = c.aimedPitch;
  EXPECT_EQ(Weapon_CheckAimTolerance(g, 0, 0, 0), c.within ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tolerance,
    testing::Values(ToleranceCase{"StandingAt150", 0, 0, false, 150, 0, true},
                    ToleranceCase{"StandingPast150", 0, 0, false, 151, 0, false},
                    ToleranceCase{"StandingPitchPast150", 0, 0, false, 0, uint16_t(-151), false},
                    ToleranceCase{"MovingAt2000", 0, 0, true, uint16_t(-2000), 2000, true},
                    ToleranceCase{"MovingPast2000", 0, 0, true, 2001, 0, false},
                    ToleranceCase{"ZeroToleranceIgnoresThePitchTolerance", 0, 5000, false, 0, 151, false},
                    ToleranceCase{"PitchUsesTheToleranceWithoutItsOwn", 300, 0, false, 300, 300, true},
                    ToleranceCase{"PitchTolerance", 300, 100, false, 300, 101, false},
                    ToleranceCase{"AcrossTheWrap", 300, 0, false, uint16_t(65536 - 300), 0, true}),
    [](const testing::TestParamInfo<ToleranceCase>& i) { return std::string(i.param.name); });

TEST_F(Weapons, ADirectWeaponFiresOnlyAlongTheUnitsHeading) {
  gun->flags = kWeaponLineOfSight;
  gun->tolerance = 300;
  Weapon_ChooseFireRoutine(gun);
  ASSERT_EQ(gun->fireRoutine, WeaponFireRoutine::Direct);
  Unit* g = GunnerAimingAt(kGunner, 300, 0);  // a quarter turn to the side
  EXPECT_TRUE(FiringTicks(g, 3).empty());
  Unit_SetWeaponTargetUnit(g, world.Place(1, kTarget, 300, 200), 0);  // ahead
  EXPECT_EQ(FiringTicks(g, 1), (std::vector<int>{1}));
  EXPECT_EQ(g->script->Statics()[2], 0);  // no aim script
}

TEST_F(Weapons, AVerticalLauncherAimsWithZeroesThenLaunches) {
  gun->flags = kWeaponVLaunch;
  Weapon_ChooseFireRoutine(gun);
  Unit* g = GunnerAimingAt(kGunner, 200, -200);
  EXPECT_EQ(FiringTicks(g, 2), (std::vector<int>{2}));
  EXPECT_EQ(g->script->Statics()[0], 0);
  EXPECT_EQ(g->script->Statics()[1], 0);
  // The absolute direction from the fire point (the unit's position: no model) to the target:
  // dx = -200, dz = 200 gives atan2(-200, 200), minus an eighth of a turn.
  EXPECT_EQ(g->weapons[0].aimedHeading, uint16_t(-8192));
}

TEST_F(Weapons, ADroppedWeaponFallsWhenInRange) {
  gun->flags = kWeaponDropped;
  Weapon_ChooseFireRoutine(gun);
  Unit* g = GunnerAimingAt(kGunner, 0, -100);
  EXPECT_EQ(FiringTicks(g, 1), (std::vector<int>{1}));
}

TEST_F(Weapons, AnInterceptorFindsTheFirstUnchasedEnemyMissileInItsCoverage) {
  WeaponType& shield = world.Weapon(4);
  shield.flags = kWeaponVLaunch | kWeaponInterceptor | kWeaponStockpile;
  shield.coverage = 500;
  world.Type(kGunner).weapons[1] = &shield;
  WeaponType& missile = world.Weapon(6);
  missile.flags = kWeaponTargetable;
  Unit* g = world.Place(0, kGunner, 300, 500);
  auto launch = [&](WeaponType* w, uint8_t owner, int32_t tx, int32_t tz) {
    Projectile* p = Projectile_Alloc();
    p->weapon = w;
    p->ownerPlayer = owner;
    p->targetPoint = {tx * U, 0, tz * U};
    return p;
  };
  launch(&missile, 1, 300, 500);
  EXPECT_EQ(Weapon_FindInterceptTarget(g, 1), nullptr);  // an empty stockpile
  g->weapons[1].stockpileCount = 1;
  Projectile_Alloc()->chased = &g_gameState->projectiles.records[0];  // already chased
  launch(&missile, 0, 300, 500);            // our own
  launch(gun, 1, 300, 500);                 // not targetable
  launch(&missile, 1, 801, 500);            // 501 pixels off in x
  launch(&missile, 1, 300, 1001);           // 501 pixels off in z
  Projectile* expected = launch(&missile, 2, 800, 0);  // 500 off each way
  EXPECT_EQ(Weapon_FindInterceptTarget(g, 1), expected);
}

TEST_F(Weapons, TheVectorDifferenceIsTakenPerAxisWithWrapAround) {
  const Vec3i a = {5, INT32_MIN, -3}, b = {7, 1, -3};
  int32_t dx, dy, dz;
  Weapon_VectorDifference(&a, &b, &dx, &dy, &dz);
  EXPECT_EQ(dx, -2);
  EXPECT_EQ(dy, INT32_MAX);
  EXPECT_EQ(dz, 0);
}

}  // namespace

namespace {

// Two armed tanks 300 pixels apart on flat ground, each with a line-of-sight turret of damage 50
// and reload 30 aimed at the other, of maximum damage 500. The projectiles' flight is played by
// the test: a shot lands 300 / 20 = 15 ticks after it was fired.
struct DuelWorld {
  DuelWorld() : world({"GUNNER"}) {
    world.SetScript(kGunner, GunnerScript(false));
    world.Type(kGunner).maxdamage = 500;
    WeaponType* gun = &world.Weapon(1);
    gun->flags = kWeaponTurret | kWeaponLineOfSight;
    gun->range = 1000;
    gun->weaponVelocity = 20 * U;
    gun->defaultDamage = 50;
    gun->reloadTime = 30;
    Weapon_ChooseFireRoutine(gun);
    world.Type(kGunner).weapons[0] = gun;
    a = world.Place(0, kGunner, 300, 500);
    b = world.Place(1, kGunner, 300, 200);
    Unit_SetWeaponTargetUnit(a, b, 0);
    Unit_SetWeaponTargetUnit(b, a, 0);
    g_gameState->clock.gameTime = 0;
  }
  // One tick: scripts then weapons of both, then every shot 15 ticks old lands on its target.
  void Tick() {
    ++g_gameState->clock.gameTime;
    for (Unit* u : {a, b}) {
      if (u->flags & kUnitFlagDying) continue;
      u->script->RunAll(1);
      Weapon_UpdateUnit(u);
    }
    ProjectilePool& pool = g_gameState->projectiles;
    for (int i = 0; i < pool.count; ++i) {
      Projectile& p = pool.records[i];
      if (!(p.flags & kProjectileFinished) && g_gameState->clock.gameTime - p.fireTime == 15) {
        p.position = p.targetUnit->position;
        Projectile_Impact(&p, p.targetUnit);
        hits.push_back(g_gameState->clock.gameTime);
      }
    }
  }
  FixtureCombatWorld world;
  Unit* a;
  Unit* b;
  std::vector<int32_t> hits;
};

TEST(Duel, TheTenthHitOfEachTankBringsTheOtherToZeroOnTheTickComputedByHand) {
  DuelWorld duel;
  Unit* a = duel.a;
  Unit* b = duel.b;
  // Tick 1 starts the aims, tick 2 fires (the scripts answered). Each shot sets the reload to
  // (120 - health x 20 / 500) x 30 / 100 from the health at that tick, and the next aim is ready
  // long before it ends; each hit (15 ticks after its shot) takes 50:
  //   shot  2 at 500: 100 x 30 / 100 = 30     shot  32 at 450: 102 x 30 / 100 = 30
  //   shot 62 at 400: 104 -> 31               shot  93 at 350: 106 -> 31
  //   shot 124 at 300: 108 -> 32              shot 156 at 250: 110 -> 33
  //   shot 189 at 200: 112 -> 33              shot 222 at 150: 114 -> 34
  //   shot 256 at 100: 116 -> 34              shot 290 at 50 lands at 305: health 0
  const std::vector<int32_t> shots = {2, 32, 62, 93, 124, 156, 189, 222, 256, 290};
  for (int t = 1; t <= 320; ++t) {
    duel.Tick();
    if (t == 304) {
      EXPECT_EQ(a->health, 50);
      EXPECT_EQ(b->health, 50);
    }
  }
  std::vector<int32_t> expected;
  for (int32_t s : shots) expected.insert(expected.end(), {s + 15, s + 15});
  EXPECT_EQ(duel.hits, expected);
  for (Unit* u : {a, b}) {
    EXPECT_EQ(u->health, 0);
    EXPECT_TRUE(u->flags & kUnitFlagDying);
    EXPECT_EQ(u->damageKind, kDamageWeapon);
  }
  EXPECT_EQ(a->lastAttacker, b);
  EXPECT_EQ(b->lastAttacker, a);
  EXPECT_TRUE(a->eventBits & kEventHitEnemy);
}

}  // namespace

namespace {

TEST(Duel, TwoRunsGiveTheSameDigestEvery30Ticks) {
  auto run = [] {
    DuelWorld duel;
    std::vector<uint64_t> digests;
    for (int t = 1; t <= 320; ++t) {
      duel.Tick();
      if (t % 30 == 0) digests.push_back(World_Digest(*g_gameState));
    }
    EXPECT_EQ(duel.hits.size(), 20u);
    return digests;
  };
  const std::vector<uint64_t> first = run();
  EXPECT_EQ(first, run());
  EXPECT_NE(first.front(), first.back());
}

}  // namespace
