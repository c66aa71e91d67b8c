// The motion step: ground steering worked out by hand, the speed cap, refused cells, the
// script calls, the water contact, flight states and the saved record.
#include "orders/motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/pathfollower.h"
#include "orders/movegoal.h"
#include "tests/support/motion_fixture.h"
#include "tests/support/path_fixtures.h"
#include "tests/support/script_recorder.h"
#include "world/unitscript.h"

namespace {

constexpr int32_t P = 65536;

std::vector<std::string> Open(int w, int h) { return std::vector<std::string>(size_t(h), std::string(size_t(w), '.')); }

// Each call leaves a digit in static 0: StartMoving 1, MoveRate1..3 2..4, StopMoving 5; the
// value given to setSFXoccupy is appended to static 1.
constexpr const char* kMoveScript = R"(.statics 2
func StartMoving
PushStatic 0
Push 10
Multiply
Push 1
Add
PopStatic 0
Return
func MoveRate1
PushStatic 0
Push 10
Multiply
Push 2
Add
PopStatic 0
Return
func MoveRate2
PushStatic 0
Push 10
Multiply
Push 3
Add
PopStatic 0
Return
func MoveRate3
PushStatic 0
Push 10
Multiply
Push 4
Add
PopStatic 0
Return
func StopMoving
PushStatic 0
Push 10
Multiply
Push 5
Add
PopStatic 0
Return
func setSFXoccupy
PushStatic 1
Push 10
Multiply
PushLocal 0
Add
PopStatic 1
Return
)";

class MotionTest : public testing::Test {
 protected:
  MotionTest() : world(Open(64, 64)), file(Fixture_LoadScript(kMoveScript)) { script.AttachFile(file.get()); }
  ~MotionTest() override {
    for (int k = 1; k < world.count; ++k) world.units[size_t(k)].script = nullptr;
  }
  // A unit at the point with a straight path to the waypoint.
  Unit& Driving(int32_t px, int32_t pz, int16_t wx, int16_t wz, uint16_t heading = 0) {
    Unit& u = world.Spawn(1, px, pz, heading);
    u.script = &script;
    const PathPoint path[2] = {{int16_t(px), int16_t(pz)}, {wx, wz}};
    world.Ground(1)->SetPath(path, 2);
    return u;
  }
  void Tick() {
    world.Tick();
    script.RunAll(0);
  }

  MotionWorld world;
  ScriptFilePtr file;
  UnitScript script;
};

TEST_F(MotionTest, AUnitAcceleratesToItsMaximumSpeedAndTellsItsScriptTheSpeedBand) {
  // 0.25 px/tick^2 up to 2 px/tick: 8 ticks, 0.25 x (1 + ... + 8) = 9 px, then 2 px a tick.
  Unit& u = Driving(512, 900, 512, 100);
  const int32_t speeds[8] = {P / 4, P / 2, 3 * P / 4, P, 5 * P / 4, 3 * P / 2, 7 * P / 4, 2 * P};
  for (int t = 0; t < 8; ++t) {
    Tick();
    EXPECT_EQ(u.motion->speed, speeds[t]) << "tick " << t + 1;
  }
  EXPECT_EQ(u.position.z, (900 - 9) * P);
  Tick();
  Tick();
  EXPECT_EQ(u.motion->speed, 2 * P);
  EXPECT_EQ(u.position.z, (900 - 13) * P);
  EXPECT_EQ(u.position.x, 512 * P);
  EXPECT_EQ(u.motion->velocity.z, -2 * P);
  // Moving starts at 0.25 (rate 1), passes 1 px/tick at 1.25 (rate 2) and 1.5 at 1.75 (rate 3).
  EXPECT_EQ(script.Statics()[0], 1234);
  EXPECT_EQ((u.flags & kUnitFlagMoveRateMask) >> 2, 3u);
  // The unit left its first cell: its anchor follows the position.
  EXPECT_EQ(u.plotZ, ((900 - 13) - 16 + 8) >> 4);
}

