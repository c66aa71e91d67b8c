/*
 * Checks what happens when shots land and units blow up: damage to units, camera shake, events for
 * the shooter and chains of detonating projectiles. A test fills in weapon and unit type fields,
 * places units, builds a projectile and then calls one level of the impact code, from the damage
 * to a single unit up to a whole impact. Results are read back from unit health, projectile flags,
 * the explosion list and the outgoing messages. Much of that state is global, so the fixture
 * clears the lists before each test and resets the network and settings flags after it.
 */
#include "world/impact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "tests/support/particle_probe.h"
#include "net/messages.h"
#include "tests/support/combat_fixture.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/weapontypes.h"

namespace {

// One pixel in 16.16 fixed point, the scale of positions and unit boxes.
constexpr int32_t U = 65536;
enum { kTank = 1, kBig = 2 };

class Impact : public testing::Test {
 protected:
  Impact() : world({"TANK", "BIG"}) {
    for (int t : {kTank, kBig}) world.Type(t).maxdamage = 30000;
    world.Type(kTank).footprintx = world.Type(kTank).footprintz = 1;
    // The explosion list and the outbox outlive a test, and later tests compare their exact sizes.
    ClearExplosions();
    Net_Outbox().clear();
  }
  // A cheat or no-shake flag left set here would change the results of the next test.
  ~Impact() override {
    g_gameState->networkFlags = 0;
    g_gameState->settings.flags = 0;
  }
  // A projectile of the weapon at (x, 10, z) pixels.
  static Projectile At(WeaponType* w, int32_t x, int32_t z, Unit* owner, uint8_t ownerPlayer) {
    Projectile p = {};
    p.weapon = w;
    p.position = {x * U, kFixtureGroundHeight * U, z * U};
    p.ownerUnit = owner;
    p.ownerPlayer = ownerPlayer;
    return p;
  }
  // Holds only for units placed with the full 30000 health that the constructor gives both types,
  // so a test must not change maxdamage.
  static int32_t Lost(const Unit* u) { return 30000 - u->health; }

  FixtureCombatWorld world;
};

struct ShotCase {
  const char* name;
  int ownerKills;  // -1 no owner unit
  int16_t base;
  uint16_t cheats;
  int32_t dealt;
};

class DamageOfAShot : public Impact, public testing::WithParamInterface<ShotCase> {};

TEST_P(DamageOfAShot, VeteranShootersAndTheCheatsChangeIt) {
  const ShotCase& c = GetParam();
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = c.base;
  Unit* shooter = world.Place(0, kTank, 100, 100);
  Unit* victim = world.Place(1, kTank, 200, 100);
  if (c.ownerKills >= 0) shooter->kills = uint16_t(c.ownerKills);
  g_gameState->settings.flags = c.cheats;
  Projectile p = At(&w, 200, 100, c.ownerKills >= 0 ? shooter : nullptr, 0);
  // The returned damage and the health actually lost are checked separately, since either could go
  // wrong alone.
  EXPECT_EQ(Weapon_DamageUnit(&p, victim, 1.0f), c.dealt);
  EXPECT_EQ(Lost(victim), c.dealt);
}

// Kills add percent up to a limit of 30: 12 kills turn 100 into 112, while 40 kills give 130, not
// 140. Halving 75 gives 37.5, which is cut to 37.
INSTANTIATE_TEST_SUITE_P(
    Table, DamageOfAShot,
    testing::Values(ShotCase{"NoOwner", -1, 100, 0, 100}, ShotCase{"OwnerWithoutKills", 0, 100, 0, 100},
                    ShotCase{"TwelveKillsAddTwelve", 12, 100, 0, 112},  // v = 2
                    ShotCase{"FortyKillsStopAt130", 40, 100, 0, 130},
                    ShotCase{"DoubleShot", -1, 100, kSettingsDoubleShot, 200},
                    ShotCase{"BothCheatsCancel", -1, 100, kSettingsDoubleShot | kSettingsHalfShot, 100},
                    ShotCase{"HalfShotRoundsDown", -1, 75, kSettingsHalfShot, 37}),
    [](const testing::TestParamInfo<ShotCase>& i) { return std::string(i.param.name); });

TEST_F(Impact, TheDamageTableEntryForTheVictimsNameBeatsTheDefault) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 10;
  WeaponDamage entry = {const_cast<char*>("TANK"), 77};
  WeaponDamageTable table = {1, &entry};
  w.damageTable = &table;
  Unit* victim = world.Place(1, kTank, 200, 100);
  Projectile p = At(&w, 200, 100, nullptr, kNoPlayer);
  EXPECT_EQ(Weapon_DamageUnit(&p, victim, 1.0f), 77);
  // The table and its entry are locals, so the weapon must let go of them before they go out of
  // scope.
  w.damageTable = nullptr;
}

