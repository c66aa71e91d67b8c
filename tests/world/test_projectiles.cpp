/*
 * Drives the projectile pool through launches, ticks and network messages, and checks the records
 * it leaves against numbers worked out by hand. The tests share a pattern: build a small world,
 * place and arm a unit or write a record directly, set the clock, run the update pass, then read
 * the pool by index. The code under test reaches its state through g_gameState, so the world
 * entered last is the one a launch, a tick or a received message acts on. The second half holds
 * two such worlds, hands the messages of one to the other and compares their pools.
 */
#include "world/projectiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/particles.h"
#include "orders/motion.h"
#include "tests/support/particle_probe.h"
#include "net/messages.h"
#include "session/campaign.h"
#include "tests/support/projectile_fixture.h"
#include "tests/support/script_recorder.h"
#include "tests/support/world_digest.h"
#include "world/impact.h"
#include "world/weapons.h"
#include "world/weapontypes.h"

namespace {

// One pixel in the fixed-point unit of positions and velocities. A speed of 20 * U is 20 pixels a
// tick; Px takes whole pixels and gives the same scale.
constexpr int32_t U = kFixturePixel;

// Indexes into the world's weapon type table, as in weaponTypes + kBomb. Numbering starts at 1
// because entry 0 is the empty weapon, which a fire message must not name.
enum WeaponId { kGun = 1, kShell = 2, kMissile = 3, kBomb = 4, kMeteorWeapon = 5, kInterceptor = 6, kBeam = 7 };

// One world with a few helpers. The outbox and the camera are reset around a test because both can
// carry state on: the outbox is reached through a global function, and the camera can still point
// at a record of the pool.
class Projectiles : public testing::Test {
 protected:
  Projectiles() { Net_Outbox().clear(); }
  ~Projectiles() override {
    Net_Outbox().clear();
    g_gameState->camera = {};
  }
  // Looks the pool up through g_gameState at the call, so after a test builds a second world it
  // means that world's pool. Such tests end with world.Enter(), which also gives the destructor
  // the fixture's own camera to reset.
  ProjectilePool& Pool() { return g_gameState->projectiles; }
  // Names a place in the pool, not a shot. Compaction moves later records down, so the same index
  // can mean another shot after a tick.
  Projectile& At(int i) { return Pool().records[i]; }
  // One pass at the given time. Times need not start at 0 or follow each other: a call moves a
  // shot by one step whatever the gap, while timers compare with the clock value.
  void Tick(int32_t t) {
    g_gameState->clock.gameTime = t;
    Weapon_UpdateProjectiles();
  }
  // A gun of the given speed and range.
  WeaponType* Gun(int32_t velocityPixels, int32_t range) {
    // Speed is given in pixels a tick and range in pixels, so range / speed is the flight in
    // ticks. The type is shared with the slots it is armed in; later writes through w or the
    // slot's weaponType change the next launch.
    WeaponType* w = world.Weapon(kGun, kWeaponLineOfSight);
    w->weaponVelocity = velocityPixels * U;
    w->range = range;
    return w;
  }
  // A record of the weapon at a point with a velocity, as a launch makes it.
  Projectile* Loose(WeaponType* w, Vec3i at, Vec3i velocity, int32_t endTime = 1 << 30) {
    // Goes round the launch functions, so no slot, aim or owner unit is involved and the weapon's
    // range sets no end time. Velocity and end time are written after Projectile_Init so that they
    // are the values that stand. The default end of 1 << 30 lies far beyond the ticks used here,
    // so a shot that vanishes did so for another reason. The pool must have a free record, as the
    // result is used without a check.
    Projectile* p = Projectile_Alloc();
    Projectile_Init(p, w, &at, &at, g_gameState->clock.gameTime, nullptr);
    p->velocity = velocity;
    p->endTime = endTime;
    return p;
  }
  bool Finished(const Projectile* p) { return (p->flags & kProjectileFinished) != 0; }

  ProjectileWorld world;
};

// No tick runs between the launches, so no record is freed and the pool is filled to the last
// place. The launches after that report 0 and the bare allocation gives null, and the count stays
// at the pool size: a refused launch leaves no half-made record behind.
TEST_F(Projectiles, ThePoolHoldsThreeHundredAndTheNextLaunchFails) {
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  WeaponSlot* s = world.Arm(u, 0, Gun(20, 600));
  const Vec3i from = Px(100, 30, 100), to = Px(600, 30, 100);
  for (int i = 0; i < kProjectilePoolSize; ++i) ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1) << i;
  EXPECT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 0);
  EXPECT_EQ(Projectile_LaunchVertical(s, u, &from, &to, nullptr, nullptr), 0);
  const Vec3i v = {0, -U, 0};
  EXPECT_EQ(Projectile_LaunchMeteor(world.Weapon(kMeteorWeapon, kWeaponMeteor), &from, &v, 0), 0);
  EXPECT_EQ(Projectile_Alloc(), nullptr);
  EXPECT_EQ(Pool().count, kProjectilePoolSize);
}

TEST_F(Projectiles, AUnitLaunchStartsTheFireAndRockScriptsAndTheMuzzleSmoke) {
  // FireSecondary belongs to slot 1, the slot armed below, and marks static 0. RockUnit copies its
  // two arguments into statics 1 and 2, where the test can read them after the run.
  ScriptFilePtr file = Fixture_LoadScript(R"(
.statics 3
.piece base
func FireSecondary
  Push 1
  PopStatic 0
  Return
func RockUnit
  PushLocal 0
  PopStatic 1
  PushLocal 1
  PopStatic 2
  Return
)");
  RecordingScriptMachine script(file.get());
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  u->script = &script;
  u->angles[1] = 0x1000;
  WeaponType* w = Gun(20, 600);
  w->flags |= kWeaponStartSmoke;
  WeaponSlot* s = world.Arm(u, 1, w);
  // 0x5000 - 0x1000 = 0x4000, a quarter of the 0x10000 units in a full turn. The rock is therefore
  // taken relative to the unit's heading; from the aim alone the two values would differ from 0
  // and -800.
  s->aimedHeading = 0x5000;  // a quarter turn off the unit's heading
  ParticleProbe probe;
  const Vec3i from = Px(100, 30, 100), to = Px(600, 30, 100);
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
  script.RunAll(1);
  EXPECT_EQ(script.Statics()[0], 1);
  // -800 cos 90 degrees and -800 sin 90 degrees.
  EXPECT_EQ(script.Statics()[1], 0);
  EXPECT_EQ(script.Statics()[2], -800);
  // The slow short puff: at most frame 3, 30 ticks a frame, one puff.
  ASSERT_EQ(probe.Total(), 1u);
  const std::vector<SmokePuffEmitter*> puffs = probe.Of<SmokePuffEmitter>(9);
  ASSERT_EQ(puffs.size(), 1u);
  EXPECT_EQ(puffs[0]->position.y, from.y);
  EXPECT_EQ(puffs[0]->ticksPerFrame, 30);
  EXPECT_EQ(puffs[0]->particles.size(), 1u);
  // The script machine lives in this function, while the unit stays in the fixture's world until
  // later. The pointer is dropped before the machine is destroyed.
  u->script = nullptr;
}

// The end time is launch time plus range / speed, cut to whole ticks, or plus the weapon's timer.
// The timer is used when the speed is 0, where the division has no result, and when the flag turns
// the range rule off, as in the last row: 45 ticks although 600 / 20 would give 30.
TEST_F(Projectiles, AShotEndsWhenItHasFlownItsRangeOrItsTimer) {
  const struct {
    int32_t range, velocity, timer;
    bool noAutoRange;
    int32_t ticks;
  } cases[] = {
      {600, 20 * U, 0, false, 30},  // 600 / 20
      {100, 3 * U, 0, false, 33},   // 33.3, truncated
      {600, 0, 45, false, 45},      // no speed: the timer
      {600, 20 * U, 45, true, 45},  // "noautorange": the timer
  };
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  WeaponSlot* s = world.Arm(u, 0, Gun(20, 600));
  g_gameState->clock.gameTime = 1000;
  for (const auto& c : cases) {
    // Empties the pool. The shot of the previous row is still live, as no tick ran, and without
    // this the new one would not be At(0).
    Weapon_AllocProjectiles();
    s->weaponType->range = c.range;
    s->weaponType->weaponVelocity = c.velocity;
    s->weaponType->weaponTimer = uint16_t(c.timer);
    // Assigns the whole flag word so that the flag of one row does not stay set for the next. The
    // cast gives both arms of the conditional the same type.
    s->weaponType->flags = kWeaponLineOfSight | (c.noAutoRange ? uint32_t(kWeaponNoAutoRange) : 0u);
    const Vec3i from = Px(100, 30, 100), to = Px(600, 30, 100);
    ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
    EXPECT_EQ(At(0).endTime, 1000 + c.ticks) << c.range << " " << c.velocity;
  }
}