TEST_F(MotionTest, AUnitBrakesToAStopOnItsLastWaypoint) {
  // Brake rate 0.125: the braking distance s^2 / 0.25 is 16 px at full speed. The unit runs at
  // 2 px/tick until 15 px are left (tick 27), then loses 0.125 a tick: 2 + 1.875 + ... + 0.125
  // = 17 px from z = 457 at the end of tick 26 to rest on z = 440 at tick 42.
  world.type.brakerate = 0x2000;
  Unit& u = Driving(200, 500, 200, 440);
  for (int t = 1; t <= 26; ++t) Tick();
  EXPECT_EQ(u.position.z, 455 * P);
  EXPECT_EQ(u.motion->speed, 2 * P);
  Tick();
  EXPECT_EQ(u.motion->speed, 2 * P - P / 8);
  for (int t = 28; t <= 41; ++t) Tick();
  EXPECT_EQ(u.motion->speed, P / 8);
  Tick();
  EXPECT_EQ(u.motion->speed, 0);
  EXPECT_EQ(u.position.z, 440 * P);
  EXPECT_EQ(u.position.x, 200 * P);
  // Within 5 px of it the waypoint was passed and the path ended.
  EXPECT_FALSE(world.Ground(1)->HasPath());
  const int32_t before = script.Statics()[0];
  Tick();
  EXPECT_EQ(u.position.z, 440 * P);
  // Rates 1, 2, 3 on the way up, 2 and 1 on the way down, then StopMoving once.
  EXPECT_EQ(before, 123432 * 10 + 5);
  EXPECT_EQ(script.Statics()[0], before);
}

TEST_F(MotionTest, AUnitTurnsTowardItsAimAtItsTurnRate) {
  // The waypoint lies due +x: heading 49152 (-16384), reached in 1024 steps.
  Unit& u = Driving(300, 300, 900, 300);
  for (int t = 1; t <= 12; ++t) {
    Tick();
    EXPECT_EQ(u.angles[1], uint16_t(65536 - 1024 * t)) << "tick " << t;
    EXPECT_EQ(u.motion->turn, -1024);
  }
}

TEST_F(MotionTest, DivisorsOfZeroFromTheTypeNeitherTrapNorRun) {
  // A turn rate of 0 never turns, so a unit facing away from its aim brakes (stays at rest).
  world.type.turnrate = 0;
  Unit& u = Driving(300, 300, 900, 300);
  for (int t = 0; t < 5; ++t) Tick();
  EXPECT_EQ(u.motion->speed, 0);
  EXPECT_EQ(u.angles[1], 0);
  // Facing its aim it accelerates as usual.
  Move_FreeMotion(&u);
  Unit& v = Driving(300, 300, 300, 100);
  Tick();
  EXPECT_EQ(v.motion->speed, P / 4);
  // A brake rate of 0: no braking distance, and without a path the speed stays.
  world.type.brakerate = 0;
  world.Ground(1)->SetPath(nullptr, 0);
  Tick();
  EXPECT_EQ(v.motion->speed, P / 4);
  // A maximum velocity of 0 caps the speed at 0.
  world.type.maxvelocity = 0;
  Move_Accelerate(&v, P);
  EXPECT_EQ(v.motion->speed, 0);
}

TEST_F(MotionTest, TheSpeedCapFollowsTheSlopeTableAndHalvesUnderWater) {
  Unit& u = world.Spawn(1, 300, 300);
  struct Case {
    int16_t angle;
    int32_t percent;
  } cases[] = {{-5 * 2048, 25}, {-32768, 25}, {-4 * 2048, 55}, {-3 * 2048, 70}, {-2 * 2048, 85},
               {-1, 100},       {0, 100},     {2047, 100},     {2048, 75},      {2 * 2048, 50},
               {3 * 2048, 25},  {4 * 2048, 20}, {5 * 2048, 15}, {32767, 15}};
  for (const Case& c : cases) {
    u.angles[2] = uint16_t(c.angle);
    EXPECT_EQ(Move_SpeedCap(&u), 2 * P * c.percent / 100) << c.angle;
  }
  u.angles[2] = 0;
  u.position.y = 15 * P;  // below the sea level of 16
  EXPECT_EQ(Move_SpeedCap(&u), P);
  world.type.flags |= kUnitCanHover;
  EXPECT_EQ(Move_SpeedCap(&u), 2 * P);
  world.type.flags = kUnitFloater;
  EXPECT_EQ(Move_SpeedCap(&u), 2 * P);
}