TEST_F(Impact, TheAreaFallsFromTheCentreToTheEdgeEffectivenessAtTheRim) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 1600;
  w.areaOfEffect = 64;  // r = 32
  w.edgeEffectiveness = 0.25f;
  Unit* touching = world.Place(1, kTank, 200, 200);
  Unit* near = world.Place(1, kTank, 216, 200);
  // At exactly the radius the curve would still give 0.25 of 1600, which is 400. The expected 0
  // pins down that the rim itself is outside.
  Unit* rim = world.Place(1, kTank, 200, 232);
  Unit* past = world.Place(1, kTank, 168, 168);
  Projectile p = At(&w, 200, 200, nullptr, kNoPlayer);
  Weapon_AreaDamage(&p, &p.position);
  EXPECT_EQ(Lost(touching), 1600);
  // 16 pixels away: 0.25 + 0.75 x (16 / 32 - 1)^2 = 0.4375 of 1600.
  EXPECT_EQ(Lost(near), 700);
  EXPECT_EQ(Lost(rim), 0);   // 32 pixels: outside
  EXPECT_EQ(Lost(past), 0);  // about 45 pixels
}

TEST_F(Impact, TheDistanceIsMeasuredToTheUnitsBox) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 1600;
  w.areaOfEffect = 64;
  w.edgeEffectiveness = 0.25f;
  world.Type(kBig).box = UnitTypeBox{-10 * U, 0, -10 * U, 10 * U, 20 * U, 10 * U, 20 * U, 20 * U, 20 * U, 0};
  // Measured to the centre, 26 pixels away, the loss would be about 442. The expected 700 is the
  // value for 16 pixels, the gap to the box.
  Unit* big = world.Place(1, kBig, 226, 200);  // its box starts 16 pixels from the point
  Projectile p = At(&w, 200, 200, nullptr, kNoPlayer);
  Weapon_AreaDamage(&p, &p.position);
  EXPECT_EQ(Lost(big), 700);
}

TEST_F(Impact, ADirectHitDamagesOnlyTheUnitHitUnlessTheAreaIsLargerThan16) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 100;
  w.edgeEffectiveness = 1.0f;
  // The neighbour stands in the cell before, 12 pixels off; its box reaches 4 pixels from the point.
  world.Type(kTank).box = UnitTypeBox{-8 * U, 0, -8 * U, 8 * U, 10 * U, 8 * U, 16 * U, 10 * U, 16 * U, 0};
  // An area of 16 has a radius of 8, which would reach the neighbour 4 pixels away, so its zero
  // loss comes from the size limit and not from distance. The unit hit loses 100 in both rounds,
  // so direct and area damage do not add up.
  for (int16_t area : {16, 17}) {
    // Each round plays 40 pixels further on, which keeps the units of the first round out of the
    // second blast.
    Unit* hit = world.Place(1, kTank, 200 + area * 40, 200);
    Unit* beside = world.Place(1, kTank, 200 + area * 40 - 12, 200);
    w.areaOfEffect = area;
    Projectile p = At(&w, 200 + area * 40, 200, nullptr, kNoPlayer);
    Projectile_Impact(&p, hit);
    EXPECT_EQ(Lost(hit), 100) << area;
    EXPECT_EQ(Lost(beside), area == 16 ? 0 : 100) << area;
  }
}

TEST_F(Impact, AnExplosionShakesTheViewByItsWeaponsMagnitudeUnlessShakingIsOff) {
  WeaponType& w = world.Weapon(1);
  w.shakeMagnitude = 6;
  w.shakeDuration = 30;
  CameraState& camera = g_gameState->camera;
  camera = CameraState{};
  Projectile p = At(&w, 200, 200, nullptr, 0);
  Projectile_Impact(&p, nullptr);
  EXPECT_TRUE(camera.shakeFlags & kCameraShaking);
  EXPECT_EQ(camera.shakeAmplitudeX, 6);
  EXPECT_EQ(camera.shakeAmplitudeY, 6);
  EXPECT_EQ(camera.shakeDuration, 15);  // averaged with the none before
  camera = CameraState{};
  g_gameState->settings.flags = kSettingsNoShake;
  Projectile q = At(&w, 200, 200, nullptr, 0);
  Projectile_Impact(&q, nullptr);
  EXPECT_FALSE(camera.shakeFlags & kCameraShaking);
  // The fixture does not reset the camera, so the test does it itself.
  camera = CameraState{};
}