// Follows one shot from launch to removal. Angles have 65536 units to a turn and heading 0 points
// to -z, so +x is 0xC000. The launch also blocks the unit's cloak until 600 ticks after the launch
// time, here 800.
TEST_F(Projectiles, ALineOfSightShotOfRange600AtSpeed20FliesThirtyTicks) {
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  WeaponSlot* s = world.Arm(u, 0, Gun(20, 600));
  g_gameState->clock.gameTime = 200;
  const Vec3i from = Px(100, 30, 100), to = Px(700, 30, 100);
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
  // Toward +x: heading -90 degrees, level, 20 pixels a tick.
  EXPECT_EQ(At(0).heading, 0xC000);
  EXPECT_EQ(At(0).pitch, 0);
  EXPECT_EQ(At(0).launchDistance, 600 * U);
  EXPECT_EQ(At(0).velocity.x, 20 * U);
  EXPECT_EQ(At(0).velocity.y, 0);
  EXPECT_EQ(At(0).velocity.z, 0);
  EXPECT_EQ(At(0).ownerPlayer, 0);
  EXPECT_EQ(At(0).ownerUnit, u);
  EXPECT_EQ(u->cloakBlockTime, 200 + 600);
  // Thirty passes, 200 to 229, move the shot 30 * 20 = 600 pixels, from x 100 to 700. Its end time
  // is 200 + 30 = 230, and the pass at that very tick removes it.
  for (int32_t t = 200; t < 230; ++t) Tick(t);
  ASSERT_EQ(Pool().count, 1);
  EXPECT_EQ(At(0).position.x, 700 * U);
  Tick(230);
  EXPECT_EQ(Pool().count, 0);
}

// Start and target coincide, so there is no direction to derive. Heading and pitch are both 0 and
// the shot still leaves at full speed, toward -z, and not with a zero velocity.
TEST_F(Projectiles, AShotAtItsOwnMuzzleFliesAlongHeadingZero) {
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  WeaponSlot* s = world.Arm(u, 0, Gun(20, 600));
  const Vec3i at = Px(100, 30, 100);
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &at, &at, nullptr), 1);
  EXPECT_EQ(At(0).launchDistance, 0);
  EXPECT_EQ(At(0).heading, 0);
  EXPECT_EQ(At(0).pitch, 0);
  EXPECT_EQ(At(0).velocity.x, 0);
  EXPECT_EQ(At(0).velocity.z, -20 * U);
}

// A burst launch makes a template record that stays at the muzzle and puts out a separate shot
// every burstRate ticks. The first shot comes one interval after the launch, at 506, not at 500.
// The template goes in the same pass as its last shot, so at 518 the pool holds the three shots
// and no template.
TEST_F(Projectiles, ABurstOfThreeEverySixTicksFiresAtSixTwelveAndEighteen) {
  Unit* u = world.PlaceUnit(1, 100 * U, 30 * U, 100 * U);
  WeaponType* w = Gun(20, 600);
  w->burst = 3;
  w->burstRate = 6;
  WeaponSlot* s = world.Arm(u, 0, w);
  const Vec3i from = u->position, to = Px(700, 30, 100);
  g_gameState->clock.gameTime = 500;
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
  EXPECT_EQ(At(0).burstLeft, 3);
  std::vector<int32_t> shots;
  for (int32_t t = 500; t <= 530; ++t) {
    Tick(t);
    bool templateLive = false;
    // Telling the records apart: a non-zero burstLeft marks the template, and a shot counts as new
    // on the tick equal to its fireTime, so one that flies on for 30 ticks is listed once. On that
    // first tick it still stands at the muzzle and starts to move on the next pass.
    for (int i = 0; i < Pool().count; ++i) {
      const Projectile& p = At(i);
      if (p.burstLeft) {
        templateLive = true;
        EXPECT_EQ(p.position.x, from.x) << t;  // never flies itself
      } else if (p.fireTime == t) {
        shots.push_back(t);
        // (600 + 16) / 20 pixels: 30 ticks.
        EXPECT_EQ(p.endTime, t + 30);
        EXPECT_EQ(p.position.x, from.x);
      }
    }
    EXPECT_EQ(templateLive, t < 518) << t;
  }
  EXPECT_EQ(shots, (std::vector<int32_t>{506, 512, 518}));
}

// Fixes the order in which a burst draws from the game's random generator: decay of the first
// shot, spray for the next one, decay of the second. Another order, or an extra draw in between,
// gives other numbers from the same seed.
TEST_F(Projectiles, BurstShotsSprayAndDecayByTheGameGenerator) {
  Unit* u = world.PlaceUnit(1, 100 * U, 30 * U, 100 * U);
  WeaponType* w = Gun(20, 600);
  w->burst = 2;
  w->burstRate = 4;
  w->sprayAngle = 1000;
  w->randomDecay = 10;
  w->weaponTimer = 50;
  WeaponSlot* s = world.Arm(u, 0, w);
  const Vec3i from = u->position, to = Px(700, 30, 100);
  // Draws the expected numbers first, then seeds again with the same value so that the burst
  // repeats the sequence. Halving the bound centres each draw on 0: subtract 5 from a draw of 10,
  // 500 from a draw of 1000.
  Math_SeedRandom(77);
  const int32_t decay1 = Math_Random(10) - 5, spray1 = Math_Random(1000) - 500;
  const int32_t decay2 = Math_Random(10) - 5;
  Math_SeedRandom(77);
  g_gameState->clock.gameTime = 10;
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
  const Vec3i launchVelocity = At(0).velocity;
  for (int32_t t = 10; t <= 14; ++t) Tick(t);
  // With a launch at 10 and a rate of 4 the first shot leaves at 14; record 0 is the template and
  // record 1 the shot. The weapon's timer of 50 sets its life, shifted by the decay. The spray
  // drawn with this shot turns the template, so this shot keeps the launch velocity and the next
  // one takes the turn.
  ASSERT_EQ(Pool().count, 2);
  EXPECT_EQ(At(1).endTime, 14 + 50 + decay1);
  EXPECT_EQ(At(1).velocity.x, launchVelocity.x);
  // The next shot leaves along the sprayed heading.
  const int heading = uint16_t(0xC000 + spray1);
  EXPECT_EQ(At(0).velocity.x, -Math_SinMul(heading, 20 * U));
  EXPECT_EQ(At(0).velocity.z, -Math_CosMul(heading, 20 * U));
  for (int32_t t = 15; t <= 18; ++t) Tick(t);
  ASSERT_EQ(Pool().count, 2);  // the template finished with its second shot
  // The template left the pool with this shot and the first shot moved down to index 0, so index 1
  // now means the second shot.
  EXPECT_EQ(At(1).fireTime, 18);
  EXPECT_EQ(At(1).endTime, 18 + 50 + decay2);
  EXPECT_EQ(At(1).velocity.x, -Math_SinMul(heading, 20 * U));
}

// With no speed and no timer neither rule gives a life, and the shot gets one tick: fired at 10 +
// 2 = 12, it ends at 13. The burst of one has used up its template by then, so the single record
// at tick 12 is the shot itself.
TEST_F(Projectiles, ABurstShotWithoutSpeedOrTimerExpiresTheNextTick) {
  Unit* u = world.PlaceUnit(1, 100 * U, 30 * U, 100 * U);
  WeaponType* w = Gun(0, 600);
  w->burst = 1;
  w->burstRate = 2;
  WeaponSlot* s = world.Arm(u, 0, w);
  const Vec3i from = u->position, to = Px(700, 30, 100);
  g_gameState->clock.gameTime = 10;
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
  Tick(10);
  Tick(11);
  Tick(12);
  ASSERT_EQ(Pool().count, 1);
  EXPECT_EQ(At(0).endTime, 13);
  Tick(13);
  EXPECT_EQ(Pool().count, 0);
}

// On passing below the ground at 10 a bouncing shot gets a quarter of its fall speed upward: -8
// pixels becomes +2, -1 becomes +1/4. Row one moves from 12 to 4 first. Exactly on the ground does
// not count, so 11 - 1 = 10 keeps its fall. Without the flag the same fall ends the shot.
TEST_F(Projectiles, AGroundBounceTurnsAFallIntoAQuarterRise) {
  const struct {
    uint32_t flags;
    int32_t y;          // pixels, over ground 10
    int32_t velocityY;  // when it reaches the ground
    bool detonates;
    int32_t afterY;
  } cases[] = {
      {kWeaponLineOfSight | kWeaponGroundBounce, 12, -8 * U, false, 2 * U},
      {kWeaponLineOfSight | kWeaponGroundBounce, 10, -U, false, U / 4},
      {kWeaponDropped | kWeaponGroundBounce, 12, -8 * U, false, 2 * U},
      {kWeaponLineOfSight, 12, -8 * U, true, 0},
      {kWeaponLineOfSight | kWeaponGroundBounce, 11, -U, false, -U},  // 10: on the ground, no bounce
  };
  for (const auto& c : cases) {
    Weapon_AllocProjectiles();
    WeaponType* w = world.Weapon(kGun, c.flags);
    // A dropped bomb falls by the gravity before the test.
    const int32_t start = (c.flags & kWeaponDropped) ? c.velocityY + g_gameState->map.gravity : c.velocityY;
    Projectile* p = Loose(w, Px(300, c.y, 300), {0, start, 0});
    Tick(1);
    if (c.detonates) {
      EXPECT_EQ(Pool().count, 0) << c.flags;
      continue;
    }
    ASSERT_EQ(Pool().count, 1) << c.flags;
    EXPECT_EQ(p->velocity.y, c.afterY) << c.flags;
    // The shot has moved by the velocity it had before gravity, and the bounce changes the
    // velocity alone: the position is not lifted back to the ground, so in row one it stays at 4.
    EXPECT_EQ(p->position.y, c.y * U + start);
  }
}

