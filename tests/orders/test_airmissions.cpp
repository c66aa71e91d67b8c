/*
 * Runs the aircraft order handlers through their states and checks the result code, the goal, the
 * wait mask and the order queue each call leaves. Most tests put an order at the head of unit 1's
 * queue in a chosen state, call its handler directly with event bits and set the next state by
 * hand, because the handler reports MR_NEXT_STATE without moving on itself. The move and patrol
 * tests go through the executor with Give, Arrive and Tick. Unit types, the map and the recorded
 * replies are shared, so loops reset the queue and type flags, and pointers set by hand are put
 * back.
 */
#include "orders/airmissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "orders/airpads.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "tests/support/air_fixture.h"
#include "tests/support/ascii_map.h"
#include "tests/support/ground_fixture.h"
#include "tests/support/script_asm.h"
#include "tests/support/script_recorder.h"
#include "world/scriptfile.h"
#include "world/units.h"
#include "world/unitupdate.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

using namespace airfixture;


// --- Shared steps ------------------------------------------------------------------------------

TEST_F(AirTest, HeadingOffsetsPointAlongTheHeading) {
  // A full turn is 65536 units, so -16384 is the same direction as 49152, three quarters of a
  // turn.
  struct Case {
    int angle;
    Vec3i expected;
  } cases[] = {
      {0, {0, 0, -100 * kPx}},       // heading 0 looks towards smaller z
      {16384, {-100 * kPx, 0, 0}},   // a quarter turn: towards smaller x
      {32768, {0, 0, 100 * kPx}},
      {-16384, {100 * kPx, 0, 0}},
  };
  for (const Case& c : cases) {
    Vec3i out;
    Vec3_FromHeading(&out, c.angle, 100 * kPx);
    EXPECT_TRUE(Same(out, c.expected)) << c.angle;
  }
  Vec3i sum;
  Vec3_Add(&sum, Px(1, 2, 3), Px(10, 20, 30));
  EXPECT_TRUE(Same(sum, Px(11, 22, 33)));
  // The heading from a point towards another, then that far along it, lands on the other.
  const Vec3i from = Px(100, 100), to = Px(100, 400);
  // The heading here is 32768, half a turn, and the points are 300 pixels apart, so the step adds
  // exactly 300 to z. This pins the two functions to the same convention of angles.
  EXPECT_TRUE(Same(Air_Ahead(from, Move_HeadingToward(from, to), 300), to));
}

// Worked for (333, 222): (333 - 8) / 16 gives cell 20 and centre 336, (222 - 8) / 16 gives cell 13
// and centre 224. The height 7 passes through unchanged.
TEST_F(AirTest, ThePointSnapsToTheCentreOfTheFootprintsCell) {
  // 2 x 2 cells: cell = (x - 16 + 8) / 16 rounded down, centre = cell x 16 + 16.
  EXPECT_TRUE(Same(Air_SnapToFootprint(&u, Px(333, 222, 7)), Px(336, 224, 7)));
  // 8 and 23 are the two ends of one snapping interval: (8 - 8) / 16 and (23 - 8) / 16 both give
  // cell 0.
  EXPECT_TRUE(Same(Air_SnapToFootprint(&u, Px(8, 23)), Px(16, 16)));
  // 24 is the first value of the next interval: (24 - 8) / 16 = 1, so the centre jumps from 16 to
  // 32.
  EXPECT_TRUE(Same(Air_SnapToFootprint(&u, Px(24, 24)), Px(32, 32)));
}