TEST_F(Impact, AProjectileOfARemotePlayerExplodesButDealsNoDamageHere) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 100;
  w.areaOfEffect = 64;
  Unit* victim = world.Place(1, kTank, 200, 200);
  // Player 2 counts as remote here. The impact still runs to its end, with an explosion and the
  // finished flag, and only the damage is left out.
  Projectile p = At(&w, 200, 200, nullptr, 2);
  Projectile_Impact(&p, victim);
  EXPECT_EQ(Lost(victim), 0);
  EXPECT_EQ(Explosions().size(), 1u);
  EXPECT_TRUE(p.flags & kProjectileFinished);
}

TEST_F(Impact, TheShooterHearsWhetherItHitMostlyEnemiesOrFriends) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 100;
  w.areaOfEffect = 8;
  Unit* shooter = world.Place(0, kTank, 100, 100);
  Unit* friendUnit = world.Place(0, kTank, 300, 100);
  Unit* enemy = world.Place(1, kTank, 500, 100);
  Projectile p = At(&w, 500, 100, shooter, 0);
  Projectile_Impact(&p, enemy);
  EXPECT_EQ(shooter->eventBits & (kEventHitEnemy | kEventHitFriendly), kEventHitEnemy);
  // The bits stay set until cleared, so the enemy hit would otherwise show up in the second check.
  shooter->eventBits = 0;
  Projectile q = At(&w, 300, 100, shooter, 0);
  Projectile_Impact(&q, friendUnit);
  EXPECT_EQ(shooter->eventBits & (kEventHitEnemy | kEventHitFriendly), kEventHitFriendly);
}

TEST_F(Impact, ALargeUnitAmongManyIsHitOnceAndSoIsEveryOtherUnit) {
  WeaponType& w = world.Weapon(1);
  w.defaultDamage = 100;
  w.areaOfEffect = 256;  // r = 128 pixels, 9 cells of reach
  w.edgeEffectiveness = 1.0f;
  // 25 small units in the rows scanned before the 4 x 4 unit, which covers 16 cells.
  std::vector<Unit*> small;
  // One unit per cell, with owners alternating. The farthest, at (176, 120), is about 109 pixels
  // from the blast, inside the radius of 128.
  for (int i = 0; i < 25; ++i) small.push_back(world.Place(i % 2, kTank, 176 + (i % 5) * 16, 120 + (i / 5) * 16));
  world.Type(kBig).footprintx = world.Type(kBig).footprintz = 4;
  world.Type(kBig).box = UnitTypeBox{-32 * U, 0, -32 * U, 32 * U, 20 * U, 32 * U, 64 * U, 20 * U, 64 * U, 0};
  Unit* big = world.Place(1, kBig, 208, 224);
  int cells = 0;
  for (int i = 0; i < 64 * 64; ++i) cells += g_gameState->map.cells[i].groundOccupant == big->unitNumber;
  // If the large unit did not fill 16 cells, a single hit on it would prove nothing about repeated
  // finds.
  ASSERT_EQ(cells, 16);
  Projectile p = At(&w, 208, 224, nullptr, kNoPlayer);
  Weapon_AreaDamage(&p, &p.position);
  // With full effectiveness at the edge each hit costs exactly 100, so a unit counted twice would
  // show 200.
  EXPECT_EQ(Lost(big), 100);
  for (Unit* u : small) EXPECT_EQ(Lost(u), 100) << u->unitNumber;
}

TEST_F(Impact, ADyingUnitsExplosionDamagesItselfAndWhatStandsNear) {
  WeaponType& w = world.Weapon(3);
  w.defaultDamage = 50;
  w.areaOfEffect = 64;
  w.edgeEffectiveness = 1.0f;
  world.Type(kTank).explodeas = &w;
  world.Type(kTank).selfdestructas = &world.Weapon(0);
  Unit* dying = world.Place(0, kTank, 200, 200);
  Unit* near = world.Place(1, kTank, 210, 200);
  // Zero selects the explodeas weapon and one selects selfdestructas, as the unchanged loss after
  // the second call shows.
  Unit_Explode(dying, 0);
  EXPECT_EQ(Lost(dying), 50);
  EXPECT_EQ(Lost(near), 50);
  Unit_Explode(dying, 1);  // the empty weapon deals nothing
  EXPECT_EQ(Lost(dying), 50);
}