// Beyond 1024 pixels from its target the missile is guided to a point 700 high above it; at 1024
// or nearer, to the surface under the target, the higher of ground and sea. From x 1125 the
// distance to x 100 is 1025 and from 1124 it is 1024, so these two rows pin the limit.
TEST_F(Projectiles, ACruiseMissileAimsSevenHundredHighUntilWithin1024) {
  ProjectileWorldOptions options;
  // At 16 pixels a cell, 200 cells make 3200 pixels. The fixture's default map ends before x 2000,
  // and the first row needs 2100.
  options.widthCells = options.heightCells = 200;
  const struct {
    Vec3i at;
    uint8_t sea;
    int32_t aimY;
  } cases[] = {
      {Px(2100, 700, 100), 0, 700},  // 2000 across
      {Px(1125, 10, 100), 0, 700},   // 1025
      {Px(1124, 10, 100), 0, 10},    // 1024: the ground under the target
      {Px(400, 300, 100), 0, 10},
      {Px(400, 300, 100), 30, 30},  // the sea above the ground
  };
  for (const auto& c : cases) {
    ProjectileWorld big(options);
    big.state->map.seaLevel = c.sea;
    WeaponType* w = big.Weapon(kMissile, kWeaponSelfProp | kWeaponGuidance | kWeaponCruise);
    Projectile* p = Loose(w, c.at, {});
    p->targetPoint = Px(100, 10, 100);
    const Vec3i aim = Projectile_GetGuidancePoint(p);
    EXPECT_EQ(aim.x, 100 * U);
    EXPECT_EQ(aim.z, 100 * U);
    EXPECT_EQ(aim.y, c.aimY * U) << c.at.x / U;
    // The call also writes the chosen height into launchPoint.y. The flight test below reads it
    // there to learn which of the two aims a tick used.
    EXPECT_EQ(p->launchPoint.y, aim.y);
  }
  world.Enter();
}

// The range of 5000 at 20 pixels a tick allows 250 ticks, while the straight way of 2000 pixels
// takes 100, so the climb and dive fit in before the shot runs out of range. Start and target
// share the same z, which is why the distance below uses x and y alone.
TEST_F(Projectiles, ACruiseMissileClimbsToItsHeightThenDivesOntoItsTarget) {
  ProjectileWorldOptions options;
  options.widthCells = options.heightCells = 200;
  ProjectileWorld big(options);
  WeaponType* w = big.Weapon(kMissile, kWeaponSelfProp | kWeaponGuidance | kWeaponCruise);
  w->weaponVelocity = w->startVelocity = 20 * U;
  w->turnRate = 2000;
  w->range = 5000;
  Unit* u = big.PlaceUnit(1, 2100 * U, 10 * U, 100 * U);
  WeaponSlot* s = big.Arm(u, 0, w);
  const Vec3i from = Px(2100, 20, 100), to = Px(100, 10, 100);
  ASSERT_EQ(Projectile_LaunchDirect(s, u, &from, &to, nullptr), 1);
  int32_t highest = 0, diveStart = 0, last = 0;
  for (int32_t t = 1; t < 400 && Pool().count; ++t) {
    const Projectile& p = At(0);
    const double dx = (p.position.x - to.x) / double(U), dy = (p.position.y - to.y) / double(U);
    // Worked out before the tick because the guidance picks its aim from where the missile stands
    // before it moves.
    const bool within = std::sqrt(dx * dx + dy * dy) <= 1024.0;
    // p refers to the live record, which the tick is about to change, so the old height is copied
    // for the comparison after it.
    const int32_t y = p.position.y;
    Tick(t);
    // Once the pool is empty record 0 is no live shot, so the loop leaves before reading it.
    if (!Pool().count) break;
    if (!within) {
      EXPECT_EQ(At(0).launchPoint.y, 700 * U) << t;
      // The launch points slightly down, from 20 to 10 high, and the missile turns at most 2000
      // units a tick. The first few ticks may therefore still lose height.
      if (t > 5) {
        EXPECT_GE(At(0).position.y, y) << t;  // climbing toward the height
      }
      highest = At(0).position.y;
    } else {
      EXPECT_EQ(At(0).launchPoint.y, 10 * U) << t;
      if (!diveStart) diveStart = y;
    }
    last = At(0).position.y;
  }
  EXPECT_GT(highest, 300 * U);
  ASSERT_NE(diveStart, 0);
  EXPECT_LT(last, diveStart - 200 * U);  // it came down toward the target
  EXPECT_EQ(Pool().count, 0);             // and hit the ground
  world.Enter();
}

// The aim lies 100 pixels toward -x at the same height, so the wanted heading is 16384 and the
// wanted pitch 0. Heading and pitch are stepped separately by the turn rate; a remaining
// difference no larger than one step is taken whole, which keeps the missile from swinging past.
// In the fourth row the heading goes 20000 to 19000 while the pitch of 500 drops straight to 0.
TEST_F(Projectiles, SteeringTurnsByTheTurnRateOrTakesTheWantedAngle) {
  const struct {
    uint16_t heading, pitch, turn;
    uint16_t headingAfter, pitchAfter;
  } cases[] = {
      {0, 0, 1000, 1000, 0},             // wanted heading 16384: a step
      {16000, 0, 1000, 16384, 0},        // 384 short: taken
      {15384, 0, 1000, 16384, 0},        // exactly one step
      {20000, 500, 1000, 19000, 0},      // back toward it; the pitch is taken
      {20000, 3000, 1000, 19000, 2000},  // pitch stepped down
  };
  WeaponType* w = world.Weapon(kMissile, kWeaponSelfProp);
  for (const auto& c : cases) {
    Weapon_AllocProjectiles();
    w->turnRate = c.turn;
    Projectile* p = Loose(w, Px(500, 100, 500), {});
    p->heading = c.heading;
    p->pitch = c.pitch;
    const Vec3i aim = Px(400, 100, 500);
    EXPECT_EQ(Projectile_Steer(p, &aim), 1);
    EXPECT_EQ(p->heading, c.headingAfter) << c.heading;
    EXPECT_EQ(p->pitch, c.pitchAfter) << c.heading;
  }
}

// Steering gives up, returning 0, when the wanted heading is more than 27000 units away, about 148
// degrees; 27000 itself is still steered. The casts to uint16_t wrap the headings below 0 and so
// also cover a turn that crosses the zero heading.
TEST_F(Projectiles, ABurnBlowMissileWhoseTargetIsBehindItDetonatesAtOnce) {
  WeaponType* w = world.Weapon(kMissile, kWeaponSelfProp | kWeaponGuidance | kWeaponBurnBlow);
  w->turnRate = 100;
  w->weaponVelocity = 10 * U;
  const struct {
    uint16_t heading;
    int steered;
  } cases[] = {{uint16_t(16384 - 27000), 1}, {uint16_t(16384 - 27001), 0}, {uint16_t(16384 + 32768), 0}};
  for (const auto& c : cases) {
    Weapon_AllocProjectiles();
    Projectile* p = Loose(w, Px(500, 100, 500), {});
    p->heading = c.heading;
    const Vec3i aim = Px(400, 100, 500);
    EXPECT_EQ(Projectile_Steer(p, &aim), c.steered) << c.heading;
  }
  Weapon_AllocProjectiles();
  // The end time of 100 is far off and the missile has no speed, so at tick 1 the refused turn is
  // what ends it. It faces heading 0, and a target toward +z is 32768 units round.
  Projectile* p = Loose(w, Px(500, 100, 500), {}, 100);
  p->targetPoint = Px(500, 100, 600);  // straight behind a missile heading -z
  Tick(1);
  EXPECT_EQ(Pool().count, 0);
}

// Survivors move down over finished records in launch order, and pointers into the pool move with
// them. With record 1 finished, old 2, 3 and 4 become 1, 2 and 3. The fire times serve as name
// tags, since the pointers in r mean places and not shots once the records have moved.
TEST_F(Projectiles, CompactionKeepsLaunchOrderAndRepointsChasersAndTheCamera) {
  WeaponType* w = world.Weapon(kMissile, kWeaponSelfProp);
  Projectile* r[5];
  for (int i = 0; i < 5; ++i) {
    r[i] = Loose(w, Px(100, 50, 100), {});
    r[i]->fireTime = 100 + i;
  }
  // One chaser follows a survivor and one the finished record, so both outcomes are covered: the
  // first pointer moves from place 2 to place 1, the second becomes null.
  r[3]->chased = r[2];
  r[4]->chased = r[1];
  Projectile_Finish(r[1]);
  g_gameState->camera.followedProjectile = r[3];
  Projectile_Compact();
  ASSERT_EQ(Pool().count, 4);
  EXPECT_EQ(At(0).fireTime, 100);
  EXPECT_EQ(At(1).fireTime, 102);
  EXPECT_EQ(At(2).fireTime, 103);
  EXPECT_EQ(At(3).fireTime, 104);
  EXPECT_EQ(At(2).chased, &At(1));
  EXPECT_EQ(At(3).chased, nullptr);  // its target is gone
  EXPECT_EQ(g_gameState->camera.followedProjectile, &At(2));
}