TEST_F(AirTest, TakeOffClimbsToHalfTheCruiseAltitudeOnlyWhenLanded) {
  gw.Place(1, 300, 200);
  UnitMission* m = AtHead("VTOL_Move", 0);
  // The last argument is an extra event to wake on, added to the movement events in the wait mask.
  Mission_VtolTakeOff(&u, m, EV_TARGET_GONE);
  EXPECT_EQ(u.motion->state & kMotionFlightMask, kMotionAirborne);
  EXPECT_TRUE(u.activity & kActivityActive);
  EXPECT_EQ(m->waitMask, kMoveEvents | EV_TARGET_GONE);
  ASSERT_NE(Goal(), nullptr);
  // The goal keeps the unit's own x and z, so the climb is straight up; 50 below is half the
  // cruise altitude of 100.
  EXPECT_EQ(Goal()->position.x, 300 * kPx);
  EXPECT_EQ(Goal()->position.z, 200 * kPx);
  EXPECT_TRUE(Goal()->flags & kTargetHeight);
  EXPECT_EQ(Goal()->height, 50);
  // Already in the air: no new goal and the wait mask stays.
  m->SetGoal(nullptr);
  // A marker that differs from what a climb would write, so an unwanted write to the mask shows up
  // below.
  m->waitMask = EV_TIMER;
  Mission_VtolTakeOff(&u, m, EV_TARGET_GONE);
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  EXPECT_EQ(m->waitMask, EV_TIMER);
}

TEST_F(AirTest, AnAircraftOutsideTheMapFliesEightHundredPixelsTowardsTheMiddle) {
  g_gameState->map.cameraLimitX = 2000;
  g_gameState->map.cameraLimitY = 1000;  // the middle is (1000, 500)
  gw.Place(1, -300, 500);
  UnitMission* m = AtHead("VTOL_LandIfCan", 0);
  // The unit stands at x = -300 and still counts as inside: the bucket decides, not the
  // coordinates.
  EXPECT_FALSE(Air_ReturnToMap(&u, m));
  u.bucket = &g_gameState->occupancy.outside;
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, 0), MR_CONTINUE);
  // The state stays 0, so the next call starts with the same check and the landing proper waits
  // until the aircraft is back on the map.
  EXPECT_EQ(m->state, 0);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  ASSERT_NE(Goal(), nullptr);
  // The middle lies due east at the same z, so the 800 pixels all go into x: -300 + 800 = 500.
  EXPECT_EQ(Goal()->position.x, 500 * kPx);
  EXPECT_EQ(Goal()->position.z, 500 * kPx);
  EXPECT_EQ(Goal()->radius, 128);
  u.bucket = nullptr;
}