TEST(MotionBlocked, AUnitRefusedItsNextCellStaysInItsCellAtHalfSpeed) {
  // A rock two cells ahead of a 2 x 2 unit standing at anchor (4, 6).
  std::vector<std::string> rows(16, std::string(16, '.'));
  rows[4][4] = '#';
  MotionWorld world(rows);
  Unit& u = world.Spawn(1, 80, 112);
  const PathPoint path[2] = {{80, 112}, {80, 16}};
  world.Ground(1)->SetPath(path, 2);
  u.motion->speed = 2 * P;
  for (int t = 0; t < 40; ++t) world.Tick();
  EXPECT_TRUE(u.motion->state & kMotionBlocked);
  // Anchor (4, 5) would cover the rock: the unit stays in (4, 5) or before, pressed to
  // within 8 px of its cell's footprint centre.
  EXPECT_EQ(u.plotX, 4);
  EXPECT_GE(u.plotZ, 5);
  const int32_t centre = (u.plotZ * 16 + 16) * P;
  EXPECT_GE(u.position.z, centre - (8 * P - 1));
  EXPECT_LE(u.motion->speed, P);
}

TEST_F(MotionTest, WaterContactReportsLandSurfaceWaterlineAndSubmerged) {
  // Sea level 16, waterline 6, model top 20 px.
  world.type.waterline = 6;
  Unit& u = world.Spawn(1, 300, 300);
  u.script = &script;
  struct Case {
    int32_t y;
    int32_t want;
  } cases[] = {{17, 4}, {12, 1}, {10, 2}, {11, 2}, {13, 1}, {-5, 3}, {0, 3}, {-4, 3}, {30, 4}};
  for (const Case& c : cases) {
    u.position.y = c.y * P;
    Move_UpdateWaterContact(&u);
    EXPECT_EQ(u.occupyState, c.want) << c.y;
  }
  script.RunAll(0);
  // Only changes reach the script: 4 1 2 1 3 4.
  EXPECT_EQ(script.Statics()[1], 412134);
  u.flags &= ~kUnitLayerMask;
  Move_UpdateWaterContact(&u);
  EXPECT_EQ(u.occupyState, 0);
}

TEST_F(MotionTest, LandingStopsAndDeactivatesTakingOffActivatesOtherStatesAreIgnored) {
  Unit& u = world.Spawn(1, 300, 300);
  Move_SetFlightState(&u, 2);
  EXPECT_EQ(u.motion->state & kMotionFlightMask, 2);
  EXPECT_TRUE(u.activity & kActivityActive);
  u.motion->speed = P;
  u.motion->velocity = Vec3i{P, 0, P};
  for (int bad : {0, 3, -1, 7}) {
    Move_SetFlightState(&u, bad);
    EXPECT_EQ(u.motion->state & kMotionFlightMask, 2);
  }
  Move_SetFlightState(&u, 1);
  EXPECT_EQ(u.motion->speed, 0);
  EXPECT_EQ(u.motion->velocity.x, 0);
  EXPECT_FALSE(u.activity & kActivityActive);
  EXPECT_EQ(u.motion->state & kMotionFlightMask, 1);
}

TEST_F(MotionTest, TheRecordSurvivesItsBoxAndAShortOrBadBoxChangesNothingItShouldNot) {
  Unit& u = world.Spawn(1, 300, 300);
  u.unitNumber = 0x1a;
  UnitMotion& m = *u.motion;
  m.velocity = Vec3i{-3 * P, 7, -1};
  m.lean = Vec3i{-100000, 5, 123456789};
  m.speed = 0x12345;
  m.turn = -1024;
  u.footprintTick = -77;
  m.state = kMotionAirborne | kMotionBlocked;
  OrbaBank bank;
  bank.SelectAccount("Units");
  ASSERT_EQ(Move_SaveMotion(&u, &bank), 1);
  ASSERT_TRUE(bank.SelectBoxByName("u001amob"));
  EXPECT_EQ(bank.GetBoxSize(), kMotionBoxSize);
  m = UnitMotion{m.follower, m.moveClass};
  u.footprintTick = 0;
  ASSERT_EQ(Move_LoadMotion(&u, &bank), 1);
  EXPECT_EQ(m.velocity.x, -3 * P);
  EXPECT_EQ(m.velocity.y, 7);
  EXPECT_EQ(m.lean.z, 123456789);
  EXPECT_EQ(m.lean.x, -100000);
  EXPECT_EQ(m.speed, 0x12345);
  EXPECT_EQ(m.turn, -1024);
  EXPECT_EQ(u.footprintTick, -77);
  EXPECT_EQ(m.state, kMotionAirborne | kMotionBlocked);
  // A flight state of 3 in the box keeps the unit's own.
  uint8_t box[kMotionBoxSize] = {};
  box[34] = 3;
  bank.SelectBoxByName("u001amob");
  bank.SeekBox(0);
  bank.WriteBox(box, kMotionBoxSize);
  m.state = kMotionOnGround;
  ASSERT_EQ(Move_LoadMotion(&u, &bank), 1);
  EXPECT_EQ(m.state, kMotionOnGround);
  // A short box is refused whole.
  OrbaBank shortBank;
  shortBank.SelectAccount("Units");
  shortBank.SelectBoxByName("u001amob");
  shortBank.WriteBox(box, kMotionBoxSize - 1);
  m.speed = 99;
  EXPECT_EQ(Move_LoadMotion(&u, &shortBank), 0);
  EXPECT_EQ(m.speed, 99);
}