// The camera takes up a shot at launch when the unit it tracks fires and that unit is a building;
// the tank's launch leaves it alone. When the followed shot is finished the camera lets go of the
// record, which is about to be reused or moved, and keeps a copy of its last position together
// with the weapon's hold time.
TEST_F(Projectiles, FinishingTheFollowedProjectileHoldsTheCameraThere) {
  Unit* tower = world.PlaceUnit(2, 100 * U, 10 * U, 100 * U);
  tower->flags |= kUnitFlagBuilding;
  Unit* tank = world.PlaceUnit(3, 200 * U, 10 * U, 100 * U);
  WeaponType* w = Gun(20, 600);
  w->holdTime = 90;
  const Vec3i from = Px(100, 30, 100), to = Px(600, 30, 100);
  g_gameState->camera.trackedUnit = tank;
  ASSERT_EQ(Projectile_LaunchDirect(world.Arm(tank, 0, w), tank, &from, &to, nullptr), 1);
  EXPECT_EQ(g_gameState->camera.followedProjectile, nullptr);  // not a building
  g_gameState->camera.trackedUnit = tower;
  ASSERT_EQ(Projectile_LaunchDirect(world.Arm(tower, 0, w), tower, &from, &to, nullptr), 1);
  EXPECT_EQ(g_gameState->camera.followedProjectile, &At(1));
  for (int32_t t = 0; t < 5; ++t) Tick(t);
  EXPECT_EQ(g_gameState->camera.followedProjectile, &At(1));
  // Copied before the shot is finished, as the hold point is compared with it afterwards.
  const Vec3i last = At(1).position;
  Projectile_Finish(&At(1));
  EXPECT_EQ(g_gameState->camera.followedProjectile, nullptr);
  EXPECT_EQ(g_gameState->camera.holdPoint.x, last.x);
  EXPECT_EQ(g_gameState->camera.holdPoint.y, last.y);
  EXPECT_EQ(g_gameState->camera.holdCounter, 90);
}

// A shell flies by the slot's stored aim and not by the direction to the target. The aim here
// points to -x while the target lies toward +x, and the shell goes to -x; the target point is
// stored all the same.
TEST_F(Projectiles, AShellTakesTheSlotsAimAndFallsShortOfNothing) {
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  WeaponType* w = world.Weapon(kShell, kWeaponBallistic);
  w->weaponVelocity = 10 * U;
  w->weaponTimer = 90;
  WeaponSlot* s = world.Arm(u, 0, w);
  s->aimedHeading = 16384;
  s->aimedPitch = 8192;
  s->aimHeight = 20 * U;
  const Vec3i from = Px(100, 30, 100), to = Px(1100, 30, 100);
  g_gameState->clock.gameTime = 50;
  ASSERT_EQ(Projectile_LaunchBallistic(s, u, &from, &to, nullptr), 1);
  // sin 45 degrees in the 13-bit table is 5793; 20 / 10 = 2 gravities lower.
  const int32_t along = int32_t((int64_t(10 * U) * 5793 + 4096) >> 13);
  EXPECT_EQ(At(0).velocity.y, along - 2 * kDefaultGravity);
  EXPECT_EQ(At(0).velocity.x, -along);
  EXPECT_EQ(At(0).velocity.z, 0);
  EXPECT_EQ(At(0).endTime, 50 + 90);
  EXPECT_EQ(At(0).targetPoint.x, to.x);
  // Burn-blow: the ticks to cover the distance; fired straight up, the timer.
  w->flags |= kWeaponBurnBlow;
  ASSERT_EQ(Projectile_LaunchBallistic(s, u, &from, &to, nullptr), 1);
  // The ground distance of 1000 pixels at about 7.07 a tick gives 141 ticks, not the timer of 90.
  EXPECT_EQ(At(1).endTime, 50 + 1000 * U / along);
  // Pointing straight up leaves no ground speed to divide the distance by, so the timer takes over
  // again.
  s->aimedPitch = 0x4000;
  ASSERT_EQ(Projectile_LaunchBallistic(s, u, &from, &to, nullptr), 1);
  EXPECT_EQ(At(2).endTime, 50 + 90);
  // No muzzle speed: no shell.
  w->weaponVelocity = 0;
  EXPECT_EQ(Projectile_LaunchBallistic(s, u, &from, &to, nullptr), 0);
  w->weaponVelocity = -U;
  EXPECT_EQ(Projectile_LaunchBallistic(s, u, &from, &to, nullptr), 0);
  // The two refused launches, speed 0 and speed below 0, took no record.
  EXPECT_EQ(Pool().count, 3);
}

// A vertical launch points straight up and, having an acceleration, starts with speed 0. Its life
// is still figured from the full speed, 900 / 30 = 30 ticks. It also clears the slot's aimed mark,
// so the next shot needs a new aim. The meteor goes first so that record 0 exists to be chased.
TEST_F(Projectiles, VerticalAndDroppedLaunches) {
  Unit* u = world.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
  WeaponType* v = world.Weapon(kInterceptor, kWeaponVLaunch | kWeaponSelfProp | kWeaponInterceptor);
  v->weaponVelocity = 30 * U;
  v->weaponAcceleration = U;
  v->range = 900;
  WeaponSlot* s = world.Arm(u, 0, v);
  s->aimCallback.aimed = 1;
  WeaponType* m = world.Weapon(kMeteorWeapon, kWeaponMeteor);
  const Vec3i from = Px(100, 30, 100), to = Px(600, 30, 100), down = {0, -U, 0};
  ASSERT_EQ(Projectile_LaunchMeteor(m, &from, &down, 0), 1);
  ASSERT_EQ(Projectile_LaunchVertical(s, u, &from, &to, nullptr, &At(0)), 1);
  EXPECT_EQ(At(1).pitch, 0x4000);
  EXPECT_EQ(At(1).heading, 0);
  EXPECT_EQ(At(1).speed, 0);  // it accelerates from rest
  EXPECT_EQ(At(1).velocity.y, 0);
  EXPECT_EQ(At(1).chased, &At(0));
  EXPECT_EQ(At(1).endTime, 900 / 30);
  EXPECT_EQ(s->aimCallback.aimed, 0);
  WeaponType* b = world.Weapon(kBomb, kWeaponDropped);
  // A heading of 0x4000 faces -x, so the ground speed of 3 pixels passed to the launch appears as
  // a velocity of -3 along x, with no fall yet.
  u->angles[1] = 0x4000;
  ASSERT_EQ(Projectile_LaunchDropped(world.Arm(u, 1, b), u, &from, &to, 3 * U), 1);
  EXPECT_EQ(At(2).velocity.x, -3 * U);
  EXPECT_EQ(At(2).velocity.y, 0);
  EXPECT_EQ(At(2).velocity.z, 0);
  EXPECT_EQ(At(2).burstLeft, 0);
}

// One pass for each flight rule from the same point. Wind moves dropped and ballistic shots, added
// to the position and not to the velocity; gravity is taken off after the move, so the dropped
// shot keeps its height on the first tick. A meteor and a line-of-sight shot feel neither, and a
// weapon with none of these flags stays where it is though it has a velocity.
TEST_F(Projectiles, EachKindFliesByItsOwnRule) {
  const int32_t g = kDefaultGravity;
  g_gameState->wind.vectorX = 1000;
  g_gameState->wind.vectorZ = -500;
  struct Case {
    const char* name;
    uint32_t flags;
    Vec3i velocity;
    Vec3i wantPosition, wantVelocity;
  };
  const Vec3i at = Px(300, 200, 300);
  const Case cases[] = {
      {"meteor", kWeaponMeteor, {3 * U, -U, -2 * U}, {at.x + 3 * U, at.y - U, at.z - 2 * U}, {3 * U, -U, -2 * U}},
      {"dropped", kWeaponDropped, {U, 0, 0}, {at.x + U + 1000, at.y, at.z - 500}, {U, -g, 0}},
      {"ballistic", kWeaponBallistic, {U, U, 0}, {at.x + U + 1000, at.y + U, at.z - 500}, {U, U - g, 0}},
      {"lineofsight", kWeaponLineOfSight, {U, U, U}, {at.x + U, at.y + U, at.z + U}, {U, U, U}},
      {"nothing", 0, {U, U, U}, at, {U, U, U}},
  };
  for (const Case& c : cases) {
    Weapon_AllocProjectiles();
    Projectile* p = Loose(world.Weapon(kGun, c.flags), at, c.velocity);
    Tick(1);
    EXPECT_EQ(p->position.x, c.wantPosition.x) << c.name;
    EXPECT_EQ(p->position.y, c.wantPosition.y) << c.name;
    EXPECT_EQ(p->position.z, c.wantPosition.z) << c.name;
    EXPECT_EQ(p->velocity.y, c.wantVelocity.y) << c.name;
    if (c.flags == kWeaponMeteor) {
      // A meteor's turning follows its velocity, 256 units for a pixel a tick: x gives the spin, z
      // the pitch. The negative pitch wraps into the unsigned 16-bit angle.
      EXPECT_EQ(p->spin, 3 * 256);
      EXPECT_EQ(p->pitch, uint16_t(-2 * 256));
    }
  }
}