TEST_F(AirTest, ADamagedAircraftTurnsToAnActivePadOfItsOwnerInReach) {
  Unit& base = gw.unit(2);
  base.type = &pad;
  base.activity = kActivityActive;
  gw.Place(1, 100, 100);
  // The aircraft stays at x = 100, so pad x 3940 is exactly 3840 pixels away and still in reach,
  // while 3941 is one too many. Health has to be below 75 of 100; 75 itself does not count as
  // damaged.
  struct Case {
    const char* what;
    int16_t health;
    int32_t padX;
    uint8_t activity;
    bool lands;
  } cases[] = {
      {"below three quarters, pad 3000 pixels off", 74, 3100, kActivityActive, true},
      {"at three quarters", 75, 3100, kActivityActive, false},
      {"pad at 3840 pixels", 74, 3940, kActivityActive, true},
      {"pad beyond 3840 pixels", 74, 3941, kActivityActive, false},
      {"pad switched off", 10, 500, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission_ClearQueue(&u, 1);
    u.health = c.health;
    gw.Place(2, c.padX, 100);
    base.activity = c.activity;
    UnitMission* m = AtHead("VTOL_Patrol", 2, nullptr, nullptr);
    // Set to something other than 0 so that the check below can tell that pushing the landing in
    // front cleared the mask of the interrupted patrol.
    m->waitMask = kMoveEvents;
    EXPECT_EQ(Air_SeekLandingPad(&u, m), c.lands);
    if (c.lands) {
      ASSERT_NE(u.missions, m);
      EXPECT_EQ(u.missions->type, T("VTOL_Landing"));
      EXPECT_EQ(u.missions->target.target, &base);
      EXPECT_EQ(m->waitMask, 0u);
    } else {
      EXPECT_EQ(u.missions, m);
    }
  }
  // A pad of another player never counts.
  Mission_ClearQueue(&u, 1);
  u.health = 10;
  gw.Place(2, 500, 100);
  base.activity = kActivityActive;
  // The pad is active and near and the health is 10, so the owner is the one condition left to
  // refuse it.
  base.owner = gw.unit(5).owner;
  EXPECT_FALSE(Air_SeekLandingPad(&u, AtHead("VTOL_Patrol", 2)));
  base.owner = u.owner;
}

// --- VTOL_Move ---------------------------------------------------------------------------------

TEST_F(AirTest, AMoveTakesOffFliesToTheSnappedPointAndSaysArrivedOnlyAsTheLastOrder) {
  gw.Place(1, 100, 100);
  const Vec3i to = Px(333, 222);
  gw.world.Give("VTOL_Move", 0, 1, nullptr, &to);
  gw.Tick();
  ASSERT_NE(u.missions, nullptr);
  // The first tick ran the take-off of state 0 and moved the order on to state 1, where it waits
  // for the climb to end.
  EXPECT_EQ(u.missions->state, 1);  // climbing
  EXPECT_EQ(Goal()->height, 50);
  Arrive();
  gw.Tick();
  EXPECT_EQ(u.missions->state, 2);
  EXPECT_TRUE(Same(GoalPoint(), Px(336, 224)));
  // Without a radius of its own the goal has to be reached itself, unlike patrol points, which
  // count as reached from a distance.
  EXPECT_FALSE(Goal()->flags & kTargetRadius);
  const int32_t count = replies.count;
  Arrive();
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
  EXPECT_EQ(replies.count, count + 1);
  EXPECT_EQ(replies.lastCategory, kReplyArrived);
  // With another order behind it the move ends without the reply.
  UnitMission* m = AtHead("VTOL_Move", 2);
  // A direct call does not remove the finished order, so both stay queued and the handler can see
  // that something follows.
  Mission_Append(&u, new UnitMission(T("VTOL_Move"), nullptr, &to, 0, 0, 0));
  const int32_t before = replies.count;
  EXPECT_EQ(Mission_VTOL_Move(&u, m, EV_ARRIVED), MR_DONE);
  EXPECT_EQ(replies.count, before);
}

TEST_F(AirTest, AnOrderForAUnitThatCannotFlyClearsTheQueue) {
  // The plain unit type replaces the flyer, and events are 0, so the refusal comes from the type
  // alone.
  u.type = &gw.world.unitType;
  const char* types[] = {"VTOL_Standby", "VTOL_Move", "VTOL_LandIfCan", "VTOL_Patrol", "VTOL_Landing"};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    Mission_ClearQueue(&u, 1);
    UnitMission* m = AtHead(type, 0, &gw.unit(2));
    // Going through the type table also checks that each of these names leads to a handler that
    // makes this test.
    EXPECT_EQ(Mission_GetType(T(type)).handler(&u, m, 0), MR_CLEAR_ALL);
  }
  u.type = &flyer;
}

// --- VTOL_Standby ------------------------------------------------------------------------------