TEST_F(MotionTest, EachUnitGetsTheFollowerOfItsOwnerAndFlight) {
  Unit& local = world.Spawn(1, 300, 300);
  EXPECT_NE(dynamic_cast<LocalGroundFollower*>(local.motion->follower), nullptr);
  world.units[2].owner = &g_gameState->players[1];
  Unit& remote = world.Spawn(2, 400, 300);
  EXPECT_NE(dynamic_cast<RemoteGroundFollower*>(remote.motion->follower), nullptr);
  world.type.flags |= kUnitCanFly;
  Move_FreeMotion(&remote);
  Unit& remoteAir = world.Spawn(2, 400, 300);
  EXPECT_NE(dynamic_cast<RemoteAirFollower*>(remoteAir.motion->follower), nullptr);
  Unit& localAir = world.Spawn(3, 500, 300);
  EXPECT_NE(dynamic_cast<LocalAirFollower*>(localAir.motion->follower), nullptr);
  // On the ground an aircraft does not steer: it stays put.
  localAir.motion->speed = P;
  Move_SteerAir(&localAir);
  EXPECT_EQ(localAir.motion->speed, 0);
}

}  // namespace

namespace {

TEST_F(MotionTest, AnAircraftTurnsAndAcceleratesTowardItsGoalByTheAirRules) {
  // At rest at (400, 32, 500), airborne, its goal 200 px due +x at cruise height 0 + 32.
  world.type.flags |= kUnitCanFly;
  Unit& u = world.Spawn(1, 400, 500);
  Move_SetFlightState(&u, 2);
  auto mission = EventMission();
  mission->owner = &u;
  TargetGoal goal(mission.get(), Vec3i{600 * P, 0, 500 * P});
  u.motion->follower->SetGoal(&goal);
  Tick();
  // Drag keeps 1 - 0.25 / 2 of nothing; no vertical error; the heading turns 1024 toward
  // -16384; k = -sqrt(0.5 / 200) = -0.05 and the wanted change k x (-200) - (0 - 200) = 210 px
  // is cut to the acceleration, 0.25 px along +x.
  EXPECT_EQ(u.angles[1], uint16_t(-1024));
  EXPECT_EQ(u.motion->turn, -1024);
  EXPECT_EQ(u.motion->velocity.x, P / 4);
  EXPECT_EQ(u.motion->velocity.y, 0);
  EXPECT_EQ(u.motion->velocity.z, 0);
  EXPECT_EQ(u.motion->speed, P / 4);
  EXPECT_EQ(u.motion->lean.x, P / 4);
  EXPECT_EQ(u.position.x, 400 * P + P / 4);
  // Airborne it moves on the air layer.
  EXPECT_EQ(u.flags & kUnitLayerMask, kUnitLayerAir);
  // The lean decays by 0.95 a tick before this tick's change is added.
  const int32_t lean = u.motion->lean.x;
  const Vec3i before = u.motion->velocity;
  Tick();
  EXPECT_EQ(u.motion->lean.x, int32_t((int64_t(lean) * 62259 >> 16) + (u.motion->velocity.x - before.x)));
  u.motion->follower->SetGoal(nullptr);
}

TEST_F(MotionTest, ARemoteUnitTakesItsBlockedBitFromTheMessage) {
  world.units[2].owner = &g_gameState->players[1];
  Unit& u = world.Spawn(2, 200, 200);
  u.motion->state |= kMotionBlocked;
  u.motion->velocity = Vec3i{0, 0, -16 * P};  // a whole cell ahead, and the cell is free
  Move_ApplyVelocity(&u);
  EXPECT_EQ(u.plotZ, (200 - 8) >> 4);
  EXPECT_GE(u.position.z, (200 - 8) * P + 1);
  u.motion->state &= ~kMotionBlocked;
  Move_ApplyVelocity(&u);
  EXPECT_LT(u.plotZ, (200 - 8) >> 4);
}

}  // namespace