// Four rules that depend on timers or height. In the two-phase part the first end time, 5, does
// not end the shot: the phase field goes to 1 and the flight time of 40 gives the new end, 45.
TEST_F(Projectiles, TwoPhaseWaterBeamPropellerAndSmokeRules) {
  const int32_t g = kDefaultGravity;
  Unit* target = world.PlaceUnit(30, 900 * U, 10 * U, 900 * U);
  // Two-phase: at the end of its first phase it falls and enters phase 1, dropping its target
  // unless it tracks.
  for (bool tracks : {false, true}) {
    Weapon_AllocProjectiles();
    WeaponType* w = world.Weapon(kMissile, kWeaponSelfProp | kWeaponTwoPhase | (tracks ? uint32_t(kWeaponTracks) : 0u));
    w->flightTime = 40;
    Projectile* p = Loose(w, Px(300, 200, 300), {}, 5);
    p->targetUnit = target;
    Tick(5);
    EXPECT_EQ(p->flags & kProjectilePhaseMask, 1 << kProjectilePhaseShift);
    EXPECT_EQ(p->endTime, 45);
    EXPECT_EQ(p->velocity.y, -g);
    EXPECT_EQ(p->targetUnit, tracks ? target : nullptr);
  }
  // A torpedo above the sea falls level.
  Weapon_AllocProjectiles();
  Projectile* t = Loose(world.Weapon(kMissile, kWeaponSelfProp | kWeaponWater), Px(300, 200, 300), {U, 0, 0});
  t->pitch = 3000;
  t->speed = 5 * U;
  Tick(6);
  EXPECT_EQ(t->pitch, 0);
  // Out of the water the torpedo is not driven by its own speed of 5 pixels: it keeps the x
  // velocity of 1 it came with, has its pitch set level and falls by gravity.
  EXPECT_EQ(t->velocity.y, -g);
  EXPECT_EQ(t->velocity.x, U);
  // A beam's tail starts to follow once its duration has passed.
  Weapon_AllocProjectiles();
  WeaponType* beam = world.Weapon(kBeam, kWeaponLineOfSight | kWeaponBeam | kWeaponPropeller | kWeaponSmokeTrail);
  beam->duration = 3;
  beam->smokeDelay = 2;
  // Set before the shot is made because the helper passes the clock on as the fire time, which the
  // beam's duration and the smoke count from.
  g_gameState->clock.gameTime = 10;
  ParticleProbe probe;
  Projectile* b = Loose(beam, Px(300, 200, 300), {U, 0, 0}, 100);
  for (int32_t tick = 10; tick <= 13; ++tick) Tick(tick);
  // position is the head of the beam and launchPoint its tail. Four passes, ticks 10 to 13, take
  // the head from 300 to 304 while the tail waits; at 14, four ticks after firing and so past the
  // duration of 3, the tail takes its first step.
  EXPECT_EQ(b->launchPoint.x, 300 * U);
  EXPECT_EQ(b->position.x, 304 * U);
  Tick(14);
  EXPECT_EQ(b->launchPoint.x, 301 * U);
  // The propeller turns 1024 units a pass, and five passes have run.
  EXPECT_EQ(b->propellerAngle, 5 * 1024);
  // Puffs at ticks 10, 12 and 14.
  EXPECT_EQ(probe.Of<SmokePuffEmitter>(9).size(), 3u);
  EXPECT_EQ(b->nextSmokeTime, 16);
}

// Both variants end at tick 5 and leave exactly one puff emitter, so its interval tells them
// apart, along with the explosion list. That list is cleared for each variant, since emptying the
// pool does not stand in for it.
TEST_F(Projectiles, AShellThatOutlivesItsTimerSmokesOrBurns) {
  for (bool burn : {false, true}) {
    Weapon_AllocProjectiles();
    ParticleProbe probe;
    ClearExplosions();
    WeaponType* w = world.Weapon(kShell, kWeaponBallistic | (burn ? uint32_t(kWeaponBurnBlow) : 0u));
    w->weaponTimer = 5;
    Loose(w, Px(300, 200, 300), {U, 0, 0}, 5);
    Tick(5);
    EXPECT_EQ(Pool().count, 0);
    // A smoking shell leaves a single puff; a burning one blows up, and its explosion smokes
    // every 7 ticks.
    EXPECT_EQ(Explosions().size(), burn ? 1u : 0u);
    ASSERT_EQ(probe.Total(), 1u);
    const std::vector<SmokePuffEmitter*> puffs = probe.Of<SmokePuffEmitter>(9);
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0]->interval, burn ? 7 : 1);
  }
}

// The shot moves from 21 to just above 20 in the first pass, and the splash appears at that point:
// 21 - 1 pixels plus one gravity. The ground lies at 5, too deep to be reached in two passes, so
// the explosions counted are splashes. The second tick shows that one fall makes one splash.
TEST_F(Projectiles, ASplashMarksTheFallIntoTheSea) {
  ProjectileWorldOptions options;
  options.groundHeight = 5;
  options.seaLevel = 20;
  ProjectileWorld sea(options);
  ClearExplosions();
  ParticleProbe probe;
  WeaponType* w = sea.Weapon(kMissile, kWeaponDropped | kWeaponWater);
  Loose(w, Px(300, 21, 300), {0, -U + kDefaultGravity, 0});
  Tick(1);
  EXPECT_EQ(Pool().count, 1);  // a water weapon goes on into the sea
  ASSERT_EQ(Explosions().size(), 1u);
  EXPECT_EQ(Explosions()[0].y, 20 * U + kDefaultGravity);
  // A splash leaves no smoke, though it lies above the sea level.
  EXPECT_EQ(probe.Total(), 0u);
  ClearExplosions();
  Tick(2);
  EXPECT_EQ(Explosions().size(), 0u);
  world.Enter();
}

// Each row puts a shot on one spot and asks whether it ended there. The ground is at 10, so the
// enemy's top is at 30 and the feature's at 25, and the rows sit just under and over these
// heights. An air unit is tested from below as well: at 100 high it is hit at 110 but not at 90.
// Units-only shots go through features and ground alike.
TEST_F(Projectiles, CollisionsHitEnemiesFeaturesGroundAndSea) {
  Unit* enemy = world.PlaceUnit(25, 300 * U, 10 * U, 300 * U);  // player 1, 20 pixels tall
  Unit* friendly = world.PlaceUnit(2, 400 * U, 10 * U, 300 * U);
  Unit* flyer = world.PlaceUnit(26, 500 * U, 100 * U, 300 * U);
  // Moves the flyer from the ground entry of its cell to the air entry, so that the height test
  // for air units applies to it.
  world.Cell(500 / 16, 300 / 16)->groundOccupant = 0;
  world.Cell(500 / 16, 300 / 16)->airOccupant = 26;
  FeatureType rock{};
  rock.height = 15;
  g_gameState->features.types = &rock;
  g_gameState->features.typeCount = 1;
  // The code is an index into the feature types, here the one entry set above.
  world.Cell(600 / 16, 300 / 16)->featureCode = 0;
  (void)enemy;
  (void)friendly;
  (void)flyer;
  const struct {
    const char* name;
    uint32_t flags;
    Vec3i at;
    bool finished;
  } cases[] = {
      {"enemy below its top", kWeaponLineOfSight, Px(300, 25, 300), true},
      {"enemy above its top", kWeaponLineOfSight, Px(300, 32, 300), false},
      {"friendly", kWeaponLineOfSight, Px(400, 25, 300), false},
      {"air unit inside", kWeaponLineOfSight, Px(500, 110, 300), true},
      {"air unit under it", kWeaponLineOfSight, Px(500, 90, 300), false},
      {"feature", kWeaponLineOfSight, Px(600, 24, 300), true},
      {"over the feature", kWeaponLineOfSight, Px(600, 26, 300), false},
      {"units only through the feature", kWeaponLineOfSight | kWeaponUnitsOnly, Px(600, 24, 300), false},
      {"units only into the ground", kWeaponLineOfSight | kWeaponUnitsOnly, Px(700, 5, 300), false},
      {"ground", kWeaponLineOfSight, Px(700, 9, 300), true},
      {"on the ground", kWeaponLineOfSight, Px(700, 10, 300), false},
      {"off the map", kWeaponLineOfSight | kWeaponNoExplode, Px(2000, 50, 300), true},
  };
  for (const auto& c : cases) {
    Weapon_AllocProjectiles();
    // One pixel along z onto the spot.
    Projectile* p = Loose(world.Weapon(kGun, c.flags), {c.at.x, c.at.y, c.at.z - U}, {0, 0, U});
    // Player 0's shot, which makes unit 2 a friend and units 25 and 26 enemies. The direct helper
    // passes no owner, so the test has to name one.
    p->ownerPlayer = 0;
    Tick(1);
    EXPECT_EQ(Pool().count == 0, c.finished) << c.name;
  }
  // The same feature is not hit twice from the cell hit last.
  Weapon_AllocProjectiles();
  // The no-explode flag lets the shot hit and still leave a record to read. lastHitCell holds the
  // cell of the hit, 600 / 16 = 37 and 300 / 16 = 18. After one coordinate is overwritten the next
  // tick no longer recognises the cell, hits again and writes 37 back.
  Projectile* p = Loose(world.Weapon(kGun, kWeaponLineOfSight | kWeaponNoExplode), Px(600, 24, 299), {0, 0, U});
  Tick(2);
  EXPECT_EQ(p->lastHitCell[0], 600 / 16);
  EXPECT_EQ(p->lastHitCell[1], 300 / 16);
  p->lastHitCell[0] = 0;
  Tick(3);
  EXPECT_EQ(p->lastHitCell[0], 600 / 16);
  EXPECT_EQ(p->groundHeight, 10);
}