TEST_F(AirTest, AnIdleAircraftInTheAirLandsAndOneWithCargoHovers) {
  gw.Place(1, 400, 300);
  UnitMission* m = AtHead("VTOL_Standby", 0);
  EXPECT_EQ(Mission_VTOL_Standby(&u, m, 0), MR_NEXT_STATE);
  // The origin is kept in whole pixels, not in 16.16 like positions.
  EXPECT_EQ(m->originX, 400);
  EXPECT_EQ(m->originZ, 300);
  EXPECT_EQ(m->waitMask, EV_TARGET_CLOAKED | EV_TIMER);
  // On the ground it only watches.
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_Standby(&u, m, 0), MR_CONTINUE);
  // The handler sets the state back itself and returns MR_CONTINUE, so standby loops between
  // states 1 and 2.
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(u.missions, m);
  // Flying without cargo it lands.
  Fly();
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_Standby(&u, m, 0), MR_DONE);
  ASSERT_NE(u.missions, m);
  EXPECT_EQ(u.missions->type, T("VTOL_LandIfCan"));
  Mission_ClearQueue(&u, 1);
  // With cargo it hovers within 8..39 pixels of the standby point at cruise altitude.
  Unit& cargo = gw.unit(3);
  // Only the link from the carrier is set, which is enough for the handler to see cargo. It is
  // cleared at the end because nothing was really attached.
  u.firstCargo = &cargo;
  m = AtHead("VTOL_Standby", 0);
  Mission_VTOL_Standby(&u, m, 0);
  m->state = 2;
  gw.Place(1, 900, 900);  // the standby point stays where the order started
  EXPECT_EQ(Mission_VTOL_Standby(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(m->state, 1);
  ASSERT_NE(Goal(), nullptr);
  const int64_t dx = (Goal()->position.x >> 16) - 400, dz = (Goal()->position.z >> 16) - 300;
  // The limits leave a pixel of slack because each axis is rounded down. A point 8 pixels off
  // diagonally is 5.66 on each axis, which becomes 5 and 5: 50, still above 49.
  EXPECT_GE(dx * dx + dz * dz, 7 * 7);
  EXPECT_LE(dx * dx + dz * dz, 40 * 40);
  EXPECT_EQ(Goal()->height, 100);
  u.firstCargo = nullptr;
}

// --- VTOL_LandIfCan ----------------------------------------------------------------------------

TEST_F(AirTest, LandingWhereItStandsAimsAtTheGroundOrTheSeaFloor) {
  // With cells of 16 pixels the four land rows end at z = 64, so z = 32 is land, and 96 and the
  // later 112 are water.
  AsciiMap map({std::string(32, '.'), std::string(32, '.'), std::string(32, '.'), std::string(32, '.'),
                std::string(32, '~'), std::string(32, '~'), std::string(32, '~'), std::string(32, '~')});
  struct Case {
    const char* what;
    int32_t z;
    uint32_t flags;
    int16_t height;
  } cases[] = {
      {"on land", 32, 0, 0},
      // Water 10 below the sea level 16: the floor is 10 below the water line.
      {"over water, amphibious", 96, kUnitAmphibious, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission_ClearQueue(&u, 1);
    // The type is shared by the cases, so the flag from the case before has to be taken off first.
    flyer.flags = (flyer.flags & ~kUnitAmphibious) | c.flags;
    flyer.maxwaterdepth = 255;
    gw.Place(1, 64, c.z);
    Fly();
    // Switched on beforehand so that the check after the call proves that the descent switches the
    // unit off.
    u.activity = kActivityActive;
    UnitMission* m = AtHead("VTOL_LandIfCan", 1);
    EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, 0), MR_NEXT_STATE);
    ASSERT_NE(Goal(), nullptr);
    EXPECT_EQ(Goal()->height, c.height);
    EXPECT_EQ(m->waitMask, kMoveEvents);
    EXPECT_FALSE(u.activity & kActivityActive);
    m->state = 2;
    EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, EV_ARRIVED), MR_DONE);
    EXPECT_EQ(u.motion->state & kMotionFlightMask, kMotionOnGround);
  }
  // An aircraft that may not stand on water looks for a spot instead of landing there.
  Mission_ClearQueue(&u, 1);
  // The permitted water depth stays at 255 from the loop, so the missing amphibious flag alone
  // rules out the water.
  flyer.flags &= ~kUnitAmphibious;
  gw.Place(1, 256, 112);
  Fly();
  UnitMission* m = AtHead("VTOL_LandIfCan", 1);
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, 0), MR_CONTINUE);
  ASSERT_NE(Goal(), nullptr);
  EXPECT_LT(Goal()->position.z >> 16, 80);  // a dry spot, north of the shore
  // It stays in state 1, so after reaching the dry spot the same test for a landing place runs
  // again there.
  EXPECT_EQ(m->state, 1);
}