// Adds a network game with an interceptor weapon in slot 5 and a targetable one in slot 6. The
// base destructor clears the network flag again.
class Interceptor : public Impact {
 protected:
  Interceptor() {
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    WeaponType& shield = world.Weapon(5);
    shield.flags = kWeaponInterceptor;
    shield.areaOfEffect = 64;
    WeaponType& missile = world.Weapon(6);
    missile.flags = kWeaponTargetable;
    missile.areaOfEffect = 32;
  }
  // Projectiles come from Projectile_Alloc and not from locals, because a blast has to find the
  // others by itself. The assignment overwrites the whole projectile, so the target must be set
  // after it.
  Projectile* Launch(int weapon, int32_t x, int32_t z, uint8_t ownerPlayer, Vec3i target) {
    Projectile* p = Projectile_Alloc();
    *p = At(&world.Weapon(weapon), x, z, nullptr, ownerPlayer);
    p->targetPoint = target;
    return p;
  }
  // Builds the expected 14 bytes: the message id, x, y and z as four bytes each with the lowest
  // first, then the weapon slot. An x of -5 pixels is 0xFFFB0000 and gives 00 00 FB FF.
  static std::vector<uint8_t> Detonation(const Vec3i& t, uint8_t slot) {
    std::vector<uint8_t> m = {kMsgDetonation};
    for (int32_t v : {t.x, t.y, t.z})
      for (int b = 0; b < 4; ++b) m.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    m.push_back(slot);
    return m;
  }
};

TEST_F(Interceptor, ABlastDetonatesAnEnemyMissileInsideItAndSendsTwoDetonations) {
  // The negative and fractional coordinates show that all 32 bits of the target point are sent.
  const Vec3i missileTarget = {900 * U, 0, 40 * U}, shieldTarget = {-5 * U, 7, 3};
  Projectile* missile = Launch(6, 240, 200, 2, missileTarget);
  Projectile* farAway = Launch(6, 300, 200, 2, missileTarget);  // 100 pixels off
  Projectile* shield = Launch(5, 200, 200, 0, shieldTarget);
  Projectile_Impact(shield, nullptr);
  EXPECT_TRUE(missile->flags & kProjectileFinished);
  EXPECT_FALSE(farAway->flags & kProjectileFinished);
  EXPECT_TRUE(shield->flags & kProjectileFinished);
  ASSERT_EQ(Net_Outbox().size(), 2u);
  // The missile belongs to player 2, but its detonation goes out in the name of the interceptor's
  // player, and before the interceptor's own.
  EXPECT_EQ(Net_Outbox()[0].from, 0);
  EXPECT_EQ(Net_Outbox()[0].bytes, Detonation(missileTarget, 6));
  EXPECT_EQ(Net_Outbox()[1].bytes, Detonation(shieldTarget, 5));
}

// Neither projectile is finished by its blast and they are 10 pixels apart, so each could set off
// the other without end. Two explosions mean that a chain takes each projectile once, and four
// after the second call mean that this memory ends with the chain.
TEST_F(Interceptor, TwoInterceptorsThatDoNotFinishDetonateOnceEachInOneChain) {
  world.Weapon(5).flags |= kWeaponNoExplode;
  Projectile* a = Launch(5, 200, 200, 0, {});
  Launch(5, 210, 200, 1, {});
  Projectile_Impact(a, nullptr);
  EXPECT_EQ(Explosions().size(), 2u);
  EXPECT_EQ(Net_Outbox().size(), 2u);  // only a's blast set anything off
  Projectile_Impact(a, nullptr);       // a new chain
  EXPECT_EQ(Explosions().size(), 4u);
}

// The missile is still destroyed; without an owning player there is only no one to send the
// messages from.
TEST_F(Interceptor, ABlastWithoutAnOwnerPlayerSendsNothing) {
  Projectile* missile = Launch(6, 240, 200, 2, {});
  Projectile* shield = Launch(5, 200, 200, kNoPlayer, {});
  Projectile_Impact(shield, nullptr);
  EXPECT_TRUE(missile->flags & kProjectileFinished);
  EXPECT_TRUE(Net_Outbox().empty());
}

}  // namespace