// The shot starts and stays at 20, ten pixels under the sea and ten above the default ground, so
// the sea alone decides: without the water flag it ends on its first pass.
TEST_F(Projectiles, UnderTheSeaOnlyWaterWeaponsGoOn) {
  ProjectileWorldOptions options;
  options.seaLevel = 30;
  ProjectileWorld sea(options);
  for (bool water : {false, true}) {
    Weapon_AllocProjectiles();
    Loose(sea.Weapon(kGun, kWeaponLineOfSight | (water ? uint32_t(kWeaponWater) : 0u)), Px(300, 20, 300), {U, 0, 0});
    Tick(1);
    EXPECT_EQ(Pool().count, water ? 1 : 0);
  }
  world.Enter();
}

// A mission with "nosealeveltrigger": shots pass the sea surface without a splash, and what
// goes off in the water without hitting a unit sinks without a trace.
TEST_F(Projectiles, WithoutTheSeaLevelTriggerShotsPassTheSurfaceAndSinkSilently) {
  ProjectileWorldOptions options;
  options.groundHeight = 5;
  options.seaLevel = 30;
  ProjectileWorld sea(options);
  // The state gets a pointer to this local object, so it must be cleared before the test returns.
  Campaign mission{};
  mission.noSeaLevelTrigger = 1;
  g_gameState->campaign = &mission;
  ClearExplosions();
  Weapon_AllocProjectiles();
  Loose(sea.Weapon(kGun, kWeaponLineOfSight), Px(300, 20, 300), {U, 0, 0});
  Tick(1);
  EXPECT_EQ(Pool().count, 1);  // under the sea, not only water weapons go on
  Weapon_AllocProjectiles();
  // The same fall as in the splash test, set to this sea level: 31 - 1 pixels plus one gravity.
  // There it left an explosion at the surface.
  Loose(sea.Weapon(kMissile, kWeaponDropped), Px(300, 31, 300), {0, -U + kDefaultGravity, 0});
  Tick(1);
  EXPECT_EQ(Pool().count, 1);
  EXPECT_TRUE(Explosions().empty()) << "no splash";
  Weapon_AllocProjectiles();
  // Calls the impact directly, so it takes place in the water whatever the flight rules say. The
  // shot is still marked finished; what the mission setting removes is the explosion. With the
  // setting off again, the same impact at the same point makes one.
  Projectile* p = Loose(sea.Weapon(kGun, kWeaponLineOfSight), Px(300, 20, 300), {});
  Projectile_Impact(p, nullptr);
  EXPECT_TRUE(Explosions().empty()) << "no water explosion";
  EXPECT_TRUE(p->flags & kProjectileFinished);
  mission.noSeaLevelTrigger = 0;
  Weapon_AllocProjectiles();
  p = Loose(sea.Weapon(kGun, kWeaponLineOfSight), Px(300, 20, 300), {});
  Projectile_Impact(p, nullptr);
  EXPECT_EQ(Explosions().size(), 1u);
  // Has to come before world.Enter(), which switches g_gameState to the other world and would
  // leave this one pointing at the mission.
  g_gameState->campaign = nullptr;
  world.Enter();
}

// A shot with a quarry is tested against that quarry alone. In the first pass the chaser lies
// below the ground at 10, where an ordinary shot would end, and both records survive. Moved to 19
// pixels away, inside its area of 20, it goes off.
TEST_F(Projectiles, AChaserDetonatesNearItsQuarryAndTestsNothingElse) {
  WeaponType* m = world.Weapon(kMissile, kWeaponSelfProp);
  WeaponType* i = world.Weapon(kInterceptor, kWeaponLineOfSight | kWeaponInterceptor);
  i->areaOfEffect = 20;
  Projectile* quarry = Loose(m, Px(300, 100, 300), {});
  Projectile* far = Loose(i, Px(300, 5, 330), {});  // under the ground, 30 off
  far->chased = quarry;
  Tick(1);
  EXPECT_EQ(Pool().count, 2);
  At(1).position = Px(300, 100, 319);  // 19 off
  Tick(2);
  EXPECT_EQ(Pool().count, 0);  // the chaser went off, and its blast (20) took the quarry too
}

// Three templates are launched in the order a, b, a and no tick runs, so none has fired. After the
// call one record is left and b's stands at index 0: the call takes out both of a's and closes the
// gaps itself, without waiting for the next update pass.
TEST_F(Projectiles, ADyingUnitsBurstsStop) {
  Unit* a = world.PlaceUnit(1, 100 * U, 30 * U, 100 * U);
  Unit* b = world.PlaceUnit(2, 200 * U, 30 * U, 100 * U);
  WeaponType* w = Gun(20, 600);
  w->burst = 4;
  w->burstRate = 10;
  const Vec3i to = Px(700, 30, 100);
  ASSERT_EQ(Projectile_LaunchDirect(world.Arm(a, 0, w), a, &a->position, &to, nullptr), 1);
  ASSERT_EQ(Projectile_LaunchDirect(world.Arm(b, 0, w), b, &b->position, &to, nullptr), 1);
  ASSERT_EQ(Projectile_LaunchDirect(world.Arm(a, 0, w), a, &a->position, &to, nullptr), 1);
  Projectile_StopBursts(a);
  ASSERT_EQ(Pool().count, 1);
  EXPECT_EQ(At(0).ownerUnit, b);
}

// --- Messages ------------------------------------------------------------------------------

std::vector<WorldDigestField> ProjectileFields() {
  std::vector<WorldDigestField> out;
  for (WorldDigestField& f : World_Snapshot(*g_gameState))
    if (f.record.rfind("projectiles", 0) == 0) out.push_back(std::move(f));
  return out;
}

// The two machines of a game: A plays slot 0, B slot 1; each has the same units and weapons.
class TwoWorlds : public testing::Test {
 protected:
  // Both worlds are set up by the same function and differ in the local slot alone. B is the
  // current world when a test body starts, so the tests enter the one they need first.
  TwoWorlds() : a(Options(0)), b(Options(1)) {
    Net_Outbox().clear();
    for (ProjectileWorld* w : {&a, &b}) {
      w->Enter();
      Arm(*w);
    }
  }
  ~TwoWorlds() override { Net_Outbox().clear(); }
  static ProjectileWorldOptions Options(int local) {
    ProjectileWorldOptions s;
    s.localSlot = local;
    return s;
  }
  // Unit 1 belongs to player 0, A's side, and unit 21 to player 1, B's side. The slot numbers are
  // part of the messages and the tests rely on them: unit 1 has gun, shell and interceptor in 0, 1
  // and 2, unit 21 has missile and bomb in 0 and 1. Each world has its own type table, so a later
  // change must be made in both to keep them equal.
  void Arm(ProjectileWorld& w) {
    Unit* gunner = w.PlaceUnit(1, 100 * U, 10 * U, 100 * U);
    Unit* victim = w.PlaceUnit(21, 800 * U, 10 * U, 600 * U);
    WeaponType* gun = w.Weapon(kGun, kWeaponLineOfSight);
    gun->weaponVelocity = 12 * U;
    gun->range = 800;
    gun->burst = 2;
    gun->burstRate = 3;
    WeaponType* shell = w.Weapon(kShell, kWeaponBallistic);
    shell->weaponVelocity = 9 * U;
    shell->weaponTimer = 200;
    WeaponType* missile = w.Weapon(kMissile, kWeaponSelfProp | kWeaponGuidance | kWeaponSmokeTrail);
    missile->weaponVelocity = 8 * U;
    missile->weaponAcceleration = U / 2;
    missile->turnRate = 600;
    missile->range = 1500;
    missile->smokeDelay = 3;
    WeaponType* interceptor =
        w.Weapon(kInterceptor, kWeaponVLaunch | kWeaponSelfProp | kWeaponGuidance | kWeaponInterceptor);
    interceptor->weaponVelocity = 15 * U;
    interceptor->weaponAcceleration = 2 * U;
    interceptor->turnRate = 3000;
    interceptor->range = 2000;
    interceptor->areaOfEffect = 24;
    w.Weapon(kMeteorWeapon, kWeaponMeteor);
    w.Weapon(kBomb, kWeaponDropped);
    w.Arm(gunner, 0, gun);
    w.Arm(gunner, 1, shell)->aimHeight = 30 * U;
    w.Arm(gunner, 2, interceptor);
    w.Arm(victim, 0, missile);
    w.Arm(victim, 1, w.state->weaponTypes + kBomb);
  }
  Unit* U_(ProjectileWorld& w, int n) { return &w.units[size_t(n)]; }
  // Delivers every message sent so far to the other world, then clears the outbox.
  void Deliver(ProjectileWorld& to) {
    // Entering the receiver first makes the receive functions act on its state, and it stays the
    // current world afterwards. The outbox is emptied before the first message is handled, so
    // whatever the receiver sends in answer is kept for the next delivery. Messages of other kinds
    // are dropped.
    to.Enter();
    std::vector<NetMessage> sent = std::move(Net_Outbox());
    Net_Outbox().clear();
    for (const NetMessage& m : sent) {
      if (m.bytes[0] == kMsgFire) Weapon_ReceiveFireMessage(m.from, m.bytes.data(), int(m.bytes.size()));
      if (m.bytes[0] == kMsgDetonation) Weapon_ReceiveImpactMessage(m.from, m.bytes.data(), int(m.bytes.size()));
    }
  }
  // Compares the two pools field by field and reports the first difference. Leaves B as the
  // current world, so a test that goes on with A must enter it again.
  void ExpectSameProjectiles(const char* when) {
    a.Enter();
    const std::vector<WorldDigestField> fa = ProjectileFields();
    b.Enter();
    const std::vector<WorldDigestField> fb = ProjectileFields();
    EXPECT_EQ(World_FirstDifference(fa, fb), "") << when;
  }
  // Each machine's pass, then what it sent reaches the other: a shot of a remote owner blasts
  // nothing here, its owner's detonation messages end what its blast took.
  void TickBoth(int32_t t) {
    // A's messages reach B before B's own pass at the same time, B's reach A after A's pass. The
    // clock is set inside the loop because each world has its own.
    for (ProjectileWorld* w : {&a, &b}) {
      w->Enter();
      g_gameState->clock.gameTime = t;
      Weapon_UpdateProjectiles();
      Deliver(w == &a ? b : a);
    }
  }