TEST_F(AirTest, OverABlockedAreaTwelveSpotsAreTriedThenItCirclesTheTarget) {
  // Every cell is blocked, so no try can succeed and the search has to use up its limit.
  AsciiMap map(std::vector<std::string>(64, std::string(64, '#')));
  gw.Place(1, 512, 512);
  Fly();
  const Vec3i target = Px(600, 600);
  UnitMission* m = AtHead("VTOL_LandIfCan", 1, nullptr, &target);
  m->param1 = 21845;
  // A fixed seed lets the test count the random draws made inside the handler.
  Math_SeedRandom(99);
  // After an arrival the angle turns by a third of a turn: to 0, so the point lies 160 pixels
  // towards smaller z.
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, EV_ARRIVED), MR_CONTINUE);
  EXPECT_EQ(m->param1, 0);
  EXPECT_TRUE(Same(GoalPoint(), Px(600, 440)));
  EXPECT_EQ(Goal()->radius, 64);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  // Twelve tries of two draws each.
  const int32_t next = Math_Random(1000);
  // The same seed and 24 draws by hand must leave the generator where the handler left it. This
  // relies on each draw advancing it by one step whatever its bound, so adding or dropping a draw
  // in the search breaks the test.
  Math_SeedRandom(99);
  for (int i = 0; i < 24; ++i) Math_Random(2);
  EXPECT_EQ(Math_Random(1000), next);
  // Woken without a movement event the angle stays.
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, EV_TIMER), MR_CONTINUE);
  EXPECT_EQ(m->param1, 0);
}

TEST_F(AirTest, LandIfCanEndsAtOnceBehindAnotherOrderOrWithoutARoute) {
  UnitMission* m = AtHead("VTOL_LandIfCan", 1);
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, EV_NO_ROUTE), MR_DONE);
  Mission_Append(&u, new UnitMission(T("VTOL_Move"), nullptr, nullptr, 0, 0, 0));
  // The order behind it is looked at before any landing step: the flight state and the goal below
  // are untouched.
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, 0), MR_DONE);
  EXPECT_EQ(u.motion->state & kMotionFlightMask, kMotionOnGround);
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  // Touch-down without the arrival: the order fails.
  m->state = 2;
  // Drops the appended move too, so the order made next stands alone in its queue.
  Mission_ClearQueue(&u, 1);
  m = AtHead("VTOL_LandIfCan", 2);
  EXPECT_EQ(Mission_VTOL_LandIfCan(&u, m, EV_TIMER), 8);
}

// --- VTOL_Evade --------------------------------------------------------------------------------

TEST_F(AirTest, AnEvasionDodgesSidewaysByTheRangeThenTwiceIt) {
  // The dodge distance comes from this weapon's range, 200 pixels.
  u.weapons[0].weaponType = &gun;
  gw.Place(1, 1000, 1000);
  u.angles[1] = 0;  // heading towards smaller z
  UnitMission* m = AtHead("VTOL_Evade", 0);
  // The type takes no target of its own (order flags 0): the handler is given one directly.
  m->target.Set(&gw.unit(5));
  EXPECT_EQ(Mission_VTOL_Evade(&u, m, 0), MR_NEXT_STATE);
  // Side 0 turns the heading by +16384 (towards smaller x), side 1 by -16384.
  const int32_t side = m->param1 == 0 ? -1 : 1;
  // The handler picks the side itself and keeps it in param1, so the expected point is derived
  // from that: param1 0 gives x = 800, otherwise 1200.
  EXPECT_TRUE(Same(GoalPoint(), Px(1000 + side * 200, 1000)));
  EXPECT_EQ(m->waitMask, 0x100e8u);
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_Evade(&u, m, 0), MR_NEXT_STATE);
  // The unit has not moved between the calls, so the second leg is 400 pixels from the same place,
  // to the same side as the first.
  EXPECT_TRUE(Same(GoalPoint(), Px(1000 + side * 400, 1000)));
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_Evade(&u, m, 0), MR_DONE);
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_Evade(&u, m, EV_TARGET_GONE), MR_DONE);
  EXPECT_EQ(Mission_VTOL_Evade(&u, m, EV_TARGET_CLOAKED), MR_DONE);
  m->target.Clear();
  EXPECT_EQ(Mission_VTOL_Evade(&u, m, 0), MR_DONE);
}

// --- VTOL_Patrol -------------------------------------------------------------------------------

TEST_F(AirTest, APatrolFliesPastEachPointAndTurnsRoundTheRoute) {
  gw.Place(1, 100, 100);
  Fly();
  const Vec3i to = Px(600, 100);
  gw.world.Give("VTOL_Patrol", 0, 1, nullptr, &to);
  gw.Tick();
  // The loop is closed with a leg back to where the patrol started.
  ASSERT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("VTOL_Patrol"), T("VTOL_Patrol")}));
  UnitMission* first = u.missions;
  // One tick is enough to get here because the aircraft already flies and has no climb to wait
  // for.
  EXPECT_EQ(first->state, 2);
  // Heading east, the goal lies 320 pixels beyond the point, reached within 336.
  EXPECT_TRUE(Same(GoalPoint(), Px(920, 100)));
  // The goal at 920 less 336 is 584: flying in from the west, the aircraft arrives 16 pixels
  // before the patrol point and need not slow down on it.
  EXPECT_EQ(Goal()->radius, 336);
  EXPECT_EQ(first->waitMask, kMoveEvents | EV_TIMER);
  // The aircraft is moved by hand, since the next leg's heading is taken from where it is.
  gw.Place(1, 700, 100);
  Arrive();
  gw.Tick();
  // The next point heads the queue; from (700, 100) it flies west to 320 beyond (100, 100).
  ASSERT_NE(u.missions, first);
  // The finished leg went to the back of the queue instead of being deleted, which keeps the
  // patrol going round.
  EXPECT_EQ(u.missions->next, first);
  EXPECT_TRUE(Same(GoalPoint(), Px(-220, 100)));
}

// --- VTOL_Landing ------------------------------------------------------------------------------

// A pad whose script names spots 2 and 3 of its five pieces; the other answers stay -1.
class PadTest : public AirTest {
 protected:
  PadTest() {
    file = ScriptFile_LoadBytes(bytes.data(), bytes.size(), "pad");
    script = std::make_unique<RecordingScriptMachine>(file);
    base.type = &pad;
    base.script = script.get();
    base.activity = kActivityActive;
    gw.Place(2, 600, 600);
    u.weapons[0].weaponType = &gun;
  }
  // The order matters: queues are emptied first, units still on the pad are detached while its
  // script exists, then the pad lets go of the script machine, and the file it was built from is
  // unloaded last.
  ~PadTest() override {
    for (int i = 1; i < 8; ++i) Mission_ClearQueue(&gw.unit(i), 1);
    for (int i = 1; i < 8; ++i)
      if (gw.unit(i).transporter == &base) Unit_AttachToTransport(&gw.unit(i), nullptr, -1, 1);
    base.script = nullptr;
    script.reset();
    ScriptFile_Unload(file);
  }
  // Pieces count from 0, so spot1 is 2 and spot2 is 3. Locals 0 and 2 receive them and 1 and 3
  // stay unset, so the search has to step over a gap between two valid spots.
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(
      ".piece base deck spot1 spot2 light\n"
      "func QueryLandingPad\n  AddLocal\n  AddLocal\n  AddLocal\n  AddLocal\n"
      "  Push 2\n  PopLocal 0\n  Push 3\n  PopLocal 2\n  Return\n");
  ScriptFile* file = nullptr;
  std::unique_ptr<RecordingScriptMachine> script;
  Unit& base = gw.unit(2);
};