  ProjectileWorld a, b;
};

TEST_F(TwoWorlds, ShotsSentByOneWorldFlyTheSameInTheOther) {
  a.Enter();
  Unit* gunner = U_(a, 1);
  const Vec3i from = Px(100, 30, 100), to = Px(800, 20, 600);
  WeaponSlot* gun = &gunner->weapons[0];
  ASSERT_EQ(Projectile_LaunchDirect(gun, gunner, &from, &to, U_(a, 21)), 1);
  Weapon_SendFireMessage(gun, gunner, &from, &to, 21);
  WeaponSlot* shell = &gunner->weapons[1];
  // A shell flies by the slot's aim, so the aim has to travel in the message; the checks after the
  // delivery find both angles in B's slot.
  shell->aimedHeading = 0xD000;
  shell->aimedPitch = 0x0C00;
  ASSERT_EQ(Projectile_LaunchBallistic(shell, gunner, &from, &to, nullptr), 1);
  Weapon_SendFireMessage(shell, gunner, &from, &to, 0);
  const Vec3i sky = Px(400, 900, 400), fall = {U, -3 * U, -U};
  ASSERT_EQ(Projectile_LaunchMeteor(a.state->weaponTypes + kMeteorWeapon, &sky, &fall, 1), 1);
  // Two fire messages were sent by hand, yet three are queued: the meteor launch, given 1 as its
  // last argument, sent its own.
  ASSERT_EQ(Net_Outbox().size(), 3u);
  EXPECT_EQ(Net_Outbox()[0].from, 100);
  Deliver(b);
  ExpectSameProjectiles("after the launches");
  EXPECT_EQ(U_(b, 1)->weapons[1].aimedHeading, 0xD000);
  EXPECT_EQ(U_(b, 1)->weapons[1].aimedPitch, 0x0C00);
  EXPECT_GT(b.state->projectiles.count, 2);

  // B's missile at A's gunner, and A's interceptor after it.
  b.Enter();
  Unit* victim = U_(b, 21);
  const Vec3i mFrom = Px(800, 30, 600), mTo = Px(100, 10, 100);
  ASSERT_EQ(Projectile_LaunchDirect(&victim->weapons[0], victim, &mFrom, &mTo, U_(b, 1)), 1);
  Weapon_SendFireMessage(&victim->weapons[0], victim, &mFrom, &mTo, 1);
  // The index is good in both worlds, as the pools have just been compared and no tick runs before
  // it is used. The bomb that follows is added behind the missile and does not move it.
  const int missileAt = b.state->projectiles.count - 1;
  // A bomb from a standing unit falls straight down on both machines; its heading is the unit's,
  // which the unit-state messages give the replica.
  victim->angles[1] = 0x2000;
  U_(a, 21)->angles[1] = 0x2000;
  ASSERT_EQ(Projectile_LaunchDropped(&victim->weapons[1], victim, &mFrom, &mTo, 0), 1);
  Weapon_SendFireMessage(&victim->weapons[1], victim, &mFrom, &mTo, 0);
  Deliver(a);
  ExpectSameProjectiles("after the missile and the bomb");
  a.Enter();
  Projectile* missile = &a.state->projectiles.records[missileAt];
  ASSERT_EQ(missile->ownerUnit, U_(a, 21));
  WeaponSlot* vl = &U_(a, 1)->weapons[2];
  // Fired at the missile's own target point, which is how B can pick the right quarry: a pointer
  // into A's pool would mean nothing there. B's chaser must end up pointing at the same index in
  // B's pool.
  ASSERT_EQ(Projectile_LaunchVertical(vl, U_(a, 1), &from, &missile->targetPoint, U_(a, 21), missile), 1);
  Weapon_SendFireMessage(vl, U_(a, 1), &from, &missile->targetPoint, 21);
  Deliver(b);
  b.Enter();
  const Projectile& chaser = b.state->projectiles.records[b.state->projectiles.count - 1];
  EXPECT_EQ(chaser.chased, &b.state->projectiles.records[missileAt]);
  ExpectSameProjectiles("after the interceptor");
  // Comparing after every tick names the first tick on which the two pools part, where a single
  // check at the end would show just the result.
  for (int32_t t = 0; t < 80; ++t) {
    TickBoth(t);
    ExpectSameProjectiles(("tick " + std::to_string(t)).c_str());
  }
}

// A bomb leaves a moving unit with the unit's ground speed along its heading, on the owner's
// machine and on the others, where the replica's mobility record gives it; a replica without
// one drops it straight down.
TEST_F(TwoWorlds, ADroppedBombKeepsItsUnitsGroundSpeedOnBothMachines) {
  UnitMotion owners{}, replicas{};
  // Each world's unit 21 gets its own record with the same speed of 3 pixels a tick. Facing
  // 0x4000, toward -x, that makes a velocity of -3 along x.
  owners.speed = replicas.speed = 3 * U;
  b.Enter();
  Unit* bomber = U_(b, 21);
  bomber->motion = &owners;
  bomber->angles[1] = 0x4000;  // facing -x
  a.Enter();
  Unit* replica = U_(a, 21);
  replica->motion = &replicas;
  replica->angles[1] = 0x4000;
  struct Case {
    const char* what;
    UnitMotion* replicaMotion;
    int32_t replicaVelocityX;
  } cases[] = {
      {"a replica moving as its owner", &replicas, -3 * U},
      {"a replica without a mobility record", nullptr, 0},
  };
  const Vec3i target = Px(100, 10, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    replica->motion = c.replicaMotion;
    b.Enter();
    // Goes through the weapon's own firing function, which launches the bomb and sends the message
    // itself; one message is in the outbox without a separate send.
    ASSERT_EQ(Weapon_FireDropped(bomber, 1, nullptr, &target), 1);
    const Projectile& bomb = b.state->projectiles.records[b.state->projectiles.count - 1];
    EXPECT_EQ(bomb.velocity.x, -3 * U);
    EXPECT_EQ(bomb.velocity.y, 0);
    EXPECT_EQ(bomb.velocity.z, 0);
    ASSERT_EQ(Net_Outbox().size(), 1u);
    // No tick runs between the cases, so earlier bombs stay in the pool and the new copy lies at
    // the old count.
    const int before = a.state->projectiles.count;
    Deliver(a);
    ASSERT_EQ(a.state->projectiles.count, before + 1);
    const Projectile& copy = a.state->projectiles.records[before];
    EXPECT_EQ(copy.ownerUnit, replica);
    EXPECT_EQ(copy.heading, 0x4000);
    EXPECT_EQ(copy.velocity.x, c.replicaVelocityX);
    EXPECT_EQ(copy.velocity.y, 0);
    EXPECT_EQ(copy.velocity.z, 0);
  }
  // Both motion records are locals of this test and the units outlive them, so the pointers are
  // cleared in each world.
  replica->motion = nullptr;
  b.Enter();
  bomber->motion = nullptr;
}

// Two shots with the same weapon, owner and start differ in their target point alone. The message
// about the second must finish record 1 in B and leave record 0 live, so the target point is what
// picks the shot.
TEST_F(TwoWorlds, ADetonationMessageEndsTheSameShotOnTheOtherMachine) {
  a.Enter();
  Unit* gunner = U_(a, 1);
  const Vec3i from = Px(100, 30, 100), to = Px(800, 20, 600), other = Px(700, 20, 600);
  WeaponSlot* gun = &gunner->weapons[0];
  // Without a burst each launch gives one plain shot and not a template, so records 0 and 1 are
  // the two shots. B's type table is separate and needs the same change.
  gun->weaponType->burst = 0;
  b.state->weaponTypes[kGun].burst = 0;
  for (const Vec3i* target : {&other, &to}) {
    ASSERT_EQ(Projectile_LaunchDirect(gun, gunner, &from, target, nullptr), 1);
    Weapon_SendFireMessage(gun, gunner, &from, target, 0);
  }
  Deliver(b);
  a.Enter();
  Projectile* shot = &a.state->projectiles.records[1];
  Weapon_SendImpactMessage(shot, shot);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 100);
  EXPECT_EQ(Net_Outbox()[0].bytes.size(), size_t(kDetonationMessageLength));
  Deliver(b);
  b.Enter();
  EXPECT_EQ(b.state->projectiles.records[0].flags & kProjectileFinished, 0);
  EXPECT_NE(b.state->projectiles.records[1].flags & kProjectileFinished, 0);
  // The owner player speaks for a shot without an owner unit; nobody's shot sends nothing.
  a.Enter();
  shot->ownerUnit = nullptr;
  shot->ownerPlayer = 1;
  Weapon_SendImpactMessage(shot, shot);
  ASSERT_EQ(Net_Outbox().size(), 0u);  // player 1 is not local in A: the send is refused
  b.Enter();
  // Record 0 is still live in B after the detonation above, so it can stand for a shot of either
  // kind once its owner fields are rewritten.
  Projectile* theirs = &b.state->projectiles.records[0];
  theirs->ownerUnit = nullptr;
  theirs->ownerPlayer = 1;
  Weapon_SendImpactMessage(theirs, theirs);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 101);
  Net_Outbox().clear();
  theirs->ownerPlayer = kProjectileNoOwner;
  Weapon_SendImpactMessage(theirs, theirs);
  EXPECT_TRUE(Net_Outbox().empty());
}