TEST_F(PadTest, TheFirstFreeNamedSpotIsPicked) {
  EXPECT_EQ(Mission_FindFreeLandingPad(&base, -1), 2);
  EXPECT_EQ(Mission_FindFreeLandingPad(&base, 3), 3);   // the preferred spot while free
  EXPECT_EQ(Mission_FindFreeLandingPad(&base, 99), 2);  // no piece of the pad
  // A spot is taken when a unit in the pad's cargo chain has that piece number. The chain is
  // linked by hand here, without setting a transporter.
  gw.unit(3).attachPiece = 2;
  base.firstCargo = &gw.unit(3);
  EXPECT_EQ(Mission_FindFreeLandingPad(&base, 2), 3);
  gw.unit(4).attachPiece = 3;
  gw.unit(3).nextLink = &gw.unit(4);
  EXPECT_EQ(Mission_FindFreeLandingPad(&base, -1), -1);
  // The destructor detaches units by their transporter, which these never had, so the links have
  // to be undone here.
  base.firstCargo = nullptr;
  gw.unit(3).nextLink = nullptr;
  gw.unit(3).attachPiece = gw.unit(4).attachPiece = 255;
  EXPECT_EQ(Mission_FindFreeLandingPad(nullptr, -1), -1);
}

TEST_F(PadTest, AnAircraftClosesInDescendsAndIsRepairedOnTheSpot) {
  gw.Place(1, 100, 600);
  u.health = 40;
  UnitMission* m = AtHead("VTOL_Landing", 0, &base);
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_NEXT_STATE);
  EXPECT_EQ(m->waitMask, kMoveEvents);  // the climb
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_CONTINUE);
  // With a free spot the handler skips the circling: it sets state 2 itself and returns
  // MR_CONTINUE.
  EXPECT_EQ(m->state, 2);
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_NEXT_STATE);
  ASSERT_NE(Goal(), nullptr);
  EXPECT_EQ(Goal()->target.target, &base);
  // Piece -1 aims at the pad as a whole; a spot is chosen once the aircraft is within 160 pixels.
  EXPECT_EQ(Goal()->piece, -1);
  EXPECT_EQ(Goal()->radius, 160);
  m->state = 3;
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  // From here on param1 holds the chosen spot, piece 2, and the goal narrows to 48 pixels round
  // it.
  EXPECT_EQ(m->param1, 2);
  EXPECT_EQ(Goal()->piece, 2);
  EXPECT_EQ(Goal()->radius, 48);
  m->state = 5;
  // The timer renews the descent goal at height 0 over the piece; the arrival is what moves the
  // order on to touch-down.
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, EV_TIMER), MR_CONTINUE);
  EXPECT_EQ(Goal()->piece, 2);
  EXPECT_EQ(Goal()->height, 0);
  EXPECT_EQ(m->waitMask, 0xe8u | EV_TIMER);
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  m->state = 6;
  {
    MissionCallScope scope;  // as the executor calls it: being carried clears the unit's orders
    EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_DONE);
  }
  EXPECT_EQ(u.transporter, &base);
  EXPECT_EQ(u.attachPiece, 2);
  // The landing order is gone, and the repair stands in front of the order that marks the unit as
  // carried, so it runs while the aircraft sits on the pad.
  EXPECT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("SELFREPAIR"), T("BECARRIED")}));
  EXPECT_EQ(u.missions->target.target, &base);
}

TEST_F(PadTest, AFullPadIsCircledAndATakenSpotRestartsTheLanding) {
  gw.unit(3).attachPiece = 2;
  gw.unit(4).attachPiece = 3;
  base.firstCargo = &gw.unit(3);
  gw.unit(3).nextLink = &gw.unit(4);
  UnitMission* m = AtHead("VTOL_Landing", 1, &base);
  // In state 1 param1 is the angle of the circle, not a spot number as in the later states.
  m->param1 = 0;
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(m->state, 1);
  // r1 = 200 pixels from the pad at the angle 0, then a quarter turn further.
  EXPECT_TRUE(Same(GoalPoint(), Px(600, 400)));
  EXPECT_EQ(m->param1, 16384);
  EXPECT_EQ(m->waitMask, 0xe8u);
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, EV_ARRIVED), MR_CONTINUE);
  // The angle saved by the first call is used now: 16384 points towards smaller x, so 600 - 200 =
  // 400.
  EXPECT_TRUE(Same(GoalPoint(), Px(400, 600)));
  struct Case {
    uint8_t state;
    const char* text;
  } cases[] = {{3, "Landing failed"},
               {5, "Landing aborted: all pads are occupied"},
               {6, "Landing aborted: no pads available"}};
  for (const Case& c : cases) {
    m->state = c.state;
    // Spot 2 is held by unit 3, as if another aircraft had taken it after this one chose it. Each
    // of these states checks again and starts over with its own message.
    m->param1 = 2;
    EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_RESTART) << int(c.state);
    EXPECT_STREQ(replies.lastText, c.text);
  }
  base.firstCargo = nullptr;
  gw.unit(3).nextLink = nullptr;
  gw.unit(3).attachPiece = gw.unit(4).attachPiece = 255;
}