// Builds a fire message by hand: kind at 0, start point at 1, target point at 13, weapon at 25,
// target unit at 31, firing unit at 33 and slot at 35. The unit numbers go low byte first, and a
// point is three 32-bit values, 12 bytes. Bytes not named stay 0.
std::vector<uint8_t> FireMessage(uint8_t weapon, uint16_t unit, uint8_t slot, uint16_t target) {
  std::vector<uint8_t> m(kFireMessageLength, 0);
  m[0] = kMsgFire;
  const Vec3i from = Px(100, 30, 100), to = Px(800, 20, 600);
  std::memcpy(&m[1], &from, 12);
  std::memcpy(&m[13], &to, 12);
  m[25] = weapon;
  m[31] = uint8_t(target);
  m[32] = uint8_t(target >> 8);
  m[33] = uint8_t(unit);
  m[34] = uint8_t(unit >> 8);
  m[35] = slot;
  m[27] = 0x34;  // an aim that must not reach the slot
  return m;
}

// Each row departs from an acceptable message in one respect, and the digest of B's whole state
// must stay the same. A refusal that came after part of the message had been stored would show up,
// for instance a slot's aim set before the launch failed.
TEST_F(TwoWorlds, HostileFireAndDetonationMessagesChangeNothing) {
  b.Enter();
  // One live shot of B's own, so a detonation could find something.
  const Vec3i mFrom = Px(800, 30, 600), mTo = Px(100, 10, 100);
  ASSERT_EQ(Projectile_LaunchDirect(&U_(b, 21)->weapons[0], U_(b, 21), &mFrom, &mTo, nullptr), 1);
  // Ballistic makes the launch depend on a positive speed, which the next line takes away. The
  // message is well formed in its other fields, so the refusal comes from the launch itself, after
  // the point where an aim could have been stored.
  U_(b, 1)->weapons[2].weaponType->flags |= kWeaponBallistic;  // a shell whose speed is 0 below
  b.state->weaponTypes[kInterceptor].weaponVelocity = 0;
  struct Case {
    const char* name;
    int32_t from;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortFire = FireMessage(kGun, 1, 0, 0);
  shortFire.pop_back();
  std::vector<uint8_t> longFire = FireMessage(kGun, 1, 0, 0);
  longFire.push_back(0);
  std::vector<uint8_t> meteorFromUnit = FireMessage(kShell, 0, 0, 0);
  std::vector<uint8_t> detonation(kDetonationMessageLength, 0);
  detonation[0] = kMsgDetonation;
  // Names B's live missile by its target point and weapon, so the altered copies below fail for
  // the one thing changed in them and not for want of a shot.
  std::memcpy(&detonation[1], &mTo, 12);
  detonation[13] = kMissile;
  std::vector<uint8_t> shortDetonation = detonation;
  shortDetonation.pop_back();
  std::vector<uint8_t> wrongWeapon = detonation;
  wrongWeapon[13] = kGun;
  const Case cases[] = {
      {"short", 100, shortFire},
      {"long", 100, longFire},
      {"slot 3", 100, FireMessage(kGun, 1, 3, 0)},
      {"slot 255", 100, FireMessage(kGun, 1, 255, 0)},
      {"the empty weapon", 100, FireMessage(0, 1, 0, 0)},
      {"weapon 255", 100, FireMessage(255, 1, 0, 0)},
      {"no firing unit", 100, FireMessage(kGun, 0, 0, 0)},
      {"unit 60000", 100, FireMessage(kGun, 60000, 0, 0)},
      {"a free slot", 100, FireMessage(kGun, 2, 0, 0)},
      {"another player's unit", 100, FireMessage(kGun, 21, 0, 0)},
      {"target 60000", 100, FireMessage(kGun, 1, 0, 60000)},
      {"a free target", 100, FireMessage(kGun, 1, 0, 22)},
      {"a stranger", 555, FireMessage(kGun, 1, 0, 0)},
      {"a non-meteor without a unit", 100, meteorFromUnit},
      {"a shell without speed", 100, FireMessage(kInterceptor, 1, 2, 0)},
      {"detonation short", 100, shortDetonation},
      {"detonation of another weapon", 100, wrongWeapon},
      {"detonation from a stranger", 555, detonation},
  };
  // Taken once, after the setup. Since no row may change the state, each starts from the same one
  // and their order does not matter.
  const uint64_t before = World_Digest(*b.state);
  for (const Case& c : cases) {
    if (c.bytes[0] == kMsgFire) {
      Weapon_ReceiveFireMessage(c.from, c.bytes.data(), int(c.bytes.size()));
    } else {
      Weapon_ReceiveImpactMessage(c.from, c.bytes.data(), int(c.bytes.size()));
    }
    EXPECT_EQ(World_Digest(*b.state), before) << c.name;
  }
  // The sound forms of the same messages do act.
  Weapon_ReceiveFireMessage(100, FireMessage(kGun, 1, 0, 21).data(), kFireMessageLength);
  EXPECT_EQ(b.state->projectiles.count, 2);
  // Sent as 101, player 1, who owns the missile in record 0.
  Weapon_ReceiveImpactMessage(101, detonation.data(), kDetonationMessageLength);
  EXPECT_NE(b.state->projectiles.records[0].flags & kProjectileFinished, 0);
}

// The receiver looks for the quarry by target point among its own records. A match must have an
// owner unit and belong to another player than the sender; if there is none, the interceptor still
// flies, with nothing to chase.
TEST_F(TwoWorlds, AnInterceptorFindsOnlyAnOwnedShotOfAnotherPlayer) {
  b.Enter();
  // A meteor (no owner unit) and the sender's own shot share the target point; neither is the
  // quarry.
  const Vec3i to = Px(800, 20, 600), sky = Px(800, 900, 600), fall = {0, -U, 0};
  ASSERT_EQ(Projectile_LaunchMeteor(b.state->weaponTypes + kMeteorWeapon, &sky, &fall, 0), 1);
  // A meteor launch takes a velocity and no target, so the shared target point is written by hand.
  b.state->projectiles.records[0].targetPoint = to;
  const Vec3i from = Px(100, 30, 100);
  ASSERT_EQ(Projectile_LaunchDirect(&U_(b, 1)->weapons[0], U_(b, 1), &from, &to, nullptr), 1);
  std::vector<uint8_t> m = FireMessage(kInterceptor, 1, 2, 0);
  m[26] = 1;
  Weapon_ReceiveFireMessage(100, m.data(), int(m.size()));
  ASSERT_EQ(b.state->projectiles.count, 3);
  EXPECT_EQ(b.state->projectiles.records[2].chased, nullptr);
  // B's own missile at that point is found.
  const Vec3i mFrom = Px(800, 30, 600);
  ASSERT_EQ(Projectile_LaunchDirect(&U_(b, 21)->weapons[0], U_(b, 21), &mFrom, &to, nullptr), 1);
  m[31] = 21;
  Weapon_ReceiveFireMessage(100, m.data(), int(m.size()));
  ASSERT_EQ(b.state->projectiles.count, 5);
  // Records 0 to 2 are the meteor, the gun's burst and the first interceptor; 3 is the missile and
  // 4 the second interceptor. The missile is the first record in the pool that meets the
  // conditions.
  EXPECT_EQ(b.state->projectiles.records[4].chased, &b.state->projectiles.records[3]);
}

}  // namespace

namespace {

// Sends the two kinds through the network queue and its dispatcher, where the tests above called
// the receive functions directly. A return of 1 counts the message as handled, and the pool shows
// that it reached the right receiver. The detonation repeats the target point and weapon of the
// fire message, which is what lets it find record 0.
TEST_F(TwoWorlds, TheDispatcherHandsFireAndDetonationMessagesOn) {
  b.Enter();
  const std::vector<uint8_t> fire = FireMessage(kGun, 1, 0, 21);
  Net_Deliver(100, fire.data(), int(fire.size()));
  EXPECT_EQ(Net_ProcessMessages(), 1);
  ASSERT_EQ(b.state->projectiles.count, 1);
  std::vector<uint8_t> detonation(kDetonationMessageLength, 0);
  detonation[0] = kMsgDetonation;
  const Vec3i to = Px(800, 20, 600);
  std::memcpy(&detonation[1], &to, 12);
  detonation[13] = kGun;
  Net_Deliver(100, detonation.data(), int(detonation.size()));
  EXPECT_EQ(Net_ProcessMessages(), 1);
  EXPECT_NE(b.state->projectiles.records[0].flags & kProjectileFinished, 0);
}

}  // namespace