TEST_F(PadTest, ATransportLeavesItsCargoOnTheSpotAndAHealthyAircraftGetsNoRepair) {
  Unit& cargo = gw.unit(3);
  cargo.type = &gw.world.unitType;
  // Low health on purpose: delivering cargo has to win over the repair a damaged aircraft would
  // get.
  u.health = 10;
  Unit_AttachToTransport(&cargo, &u, 1, 0);
  ASSERT_EQ(u.firstCargo, &cargo);
  UnitMission* m = AtHead("VTOL_Landing", 6, &base);
  m->param1 = 3;
  EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_DONE);
  EXPECT_EQ(cargo.transporter, &base);
  EXPECT_EQ(cargo.attachPiece, 3);
  // The spot goes to the cargo, and the transport itself stays free to fly on.
  EXPECT_EQ(u.transporter, nullptr);
  EXPECT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("VTOL_Landing")}));  // no repair
  Mission_ClearQueue(&u, 1);
  // A healthy aircraft attaches and is done.
  u.health = 100;
  m = AtHead("VTOL_Landing", 6, &base);
  // Spot 3 is now occupied by the cargo, so the aircraft takes the other one.
  m->param1 = 2;
  {
    MissionCallScope scope;
    EXPECT_EQ(Mission_VTOL_Landing(&u, m, 0), MR_DONE);
  }
  EXPECT_EQ(u.transporter, &base);
  EXPECT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("BECARRIED")}));
  // No route at touch-down, and a pad that is gone.
  m = AtHead("VTOL_Landing", 6, &base, nullptr, 4);
  // Unit 1 is now carried by the pad, so unit 4 plays the aircraft for the failures.
  EXPECT_EQ(Mission_VTOL_Landing(&gw.unit(4), m, EV_NO_ROUTE), 8);
  m->target.Clear();
  EXPECT_EQ(Mission_VTOL_Landing(&gw.unit(4), m, 0), 8);
  EXPECT_STREQ(replies.lastText, "Landing aborted");
}

TEST_F(PadTest, GetRepairedWaitsForFullHealth) {
  u.health = 50;
  UnitMission* m = AtHead("VTOL_GetRepaired", 0, &base);
  EXPECT_EQ(Mission_VTOL_GetRepaired(&u, m, 0), MR_CONTINUE);
  // Full health is polled on the timer; losing the pad also wakes the order.
  EXPECT_EQ(m->waitMask, EV_TIMER | EV_TARGET_GONE);
  u.health = 100;
  EXPECT_EQ(Mission_VTOL_GetRepaired(&u, m, 0), MR_NEXT_STATE);
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_GetRepaired(&u, m, 0), MR_DONE);
  EXPECT_EQ(replies.lastCategory, kReplyRepair);
  EXPECT_STREQ(replies.lastText, "Unit repaired");
  m->target.Clear();
  // The state and the full health are those that just gave MR_DONE, so the missing pad is checked
  // before either.
  EXPECT_EQ(Mission_VTOL_GetRepaired(&u, m, 0), 8);
  EXPECT_STREQ(replies.lastText, "Repair aborted.");
}

}  // namespace
