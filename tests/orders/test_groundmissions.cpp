/*
 * Checks the orders a ground unit carries out (moving, standing by, chasing a target, mining,
 * guarding, patrolling and parking) against a small simulated world. Most tests either put an
 * order at the head of unit 1's queue at a chosen sub-state and call its handler once, or hand the
 * order to the executor and step whole ticks. Handlers answer with a result code and leave their
 * wake-up conditions, step counters and goals in the order itself, so those fields are what the
 * tests read back. Table tests share one world between their rows, so each row resets it first and
 * whatever the reset leaves alone must be set again or put back by hand. Unit replies, the random
 * generator and the table of mission types lie outside the fixture, which is why tests compare
 * reply counts, seed the generator and register the types again.
 */
#include "orders/groundmissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "orders/attackmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "tests/support/ground_fixture.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/weapontypes.h"

namespace {

using Types = std::vector<uint8_t>;
// Types are looked up by name on every use, so the expectations hold even when a test registers a
// different table and the numbers shift.
uint8_t T(const char* name) { return MissionWorld::Type(name); }

// What a driving order sleeps on. Tests compare the whole wait mask with this value, so an extra
// or a missing event fails them.
constexpr uint32_t kMoveEvents = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
constexpr int kEnemy = 5;  // the first unit of the hostile player

// Compares full fixed-point coordinates, for places where a position must have been copied
// exactly. Where a unit only has to end up in the right spot, the tests compare cells instead.
bool SamePoint(const Vec3i& a, const Vec3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Packs the two standing orders into their bits of the unit flags. Going by the case tables, move
// 0 holds position, 1 manoeuvres and 2 roams, while fire 0 holds fire, 1 returns fire and 2 fires
// at will. The result is ORed in after Reset, which overwrites all flags.
uint32_t StandingOrders(int move, int fire) {
  return uint32_t(move) << kUnitFlagStandingMoveShift | uint32_t(fire) << kUnitFlagStandingFireShift;
}

// Unit 1 is the unit under test, reached as u. The world is a member, so each test starts with a
// new one, and the replies record is only a reference to something that outlives the test.
class GroundTest : public ::testing::Test {
 protected:
  // A fixed seed makes the random sleeps and flank directions the same on every run, so a failure
  // can be repeated.
  void SetUp() override { Math_SeedRandom(4242); }
  // An order as the player gives it, unqueued unless queued.
  UnitMission* Give(const char* type, Unit* target, const Vec3i* at, int32_t param1 = 0, int queued = 0,
                    int unit = 1) {
    return gw.world.Give(type, queued, unit, target, at, param1);
  }
  // A mission at the unit's head at a sub-state, for one handler call.
  UnitMission* AtHead(const char* type, uint8_t state, Unit* target = nullptr, const Vec3i* at = nullptr) {
    // The order is allocated here and then belongs to the queue: tests never delete it, and
    // clearing the queue is what gets rid of it.
    auto* m = new UnitMission(T(type), target, at, 0, 0, 0);
    m->state = state;
    Mission_PushFront(&u, m);
    return m;
  }
  // Brings back only the queues of units 1 to 7 and the flags, transporter and mobility of unit 1.
  // Positions, weapon slots, unit types and the flags of other units keep what the last case gave
  // them. Because the flags are assigned and not masked, standing orders and the building flag of
  // the previous case are dropped too.
  void Reset() {
    for (int i = 1; i < 8; ++i) Mission_ClearQueue(&gw.unit(i), 1);
    u.flags = kUnitFlagExists | kUnitLayerGround | kUnitFlagHasWeapons;
    u.transporter = nullptr;
    gw.SetMobile(1, true);
  }
  GroundWorld gw;
  Unit& u = gw.unit(1);
  // The record keeps counting across cases, so a test takes the count beforehand and checks the
  // difference.
  UnitReplyRecord& replies = Sound_UnitReplyRecord();
};

// --- Move_Ground ---------------------------------------------------------------------------

TEST_F(GroundTest, AMoveAtItsSecondStepAnswersEachWake) {
  // Arrival is tested before failure: when the follower reports both arrival and a replaced goal
  // in one wake, the move is done and not unreachable. A wake with none of the three move events,
  // the timer included, must arm the wait mask again, or the order would have nothing left to wake
  // it.
  struct Case {
    const char* what;
    uint32_t events;
    int32_t result;
    bool arrivedReply;
    uint32_t waitMask;
  } cases[] = {
      {"arrived", EV_ARRIVED, MR_DONE, true, 0},
      {"arrived as the follower lets the goal go", EV_ARRIVED | EV_GOAL_REPLACED, MR_DONE, true, 0},
      {"no route", EV_NO_ROUTE, MR_UNREACHABLE, false, 0},
      {"goal taken away", EV_GOAL_REPLACED, MR_UNREACHABLE, false, 0},
      {"woken by none of them, as after a load", 0, MR_CONTINUE, false, kMoveEvents},
      {"woken by the timer alone", EV_TIMER, MR_CONTINUE, false, kMoveEvents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    UnitMission* m = AtHead("Move_Ground", 1);
    // Taken after the order is queued but before the handler runs, so the difference counts
    // replies from this one call.
    int32_t before = replies.count;
    EXPECT_EQ(Mission_Move_Ground(&u, m, c.events), c.result);
    EXPECT_EQ(m->waitMask, c.waitMask);
    EXPECT_EQ(replies.count - before, c.arrivedReply ? 1 : 0);
    if (c.arrivedReply) {
      EXPECT_EQ(replies.lastCategory, kReplyArrived);
      EXPECT_EQ(replies.lastUnit, &u);
    }
  }
}

TEST_F(GroundTest, AMoveAcknowledgesDrivesToItsPointAndEndsOnArrival) {
  const Vec3i to = GroundPoint(400, 250);
  Give("Move_Ground", nullptr, &to, 12);
  // The count is read after the order was given, which shows that the acknowledgement comes from
  // the first tick of the order and not from giving it.
  int32_t before = replies.count;
  gw.Tick();
  UnitMission* m = u.missions;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  EXPECT_EQ(replies.count - before, 1);
  EXPECT_EQ(replies.lastCategory, kReplyAcknowledge);
  const CircleGoal* goal = gw.Circle(1);
  ASSERT_NE(goal, nullptr);
  EXPECT_EQ(goal->centre, GroundWorld::CellOf(to));
  EXPECT_EQ(goal->radius, 16);  // the extra tolerance 12 plus 4
  EXPECT_EQ(gw.Holder(1), m);

  gw.Tick();  // nothing happened: it sleeps on
  EXPECT_EQ(u.missions, m);
  EXPECT_EQ(replies.count - before, 1);

  ASSERT_TRUE(gw.Arrive(1));
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
  EXPECT_EQ(replies.count - before, 2);
  EXPECT_EQ(replies.lastCategory, kReplyArrived);
  // Cells are compared because the goal is a circle round a cell, so the unit need not stand on
  // the exact point.
  EXPECT_EQ(GroundWorld::CellOf(u.position), GroundWorld::CellOf(to));
}

TEST_F(GroundTest, AnUnreachableLastMoveIsRetriedAfterHalfASecondToTwoSeconds) {
  const Vec3i to = GroundPoint(600, 600);
  Give("Move_Ground", nullptr, &to);
  gw.Tick();
  UnitMission* m = u.missions;
  int32_t acks = replies.count;
  // The failure goes in through the follower, so the order is woken by the same event a real route
  // search would send it.
  gw.Tell(1, EV_NO_ROUTE);
  gw.Tick();
  // Read after the tick that handled the failure, since the sleep is counted from that tick. The
  // delay is random, from 30 to 59 ticks, hence a range and not one value.
  const uint32_t failedAt = gw.now;
  ASSERT_EQ(u.missions, m);
  EXPECT_EQ(m->state, 0);
  EXPECT_TRUE(m->flags & MF_UNREACHABLE);
  EXPECT_GE(m->wakeTick, failedAt + 30);
  EXPECT_LE(m->wakeTick, failedAt + 59);
  const uint32_t wake = m->wakeTick;
  // Stops one tick short of the wake. With a wake at tick 130 the loop ends at 129, having seen
  // the order still at step 0 each time, and the next tick is the one that must start it.
  while (gw.now + 1 < wake) {
    gw.Tick();
    ASSERT_EQ(m->state, 0);
  }
  gw.Tick();  // the wake tick: the move starts over with a fresh goal
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  EXPECT_EQ(gw.Holder(1), m);
  EXPECT_EQ(replies.count, acks);  // acknowledged once, when it was given
}

TEST_F(GroundTest, AnUnreachableMoveWithOrdersBehindIsDropped) {
  const Vec3i to = GroundPoint(600, 600);
  Give("Move_Ground", nullptr, &to);
  Give("ScriptA", nullptr, nullptr, 0, 1);
  // The script waits for an event that nothing in this test sends, so it stays at the head where
  // it can be inspected. The same trick is used for the order behind a park.
  gw.world.Script("ScriptA", [](Unit*, UnitMission* self, uint32_t) {
    self->waitMask = EV_BUILD_STEP;
    return MR_CONTINUE;
  });
  gw.Tick();
  gw.Tell(1, EV_GOAL_REPLACED);
  // Forgets earlier calls, so that a count of one afterwards means one call in the tick that
  // dropped the move.
  gw.world.calls.clear();
  gw.Tick();
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptA")});
  ASSERT_EQ(gw.world.calls.size(), 1u);  // the next order ran in the same tick
  EXPECT_EQ(gw.world.calls[0].type, T("ScriptA"));
}

TEST_F(GroundTest, AUnitToldToMoveInsideATransporterLosesAllItsOrders) {
  // The carried state is checked when the order runs, not when it is given: all three orders are
  // queued first and vanish in the one tick. ScriptBg sits in the background queue, which shows
  // that both queues are emptied.
  u.transporter = &gw.unit(3);
  const Vec3i to = GroundPoint(300, 300);
  Give("Move_Ground", nullptr, &to);
  Give("ScriptA", nullptr, nullptr, 0, 1);
  Give("ScriptBg", nullptr, nullptr, 0, 1);
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
  EXPECT_EQ(u.backgroundMissions, nullptr);
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  u.transporter = nullptr;
}

TEST_F(GroundTest, AMoveLoadedAtItsSecondStepWaitsForItsEventsAgain) {
  const Vec3i to = GroundPoint(300, 300);
  auto* m = new UnitMission(T("Move_Ground"), nullptr, &to, 0, 0, 0);
  m->state = 1;  // as a loaded game has it: nothing to wait for yet
  // Appended directly, since giving it in the normal way would start it at step 0.
  Mission_Append(&u, m);
  int32_t before = replies.count;
  gw.Tick();
  ASSERT_EQ(u.missions, m);
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  gw.Tick();
  EXPECT_EQ(u.missions, m);
  // The event is handed to the order itself, because an order that skipped its first step has set
  // no goal through which the follower could report.
  m->Notify(EV_ARRIVED);
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
  // One reply and not two: the acknowledgement belongs to the first step, which this order never
  // ran.
  EXPECT_EQ(replies.count - before, 1);
  EXPECT_EQ(replies.lastCategory, kReplyArrived);
}

// --- Standby -------------------------------------------------------------------------------

TEST_F(GroundTest, StandbyHandsTheWeaponsBackAndLooksForEnemiesEverySecondOrTwo) {
  // Slot 1 is left empty between two armed ones, so the test notices both a handler that stops at
  // the first gap and one that marks empty slots.
  u.weapons[0].flags = kSlotHasWeapon;
  u.weapons[2].flags = kSlotHasWeapon;
  gw.Place(kEnemy, 1000, 1000);  // far outside the sight of 300
  Give("Standby", nullptr, nullptr);
  UnitMission* m = u.missions;
  gw.Tick();
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->waitMask, EV_TIMER | EV_TARGET_CLOAKED);
  // The first step only hands over the weapons and asks to be woken on the next tick. The search
  // for enemies starts then and repeats after a random 30 to 59 ticks.
  EXPECT_EQ(m->wakeTick, gw.now + 1);
  EXPECT_TRUE(u.weapons[0].flags & kSlotAutoTarget);
  EXPECT_FALSE(u.weapons[1].flags & kSlotAutoTarget);  // holds no weapon
  EXPECT_TRUE(u.weapons[2].flags & kSlotAutoTarget);
  gw.Tick();
  ASSERT_EQ(u.missions, m);
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->waitMask, EV_TIMER | EV_TARGET_CLOAKED);
  EXPECT_GE(m->wakeTick, gw.now + 30);
  EXPECT_LE(m->wakeTick, gw.now + 59);
}

TEST_F(GroundTest, AStandingUnitTakesOnAnEnemyWithinTwoSecondsOfItComingIntoSight) {
  u.flags |= StandingOrders(2, 2);
  // With a default type set, a unit whose queue is empty gives itself this order, so standby
  // starts here without the test giving it.
  gw.world.unitType.defaultmissiontype = T("Standby");
  gw.Tick();  // the default order is queued for the next tick
  gw.Tick();
  gw.Tick();
  ASSERT_NE(u.missions, nullptr);
  EXPECT_EQ(u.missions->type, T("Standby"));
  // 150 pixels east of the unit and so inside its sight of 300. Nothing tells the unit about it;
  // only the next timed look can find it.
  gw.Place(kEnemy, 250, 100);
  int ticks = 0;
  // The limit of 100 ticks keeps a standby that never reacts from hanging the test; the check
  // after the loop then fails.
  while (u.missions && u.missions->type == T("Standby") && ticks < 100) {
    gw.Tick();
    ++ticks;
  }
  EXPECT_LE(ticks, 59);  // the longest look-again sleep
  ASSERT_NE(u.missions, nullptr);
  EXPECT_EQ(u.missions->type, T("Attack_Chase"));
  EXPECT_EQ(u.missions->target.target, &gw.unit(kEnemy));
  gw.world.unitType.defaultmissiontype = 0;
}

// Both standing orders must allow an engagement: roam with return fire stays put, and so does hold
// position with fire at will. Sight includes its edge: from x = 100 with a sight of 300, an enemy
// at 400 is taken on and one at 401 is not.
TEST_F(GroundTest, StandbyEngagesAnEnemyInSightOnlyAsItsStandingOrdersAllow) {
  struct Case {
    const char* what;
    int move, fire;
    int32_t enemyX;
    int32_t result;
    const char* head;
  } cases[] = {
      {"fire at will, roam", 2, 2, 200, MR_DONE, "Attack_Chase"},
      {"fire at will, manoeuvre", 1, 2, 200, MR_DONE, "Attack_Chase"},
      {"return fire: it does not hunt", 2, 1, 200, MR_CONTINUE, "Standby"},
      {"hold position", 0, 2, 200, MR_CONTINUE, "Standby"},
      {"enemy out of sight", 2, 2, 401, MR_CONTINUE, "Standby"},
      {"enemy at the edge of sight", 2, 2, 400, MR_DONE, "Attack_Chase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    u.flags |= StandingOrders(c.move, c.fire);
    gw.Place(kEnemy, c.enemyX, 100);
    UnitMission* m = AtHead("Standby", 1);
    // The handler puts the attack in front and returns done for itself. Called directly, no
    // executor removes the standby order, so the attack is simply the new head.
    EXPECT_EQ(Mission_Standby(&u, m, EV_TIMER), c.result);
    ASSERT_NE(u.missions, nullptr);
    EXPECT_EQ(u.missions->type, T(c.head));
    if (c.result == MR_DONE) {
      EXPECT_EQ(u.missions->target.target, &gw.unit(kEnemy));
    }
  }
}

// The handler is called directly, so only its answer is checked here; emptying the queues on
// MR_CLEAR_ALL is the executor's part.
TEST_F(GroundTest, StandbyEndsEveryOrderOfABuildingAndOfAStrangeSubState) {
  struct Case {
    const char* what;
    bool mobile;
    uint8_t state;
    int32_t result;
  } cases[] = {
      {"mobile, first step", true, 0, MR_NEXT_STATE},
      {"a building", false, 0, MR_CLEAR_ALL},
      {"a sub-state it never sets", true, 2, MR_CLEAR_ALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    gw.SetMobile(1, c.mobile);
    UnitMission* m = AtHead("Standby", c.state);
    EXPECT_EQ(Mission_Standby(&u, m, 0), c.result);
  }
}

// --- Attack_Chase --------------------------------------------------------------------------

// The unit at (100, 100) with a gun of range 200 in every slot, each choosing its own targets,
// and the enemy 150 pixels east; both stand 10 pixels above the sea.
class AttackTest : public GroundTest {
 protected:
  // The flyer is a copy of the common unit type with one flag added, so switching a unit to it
  // changes nothing but its ability to fly.
  void SetUp() override {
    GroundTest::SetUp();
    gun.range = 200;
    gun.flags = kWeaponLineOfSight;
    flyer = gw.world.unitType;
    flyer.flags |= kUnitCanFly;
    Arm();
    gw.Place(kEnemy, 250, 100);
    // Heights are 16.16 fixed point, so 10 << 16 is 10 pixels. They are set after Place, here and
    // in the cases, so that they hold whatever Place writes to the position.
    u.position.y = enemy.position.y = 10 << 16;
  }
  // Each slot is rebuilt from an empty one, which also drops the target an earlier case aimed it
  // at. Reset does not touch the slots, so table cases call both.
  void Arm() {
    for (WeaponSlot& s : u.weapons) {
      s = WeaponSlot{};
      s.weaponType = &gun;
      s.flags = kSlotHasWeapon | kSlotAutoTarget;
    }
  }
  // param1 carries the weapon slot the attack uses. Each call puts another order in front and
  // leaves the older ones queued behind it until the next Reset.
  UnitMission* Attack(uint8_t state, int32_t slot = 1) {
    UnitMission* m = AtHead("Attack_Chase", state, &enemy);
    m->param1 = slot;
    return m;
  }
  WeaponType gun{};
  UnitType flyer{};
  Unit& enemy = gw.unit(kEnemy);
};

// Slot 0 stands for the first armed slot: with slot 0 empty, param1 comes back as 1, while an
// explicit 2 stays 2. The unarmed case clears only the unit's flag and leaves the slots filled, so
// it is the flag that decides.
TEST_F(AttackTest, TheFirstStepTakesTheFirstArmedSlotForSlotZeroAndRefusesWhatCannotChase) {
  struct Case {
    const char* what;
    bool emptyFirstSlot, mobile, armed, flies;
    int32_t slot;
    int32_t result, slotAfter;
  } cases[] = {
      {"slot 0 armed", false, true, true, false, 0, MR_NEXT_STATE, 0},
      {"slot 0 empty: the first armed slot", true, true, true, false, 0, MR_NEXT_STATE, 1},
      {"slot 2 asked for", true, true, true, false, 2, MR_NEXT_STATE, 2},
      {"a building", false, false, true, false, 0, MR_CLEAR_ALL, 0},
      {"unarmed", false, true, false, false, 0, MR_CLEAR_ALL, 0},
      {"an aircraft", false, true, true, true, 0, MR_CLEAR_ALL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Arm();
    if (c.emptyFirstSlot) u.weapons[0].flags = 0;
    gw.SetMobile(1, c.mobile);
    if (!c.armed) u.flags &= ~kUnitFlagHasWeapons;
    u.type = c.flies ? &flyer : &gw.world.unitType;
    UnitMission* m = Attack(0, c.slot);
    // Any value but 0 will do: the check below proves that the first step winds the approach
    // counter back to its start.
    m->param2 = 7;
    EXPECT_EQ(Mission_Attack_Chase(&u, m, 0), c.result);
    if (c.result == MR_NEXT_STATE) {
      EXPECT_EQ(m->param1, c.slotAfter);
      EXPECT_EQ(m->param2, 0);
      // The first step also notes in the order where the unit stood when the attack began.
      EXPECT_TRUE(SamePoint(m->position, u.position));
    }
  }
  // The flyer belongs to the derived fixture and is destroyed before the world is, so the unit
  // must not be left pointing at it.
  u.type = &gw.world.unitType;
}

// The leash is measured in pixels from the order's origin and ends the attack once the distance
// reaches it: at x = 200 the unit is 100 from its origin and stops, at 199 it goes on firing. A
// leash of 0 means none, so even 3900 pixels away the attack continues.
TEST_F(AttackTest, ACommandShotTheTargetsGoingOrCloakAndTheLeashEndTheAttackBeforeAnyStep) {
  struct Case {
    const char* what;
    uint32_t events;
    bool target;
    int32_t leash, unitX;
    int32_t result;
  } cases[] = {
      {"a command-fire shot", 0x800, true, 0, 100, MR_DONE},
      {"the target gone", 0x8, true, 0, 100, MR_DONE},
      {"the target cloaked", 0x10000, true, 0, 100, MR_DONE},
      {"no target", 0, false, 0, 100, MR_DONE},
      {"the leash used up: 100 pixels from where it began", 0, true, 100, 200, MR_DONE},
      {"99 pixels of a leash of 100", 0, true, 100, 199, MR_CONTINUE},
      {"no leash", 0, true, 0, 4000, MR_NEXT_STATE},  // far out of reach: it moves closer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Arm();
    gw.Place(1, c.unitX, 100);
    u.position.y = 10 << 16;
    UnitMission* m = AtHead("Attack_Chase", 1, c.target ? &enemy : nullptr);
    m->param1 = 1;
    m->param3 = c.leash;
    m->originX = 100;
    m->originZ = 100;
    EXPECT_EQ(Mission_Attack_Chase(&u, m, c.events), c.result);
  }
}

TEST_F(AttackTest, InReachItTakesSlotsZeroAndTwoAimsItsSlotAndStaysToFire) {
  UnitMission* m = Attack(1);
  EXPECT_EQ(Mission_Attack_Chase(&u, m, EV_TIMER), MR_CONTINUE);
  // The mask is the sum of the events the neighbouring cases send: 0x8, 0x800 and 0x10000 end the
  // attack, 0x1000 and 0x2000 start the approach. The timer is not in it, so a unit in reach
  // sleeps until one of these happens.
  EXPECT_EQ(m->waitMask, 0x13808u);
  EXPECT_EQ(Unit_GetWeaponTargetUnit(&u, 1), &enemy);
  EXPECT_FALSE(u.weapons[0].flags & kSlotAutoTarget);
  EXPECT_TRUE(u.weapons[1].flags & kSlotAutoTarget);  // slot 1 keeps its mode
  EXPECT_FALSE(u.weapons[2].flags & kSlotAutoTarget);
  // No goal means the unit stays where it is while it fires.
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  // A shot that cannot reach or a poor shot, or a target out of range, sends it to approach.
  for (uint32_t events : {0x1000u, 0x2000u}) EXPECT_EQ(Mission_Attack_Chase(&u, Attack(1), events), MR_NEXT_STATE);
  // The gun reaches 200 pixels and the unit stands at x = 100, so 301 is the first whole pixel out
  // of range.
  gw.Place(kEnemy, 301, 100);
  enemy.position.y = 10 << 16;
  EXPECT_EQ(Mission_Attack_Chase(&u, Attack(1), 0), MR_NEXT_STATE);
}

// param2 counts the approach steps and the radii derive from the gun's range of 200: the full
// range, a quarter (50) for a flank, half (100) to close in, then 0, then rings of 100 to 200 and
// 200 to 400. The order is 0, 1, 6, 7, 8 and back to 0. Step 1 repeats itself while the heights
// differ by at most 8 pixels and moves on to 6 beyond that, in either direction.
TEST_F(AttackTest, TheApproachFlanksOnLevelGroundAndClosesInThenRingsOnOtherHeights) {
  struct Case {
    const char* what;
    int32_t step, enemyY;
    uint32_t goalKind;
    int32_t radius, minRadius, stepAfter;
  } cases[] = {
      {"straight at it", 0, 10, kGoalCircle, 200, 0, 1},
      {"8 pixels higher: a flank", 1, 18, kGoalCircle, 50, 0, 1},
      {"9 pixels higher: closer", 1, 19, kGoalCircle, 100, 0, 6},
      {"9 pixels lower: closer", 1, 1, kGoalCircle, 100, 0, 6},
      {"right at it", 6, 10, kGoalCircle, 0, 0, 7},
      {"the near ring", 7, 10, kGoalRing, 200, 100, 8},
      {"the far ring", 8, 10, kGoalRing, 400, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Arm();
    enemy.position.y = c.enemyY << 16;
    UnitMission* m = Attack(2);
    m->param2 = c.step;
    EXPECT_EQ(Mission_Attack_Chase(&u, m, 0), MR_NEXT_STATE);
    EXPECT_EQ(m->param2, c.stepAfter);
    MoveGoal* goal = gw.follower(1).goal;
    ASSERT_NE(goal, nullptr);
    ASSERT_EQ(goal->Kind(), c.goalKind);
    if (c.goalKind == kGoalRing) {
      // The cast is unchecked, so it depends on the goal kind having been asserted just before.
      const auto* ring = static_cast<const RingGoal*>(goal);
      EXPECT_EQ(ring->maxRadius, c.radius);
      EXPECT_EQ(ring->minRadius, c.minRadius);
      EXPECT_EQ(ring->centre, GroundWorld::CellOf(enemy.position));
      continue;
    }
    const auto* circle = static_cast<const CircleGoal*>(goal);
    EXPECT_EQ(circle->radius, c.radius);
    // Only the flank row has a radius of 50, so the radius tells it apart. The other circles are
    // centred on the target's own cell, a flank is not.
    if (c.radius != 50) {
      EXPECT_EQ(circle->centre, GroundWorld::CellOf(enemy.position));
      continue;
    }
    // Each flank point lies 200 pixels from the target within a quarter turn of the way to the
    // unit (west): its cell's x is at most the target's; the random turn spreads them north
    // and south.
    int32_t north = 100, south = 100;
    // A flank leaves the step at 1, so calling the handler again draws a new flank each time.
    // Sixteen draws from the fixed seed are enough to land on both sides of the target.
    for (int pick = 0; pick < 16; ++pick) {
      ASSERT_EQ(Mission_Attack_Chase(&u, m, 0), MR_NEXT_STATE);
      // Fetched anew on every pass, because each call gives the follower another goal.
      const auto* flank = static_cast<const CircleGoal*>(gw.follower(1).goal);
      // The centre packs cell x into the low and cell z into the high 16 bits, both signed, so
      // cells off the map come out negative. Adding 16 gives the middle of a two-cell footprint:
      // cell 3 becomes 3 x 16 + 16 = 64.
      const int32_t cx = int16_t(flank->centre & 0xFFFF) * 16 + 16, cz = int16_t(flank->centre >> 16) * 16 + 16;
      // The point is rounded to a cell, so the distance may be off by up to a cell's diagonal,
      // about 22.6 pixels.
      EXPECT_NEAR(std::hypot(cx - 250.0, cz - 100.0), 200.0, 24.0);
      EXPECT_LE(cx, 250 + 16);
      north = std::min(north, cz);
      south = std::max(south, cz);
    }
    EXPECT_LT(north, 100);
    EXPECT_GT(south, 100);
  }
  Reset();
  Arm();
  UnitMission* m = Attack(2);
  m->param2 = 5;  // no such step
  EXPECT_EQ(Mission_Attack_Chase(&u, m, 0), MR_CLEAR_ALL);
}

TEST_F(AttackTest, OnTheWayItLooksAgainAtArrivalOrAGoodShotElseEveryThirtyTicks) {
  // Each of these events alone ends the drive: the handler itself sets the sub-state back to 1,
  // where reach is judged afresh.
  for (uint32_t events : {0x4000u, 0x20u, 0x40u, 0x80u}) {
    SCOPED_TRACE(events);
    UnitMission* m = Attack(3);
    EXPECT_EQ(Mission_Attack_Chase(&u, m, events), 4);
    EXPECT_EQ(m->state, 1);
  }
  // In reach: slots 0 and 2 under the attack, its slot (0 here) aimed.
  Reset();
  Arm();
  UnitMission* m = Attack(3, 0);
  EXPECT_EQ(Mission_Attack_Chase(&u, m, EV_TIMER), MR_CONTINUE);
  // Compared with the mask of a standing attack, this adds 0x20, 0x40, 0x80 and 0x4000, the events
  // sent above, plus the timer, so a driving unit looks again after 30 ticks at the latest.
  EXPECT_EQ(m->waitMask, 0x148e8u | EV_TIMER);
  EXPECT_EQ(m->wakeTick, gw.now + 30);
  EXPECT_EQ(Unit_GetWeaponTargetUnit(&u, 0), &enemy);
  EXPECT_FALSE(u.weapons[0].flags & kSlotAutoTarget);
  EXPECT_FALSE(u.weapons[2].flags & kSlotAutoTarget);
  // Out of reach: every slot back to its own targets, which clears what the attack aimed.
  gw.Place(kEnemy, 400, 100);
  enemy.position.y = 10 << 16;
  m = Attack(3, 0);
  EXPECT_EQ(Mission_Attack_Chase(&u, m, EV_TIMER), MR_CONTINUE);
  // The same mask without 0x800 and 0x4000, the two shot events: the weapons are back on their own
  // targets, so their shots say nothing about this attack.
  EXPECT_EQ(m->waitMask, 0x100e8u | EV_TIMER);
  for (const WeaponSlot& s : u.weapons) EXPECT_TRUE(s.flags & kSlotAutoTarget);
  EXPECT_EQ(Unit_GetWeaponTargetUnit(&u, 0), nullptr);
}

// --- Standby_Mine --------------------------------------------------------------------------

TEST_F(GroundTest, AMineSelfDestructsOnlyForEnemiesOnTheGround) {
  // A ground enemy sets the mine off whatever its move setting, while an aircraft is left to the
  // ordinary standby rules: ignored on hold position, chased when roaming is allowed. Fire at will
  // is needed in both cases, since with return fire or hold fire the search finds nobody.
  struct Case {
    const char* what;
    uint32_t enemyLayer;
    int move, fire;
    int32_t result;
    const char* head;
  } cases[] = {
      {"a tank drives near", kUnitLayerGround, 0, 2, MR_DONE, "SelfDestruct"},
      {"a tank, the mine may roam", kUnitLayerGround, 2, 2, MR_DONE, "SelfDestruct"},
      {"an aircraft overhead is ignored", kUnitLayerAir, 0, 2, MR_CONTINUE, "Standby_Mine"},
      {"an aircraft, then as standby", kUnitLayerAir, 2, 2, MR_DONE, "Attack_Chase"},
      {"return fire finds nothing", kUnitLayerGround, 0, 1, MR_CONTINUE, "Standby_Mine"},
      {"hold fire finds nothing", kUnitLayerGround, 0, 0, MR_CONTINUE, "Standby_Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    u.flags |= kUnitFlagBuilding | StandingOrders(c.move, c.fire);
    gw.Place(kEnemy, 150, 100);
    // Overwrites all flags of the enemy to choose its layer. Reset restores the flags of unit 1
    // only, so every case sets them and the end of the test puts the ground layer back.
    gw.unit(kEnemy).flags = kUnitFlagExists | c.enemyLayer;
    UnitMission* m = AtHead("Standby_Mine", 1);
    EXPECT_EQ(Mission_Standby_Mine(&u, m, EV_TIMER), c.result);
    const bool blowsUp = std::string(c.head) == "SelfDestruct";
    // The self-destruct order runs in the background queue, the others in the normal one.
    const UnitMission* head = blowsUp ? u.backgroundMissions : u.missions;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->type, T(c.head));
    if (blowsUp) {
      EXPECT_EQ(head->param1, 1);
      EXPECT_EQ(u.missions, m);  // removed by the executor on result 5
    }
  }
  gw.unit(kEnemy).flags = kUnitFlagExists | kUnitLayerGround;
}

// Reset leaves the unit mobile in both passes, so the building flag alone decides.
TEST_F(GroundTest, OnlyABuildingTypeStandsAsAMine) {
  for (bool building : {true, false}) {
    SCOPED_TRACE(building);
    Reset();
    if (building) u.flags |= kUnitFlagBuilding;
    UnitMission* m = AtHead("Standby_Mine", 0);
    EXPECT_EQ(Mission_Standby_Mine(&u, m, 0), building ? MR_NEXT_STATE : MR_CLEAR_ALL);
  }
}

// --- Follow_Ground -------------------------------------------------------------------------

class GuardTest : public GroundTest {
 protected:
  // Two more copies of the common type, each with a single flag added, so the cases can change one
  // ability at a time.
  void SetUp() override {
    GroundTest::SetUp();
    builder = gw.world.unitType;
    builder.flags |= kUnitBuilder;
    flyer = gw.world.unitType;
    flyer.flags |= kUnitCanFly;
    gw.Place(2, 300, 300);
  }
  Unit& guarded = gw.unit(2);
  UnitType builder{}, flyer{};
};

// The same checks run in the first step and in the follow step, so a guarded unit that takes off
// or a guard that is picked up is noticed later too. The last case fixes their order: a carried
// guard loses all its orders before anyone asks whether the guarded unit flies.
TEST_F(GuardTest, EveryStepFirstChecksTheGuardedUnitAndTheGuard) {
  struct Case {
    const char* what;
    bool target, carried, flying;
    int32_t result;
  } cases[] = {
      {"no guarded unit: ends quietly", false, false, false, MR_DONE},
      {"a carried guard loses its orders", true, true, false, MR_CLEAR_ALL},
      {"an aircraft cannot be guarded from the ground", true, false, true, 8},
      {"a carried guard of an aircraft", true, true, true, MR_CLEAR_ALL},
  };
  for (uint8_t state : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at sub-state " << int(state));
      Reset();
      u.transporter = c.carried ? &gw.unit(3) : nullptr;
      guarded.type = c.flying ? &flyer : &gw.world.unitType;
      UnitMission* m = AtHead("Follow_Ground", state, c.target ? &guarded : nullptr);
      EXPECT_EQ(Mission_Follow_Ground(&u, m, 0), c.result);
    }
  }
  u.transporter = nullptr;
  guarded.type = &gw.world.unitType;
}

// The game-logic generator's first draw below n after seeding, worked out from its definition
// (Park-Miller: state = (seed XOR 0x66E29572) | 1, next = state x 16807 mod (2^31 - 1)).
uint32_t FirstDraw(uint32_t seed, uint32_t n) {
  // Worked out apart from the game's generator, so the expected value does not come from the code
  // under test. The state is 64 bits wide because the product with 16807 would overflow 32, and
  // the final OR keeps the state from being 0, from which it would never move.
  uint64_t state = (seed ^ 0x66E29572u) | 1u;
  return uint32_t(state * 16807u % 2147483647u) % n;
}

TEST_F(GuardTest, TheGuardPicksItsSideOnceAtTheSumOfTheFootprints) {
  guarded.footprintX = 3;  // d = (3 + 2 + 2) x 16 = 112 pixels
  Give("Follow_Ground", &guarded, nullptr);
  UnitMission* m = u.missions;
  // Seeded directly before the handler call, so that the angle is the first number drawn.
  Math_SeedRandom(777);
  // The draw is an angle with 65536 units to a full turn, converted here to radians.
  const double a = FirstDraw(777, 65536) * 2 * M_PI / 65536;
  EXPECT_EQ(Mission_Follow_Ground(&u, m, 0), MR_NEXT_STATE);
  EXPECT_EQ(m->param1, 112);
  // The sine table steps every 128 angle units: within 112 x sin(pi / 512) < 0.7 pixels.
  EXPECT_NEAR(m->position.x / 65536.0, -112 * std::sin(a), 0.7);
  // In a guard order the position field holds the offset from the guarded unit, not a place on the
  // map, so it lies flat. Angle 0 gives (0, -112), a point straight north.
  EXPECT_EQ(m->position.y, 0);
  EXPECT_NEAR(m->position.z / 65536.0, -112 * std::cos(a), 0.7);
  EXPECT_EQ(replies.lastCategory, kReplyAcknowledge);
  EXPECT_STREQ(replies.lastText, "Guarding");
}

TEST_F(GuardTest, TheGuardKeepsToItsSideAsTheGuardedUnitMoves) {
  Give("Follow_Ground", &guarded, nullptr);
  UnitMission* m = u.missions;
  // One tick runs both the set-up and the first follow step, so the offset, the goal and the
  // 30-tick sleep can all be checked straight after it.
  gw.Tick();
  // Copied once and used for every later position. If the guard drew a new side on the way, the
  // cells below would no longer match.
  const Vec3i offset = m->position;
  const int32_t d = 96;  // (2 + 2 + 2) x 16
  EXPECT_EQ(m->param1, d);
  EXPECT_EQ(m->waitMask, EV_TIMER | EV_TARGET_GONE | EV_TARGET_ATTACKED);
  EXPECT_EQ(m->wakeTick, gw.now + 30);
  const CircleGoal* goal = gw.Circle(1);
  ASSERT_NE(goal, nullptr);
  EXPECT_EQ(goal->radius, d / 2);
  const int32_t moves[][2] = {{450, 300}, {450, 520}, {200, 520}, {200, 200}};
  for (const auto& to : moves) {
    gw.Place(2, to[0], to[1]);
    // One tick more than the 30-tick sleep, so that at least one follow step runs after the
    // guarded unit was moved. Arriving every tick puts the guard wherever its latest goal is.
    for (int tick = 0; tick < 31; ++tick) {
      gw.Tick();
      gw.Arrive(1);
    }
    SCOPED_TRACE(testing::Message() << "guarded at " << to[0] << ", " << to[1]);
    // The same side every time: the guard stands in the cell of the guarded unit plus the one
    // offset, so within a cell's diagonal of the distance.
    const Vec3i aim{guarded.position.x + offset.x, 0, guarded.position.z + offset.z};
    EXPECT_EQ(GroundWorld::CellOf(u.position), GroundWorld::CellOf(aim));
    const double gap = std::hypot((u.position.x - guarded.position.x) / 65536.0,
                                  (u.position.z - guarded.position.z) / 65536.0);
    EXPECT_NEAR(gap, d, 23.0);
  }
}

TEST_F(GuardTest, AGuardWhoseGuardedUnitDiesEndsQuietly) {
  Give("Follow_Ground", &guarded, nullptr);
  gw.Tick();
  int32_t before = replies.count;
  // Plays the death of the guarded unit: those that refer to it are told and let go of it. The
  // guard waits for that event, so it ends on the next tick and not when its timer runs out.
  Unit_ReleaseRefs(&guarded);
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
  EXPECT_EQ(replies.count, before);
}

// Reset leaves both standing orders at 0, and the guard still engages in the first case: answering
// an attack on the guarded unit does not ask for roam or fire at will. The other rows each take
// away one condition: the event, the hostility, the chase category or the attacker itself.
TEST_F(GuardTest, AnEnemyAttackOnTheGuardedUnitIsAnsweredByTheGuard) {
  uint32_t noChase[kCategoryWords] = {};
  struct Case {
    const char* what;
    int attacker;
    uint32_t events;
    bool attackerExists, inNoChase;
    bool engaged;
  } cases[] = {
      {"an enemy attacked it", kEnemy, EV_TARGET_ATTACKED, true, false, true},
      {"woken by the timer only", kEnemy, EV_TIMER, true, false, false},
      {"an ally attacked it", 3, EV_TARGET_ATTACKED, true, false, false},
      {"the attacker is of a kind it does not chase", kEnemy, EV_TARGET_ATTACKED, true, true, false},
      {"the attacker is gone", kEnemy, EV_TARGET_ATTACKED, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Unit& attacker = gw.unit(c.attacker);
    attacker.flags = c.attackerExists ? kUnitFlagExists | kUnitLayerGround : 0;
    // A category is a bit set over unit type indexes, so setting the attacker's bit puts its type
    // on the list the guard does not chase.
    noChase[0] = c.inNoChase ? 1u << attacker.typeIndex : 0;
    gw.world.unitType.noChaseCategory = noChase;
    guarded.lastAttacker = &attacker;
    UnitMission* m = AtHead("Follow_Ground", 1, &guarded);
    m->param1 = 96;
    const int32_t result = Mission_Follow_Ground(&u, m, c.events);
    // MR_SLEEP keeps the guard order in the queue to be resumed after the attack; MR_CONTINUE
    // means it went on to follow as usual.
    EXPECT_EQ(result, c.engaged ? MR_SLEEP : MR_CONTINUE);
    ASSERT_NE(u.missions, nullptr);
    if (c.engaged) {
      EXPECT_EQ(u.missions->type, T("Attack_Chase"));
      EXPECT_EQ(u.missions->target.target, &attacker);
      EXPECT_EQ(m->waitMask, 0u);
    } else {
      EXPECT_EQ(u.missions, m);
      EXPECT_NE(gw.Circle(1), nullptr);  // it follows
    }
    // Reset does not restore other units, so the attacker must exist again before the next case
    // uses it.
    attacker.flags = kUnitFlagExists | kUnitLayerGround;
  }
  gw.world.unitType.noChaseCategory = nullptr;
  guarded.lastAttacker = nullptr;
}

TEST_F(GuardTest, AnAttackOnTheGuardedUnitWakesTheGuardAtOnce) {
  Give("Follow_Ground", &guarded, nullptr);
  UnitMission* m = u.missions;
  gw.Tick();
  // Set before the notification, because the event says only that there was an attack and the
  // guard reads from this field who made it.
  guarded.lastAttacker = &gw.unit(kEnemy);
  Unit_NotifyRefs(&guarded, kRefTargetAttacked);
  gw.Tick();  // long before the follow step's 30 ticks are up
  // The attack went in front of the guard order, which rests behind it.
  ASSERT_NE(u.missions, nullptr);
  EXPECT_EQ(u.missions->type, T("Attack_Chase"));
  EXPECT_EQ(u.missions->target.target, &gw.unit(kEnemy));
  ASSERT_EQ(u.missions->next, m);
  // The executor turns the sleep result into a timer of 30 to 44 ticks, so the guard order does
  // not stay asleep for good behind the attack.
  EXPECT_EQ(m->waitMask, EV_TIMER);
  EXPECT_GE(m->wakeTick, gw.now + 30);
  EXPECT_LE(m->wakeTick, gw.now + 44);
  guarded.lastAttacker = nullptr;
}

TEST_F(GuardTest, WhenNoAttackCanBeGivenTheGuardsOwnWeaponsTurnOnTheAttacker) {
  // A game that knows no attack order: the forced engage has nothing to put in front.
  const MissionType idle = Mission_GetType(0), follow = Mission_GetType(T("Follow_Ground"));
  // Queued orders are cleared while their types are still registered, and the two types kept are
  // copies taken before the table is emptied.
  Reset();
  Mission_ClearTypes();
  // The idle type goes in first so that it keeps number 0.
  Mission_AddTypeTable(&idle, 1);
  Mission_AddTypeTable(&follow, 1);
  WeaponType gun{}, commandGun{};
  gun.range = 500;
  commandGun.range = 500;
  commandGun.flags = kWeaponCommandFire;
  uint32_t bad[kCategoryWords] = {};
  bad[0] = 1u << 1;  // every fixture unit is of type 1
  Unit& attacker = gw.unit(kEnemy);
  Unit& other = gw.unit(6);
  guarded.lastAttacker = &attacker;
  constexpr uint8_t kAuto = kSlotHasWeapon | kSlotAutoTarget;
  struct Case {
    const char* what;
    int slot;
    uint8_t slotFlags;
    bool commandFire;
    int32_t otherX;  // where the slot's present target stands; 0 for no target
    bool otherIsBad;
    int fire;
    Unit* after;
  } cases[] = {
      {"no target: it takes the attacker", 0, kAuto, false, 0, false, 1, &attacker},
      {"a target in reach that it wants is kept", 1, kAuto, false, 300, false, 1, &other},
      {"a target out of reach is dropped", 2, kAuto, false, 1100, false, 1, &attacker},
      {"a bad target is dropped", 1, kAuto, false, 300, true, 2, &attacker},
      {"a command-fire weapon is left alone", 0, kAuto, true, 0, false, 1, nullptr},
      {"a slot aimed by an order is left alone", 0, kSlotHasWeapon, false, 0, false, 1, nullptr},
      {"a slot without a weapon", 0, kSlotAutoTarget, false, 0, false, 1, nullptr},
      {"hold fire: nothing is aimed", 0, kAuto, false, 0, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    u.flags |= StandingOrders(0, c.fire);
    u.position.y = other.position.y = 10 << 16;  // above the sea
    for (WeaponSlot& s : u.weapons) s = WeaponSlot{};
    WeaponSlot& s = u.weapons[c.slot];
    s.flags = c.slotFlags;
    s.weaponType = c.commandFire ? &commandGun : &gun;
    gw.Place(6, c.otherX, 100);
    other.position.y = 10 << 16;
    // With otherX at 0 the slot stays without a target; unit 6 is still moved, but nothing is
    // aimed at it.
    if (c.otherX) Unit_SetWeaponTargetUnit(&u, &other, c.slot);
    gw.world.unitType.badTargetCategory[c.slot] = c.otherIsBad ? bad : nullptr;
    UnitMission* m = AtHead("Follow_Ground", 1, &guarded);
    m->param1 = 96;
    // Turning the weapons is no order of its own, so the guard does not rest but goes on with its
    // follow step in the same call.
    EXPECT_EQ(Mission_Follow_Ground(&u, m, EV_TARGET_ATTACKED), MR_CONTINUE);  // and it follows
    EXPECT_EQ(u.missions, m);
    EXPECT_EQ(Unit_GetWeaponTargetUnit(&u, c.slot), c.after);
    gw.world.unitType.badTargetCategory[c.slot] = nullptr;
  }
  Reset();
  // The slots point at guns that are local to this test, so they are emptied before the guns go
  // out of scope.
  for (WeaponSlot& s : u.weapons) s = WeaponSlot{};
  guarded.lastAttacker = nullptr;
  // The type table is shared by all tests, so the full set has to be registered again or later
  // tests would not find their orders.
  Mission_ClearTypes();
  Mission_RegisterTypes();
}

// Full health is 100 here, so 99 is the smallest damage that counts. Without the builder ability
// even 40 leaves the guard merely following.
TEST_F(GuardTest, ABuilderGuardRepairsTheGuardedUnitWhenItIsDamaged) {
  struct Case {
    const char* what;
    bool builderGuard;
    int16_t health;
    bool repairs;
  } cases[] = {
      {"damaged, builder guard", true, 99, true},
      {"unhurt", true, 100, false},
      {"damaged, the guard cannot build", false, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    u.type = c.builderGuard ? &builder : &gw.world.unitType;
    guarded.health = c.health;
    auto* m = AtHead("Follow_Ground", 1, &guarded);
    m->param1 = 96;
    // Gives the order a goal to lose. A guard that goes off to repair must let go of it, so that
    // the follower does not keep driving to the old place; one that stays replaces it with a
    // circle of 96 / 2 = 48.
    m->SetCircleGoal(GroundPoint(10, 10), 4);  // the goal of the last follow step
    EXPECT_EQ(Mission_Follow_Ground(&u, m, EV_TIMER), c.repairs ? MR_SLEEP : MR_CONTINUE);
    if (c.repairs) {
      EXPECT_EQ(u.missions->type, T("RepairUnit"));
      EXPECT_EQ(u.missions->target.target, &guarded);
      EXPECT_EQ(m->goal, nullptr);
      EXPECT_EQ(gw.follower(1).goal, nullptr);
    } else {
      EXPECT_EQ(u.missions, m);
      EXPECT_EQ(gw.Circle(1)->radius, 48);
    }
  }
  u.type = &gw.world.unitType;
  guarded.health = 100;
}

// A build becomes a help order aimed at the site, so it needs a site that exists. Reclaiming and
// repairing are repeated with the same target or point. The exception is a repair of the guard
// itself, which it cannot take over without working on itself, so it just follows. Both units must
// be builders.
TEST_F(GuardTest, ABuilderGuardHelpsWithTheGuardedBuildersWork) {
  Unit& site = gw.unit(4);
  const Vec3i spot = GroundPoint(500, 40);
  struct Case {
    const char* what;
    const char* work;
    bool onSite, onGuard, withSpot, guardedBuilds;
    const char* head;  // of the guard afterwards
    bool helpsSite;
  } cases[] = {
      {"a mobile build with its site", "MobileBuild", true, false, true, true, "HelpBuild", true},
      {"a factory build with its site", "BuildingBuild", true, false, false, true, "HelpBuild", true},
      {"a mobile build before its site exists", "MobileBuild", false, false, true, true, "Follow_Ground", false},
      {"reclaiming at a point", "Reclaim", false, false, true, true, "Reclaim", false},
      {"repairing another unit", "RepairUnit", true, false, false, true, "RepairUnit", true},
      {"repairing the guard itself", "RepairUnit", false, true, false, true, "Follow_Ground", false},
      {"a move is no builder's work", "Move_Ground", false, false, true, true, "Follow_Ground", false},
      {"the guarded unit is no builder", "MobileBuild", true, false, true, false, "Follow_Ground", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Mission_ClearQueue(&guarded, 1);
    u.type = &builder;
    guarded.type = c.guardedBuilds ? &builder : &gw.world.unitType;
    // The three choices are the site, the guard itself, or no target for work that has only a
    // point or whose site does not exist yet.
    Unit* workTarget = c.onSite ? &site : c.onGuard ? &u : nullptr;
    auto* work = new UnitMission(T(c.work), workTarget, c.withSpot ? &spot : nullptr, 1, 1, 0);
    work->target.Set(workTarget);  // build orders learn their site later: it is set by hand
    Mission_PushFront(&guarded, work);
    auto* m = AtHead("Follow_Ground", 1, &guarded);
    m->param1 = 96;
    const bool helps = std::string(c.head) != "Follow_Ground";
    EXPECT_EQ(Mission_Follow_Ground(&u, m, EV_TIMER), helps ? MR_SLEEP : MR_CONTINUE);
    ASSERT_NE(u.missions, nullptr);
    EXPECT_EQ(u.missions->type, T(c.head));
    if (!helps) continue;
    // A reclaim at a point has no target unit, so the copied order must have none either and
    // carries the point instead.
    EXPECT_EQ(u.missions->target.target, c.helpsSite ? &site : nullptr);
    if (std::string(c.work) == "Reclaim") {
      EXPECT_TRUE(SamePoint(u.missions->position, spot));
    }
    EXPECT_EQ(m->goal, nullptr);
  }
  u.type = &gw.world.unitType;
  guarded.type = &gw.world.unitType;
  Mission_ClearQueue(&guarded, 1);
}

// --- Patrol --------------------------------------------------------------------------------

// Runs the world, letting the unit arrive wherever it is sent, and lists the points it was
// sent to until it has been sent to count of them.
std::vector<uint32_t> Visits(GroundWorld& gw, int unit, size_t count, int maxTicks = 2000) {
  // The tick limit stops a patrol that got stuck. The list is then shorter than asked for, so
  // callers check its size before they index it.
  std::vector<uint32_t> visits;
  for (int tick = 0; tick < maxTicks && visits.size() < count; ++tick) {
    gw.Tick();
    // The unit arrives as soon as the goal is noted, so the next tick already starts the next leg
    // and no goal is listed twice.
    if (const CircleGoal* goal = gw.Circle(unit)) {
      visits.push_back(goal->centre);
      gw.Arrive(unit);
    }
  }
  return visits;
}

TEST_F(GroundTest, APatrolOfOnePointRunsBetweenItAndWhereTheUnitStood) {
  gw.Place(1, 120, 80);
  // Copied before the patrol starts, since the unit's position changes as it drives.
  const Vec3i home = u.position;
  const Vec3i p = GroundPoint(700, 300);
  Give("Patrol", nullptr, &p);
  gw.Tick();
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("Patrol"), T("Patrol")}));
  // The order as given carries the flag once the way back has been queued behind it; the check at
  // the end of the test shows that later laps add no other.
  EXPECT_TRUE(u.missions->flags & MF_RETURN_LEG);
  EXPECT_TRUE(SamePoint(u.missions->next->position, home));
  const std::vector<uint32_t> visits = Visits(gw, 1, 6);
  ASSERT_EQ(visits.size(), 6u);
  // Even visits are the given point and odd ones home, because the first drive leads away from
  // where the unit stood.
  for (size_t i = 0; i < visits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(visits[i], GroundWorld::CellOf(i % 2 ? home : p));
  }
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("Patrol"), T("Patrol")}));  // no third leg
}

TEST_F(GroundTest, APatrolVisitsItsPointsInOrderLapAfterLap) {
  const Vec3i home = u.position;
  const Vec3i points[] = {GroundPoint(300, 100), GroundPoint(300, 400), GroundPoint(100, 400)};
  Give("Patrol", nullptr, &points[0]);
  Give("Patrol", nullptr, &points[1], 0, 1);
  Give("Patrol", nullptr, &points[2], 0, 1);
  const std::vector<uint32_t> visits = Visits(gw, 1, 12);
  ASSERT_EQ(visits.size(), 12u);  // three laps of four points
  // The way home is queued behind all the points given, so it comes last in each lap and not
  // straight after the first point.
  const Vec3i lap[] = {points[0], points[1], points[2], home};
  for (size_t i = 0; i < visits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(visits[i], GroundWorld::CellOf(lap[i % 4]));
  }
  // Still four orders after three laps: a finished leg goes to the tail of the queue and is used
  // again, not replaced by a new one.
  EXPECT_EQ(MissionWorld::Types(u.missions).size(), 4u);
}

TEST_F(GroundTest, APatrolLegThatCannotBeDrivenGoesOnToTheNextPoint) {
  const Vec3i a = GroundPoint(300, 100), b = GroundPoint(300, 400);
  Give("Patrol", nullptr, &a);
  Give("Patrol", nullptr, &b, 0, 1);
  // Two ticks bring the first leg as far as having its goal, which the assertion confirms before
  // the failure is sent.
  gw.Tick();
  gw.Tick();
  ASSERT_NE(gw.Circle(1), nullptr);
  UnitMission* first = u.missions;
  gw.Tell(1, EV_NO_ROUTE);
  gw.Tick();
  EXPECT_EQ(u.missions->next->next, first);  // at the tail: b, home, a
  // Sub-state 1 is the step that sets the goal, so the leg drives again on the next lap without
  // repeating its set-up.
  EXPECT_EQ(first->state, 1);
  EXPECT_TRUE(SamePoint(u.missions->position, b));
}

// The enemy stands about 71 pixels away, well in sight, so the standing orders alone decide. An
// attack puts the patrol to sleep behind it; otherwise the patrol looks again after a random 30 to
// 59 ticks.
TEST_F(GroundTest, APatrolLooksForEnemiesWhileItDrives) {
  struct Case {
    const char* what;
    int move, fire;
    int32_t result;
    const char* head;
  } cases[] = {
      {"an enemy in sight, fire at will", 2, 2, MR_SLEEP, "Attack_Chase"},
      {"return fire", 2, 1, 4, "Patrol"},
      {"hold position", 0, 2, 4, "Patrol"},
  };
  const Vec3i p = GroundPoint(700, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    u.flags |= StandingOrders(c.move, c.fire);
    gw.Place(kEnemy, 150, 150);
    UnitMission* m = AtHead("Patrol", 2, nullptr, &p);
    EXPECT_EQ(Mission_Patrol(&u, m, EV_TIMER), c.result);
    EXPECT_EQ(m->state, 1);  // the goal is set again when it runs next
    EXPECT_EQ(u.missions->type, T(c.head));
    if (c.result == MR_SLEEP) {
      EXPECT_EQ(m->waitMask, 0u);
    } else {
      EXPECT_EQ(m->waitMask, EV_TIMER);
      EXPECT_GE(m->wakeTick, gw.now + 30);
      EXPECT_LE(m->wakeTick, gw.now + 59);
    }
  }
}

TEST_F(GroundTest, OnlyAMobileUnitPatrols) {
  gw.SetMobile(1, false);
  const Vec3i p = GroundPoint(700, 300);
  Give("Patrol", nullptr, &p);
  // A background order is queued as well, to show that the refusal clears both queues.
  Give("ScriptBg", nullptr, nullptr, 0, 1);
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
  EXPECT_EQ(u.backgroundMissions, nullptr);
}

// --- Park ----------------------------------------------------------------------------------

TEST_F(GroundTest, ParkingDrivesOutToARectangleRoundTheUnit) {
  // With b the footprint, plus 3 for a ship, the rectangle is 8b by 6b cells with the unit's cell
  // in the middle. For b = 2 at cell (50, 30) it starts at (42, 24) and measures 16 by 12; for b =
  // 5 it starts at (30, 15) and measures 40 by 30. A minimum water depth of 0 or more makes a
  // ship. Near the map's edge the start goes negative and is not clipped.
  struct Case {
    const char* what;
    uint16_t footprint;
    int16_t minWaterDepth;
    int32_t x, z;  // pixels: with a footprint of 2 the plot cell is ((x - 8) / 16, (z - 8) / 16)
    int32_t cellX, cellZ, width, height;
  } cases[] = {
      {"a land unit, b = 2", 2, -10000, 808, 488, 50 - 8, 30 - 6, 16, 12},
      {"a ship, b = 2 + 3", 2, 5, 808, 488, 50 - 20, 30 - 15, 40, 30},
      {"a water depth of 0 counts as a ship", 2, 0, 808, 488, 50 - 20, 30 - 15, 40, 30},
      {"a land unit of footprint 4", 4, -1, 808, 488, 49 - 16, 29 - 12, 32, 24},
      {"near the map's corner the rectangle starts off the map", 2, -10000, 40, 24, 2 - 8, 1 - 6, 16, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    gw.world.unitType.minwaterdepth = c.minWaterDepth;
    u.footprintX = u.footprintZ = c.footprint;
    gw.Place(1, c.x, c.z);
    UnitMission* m = AtHead("Park", 0);
    EXPECT_EQ(Mission_Park(&u, m, 0), MR_NEXT_STATE);
    EXPECT_EQ(m->waitMask, kMoveEvents);
    const auto* goal = dynamic_cast<const RectBorderGoal*>(gw.follower(1).goal);
    ASSERT_NE(goal, nullptr);
    // The border's anchors: the rectangle grown on its near sides by the unit's footprint.
    EXPECT_EQ(goal->x0, c.cellX - c.footprint);
    // For the first case the anchors run from 42 - 2 = 40 to 42 + 16 = 58 across. The far sides
    // need no allowance, as a unit is placed by its near corner cell.
    EXPECT_EQ(goal->x1, c.cellX + c.width);
    EXPECT_EQ(goal->z0, c.cellZ - c.footprint);
    EXPECT_EQ(goal->z1, c.cellZ + c.height);
  }
  // The depth was changed in the type that the fixture's units share, so it is put back to the
  // land value.
  gw.world.unitType.minwaterdepth = -10000;
  u.footprintX = u.footprintZ = 2;
}

TEST_F(GroundTest, AParkThatCannotGetOutTriesAgainEveryThirdOfASecondWhileAlone) {
  Give("Park", nullptr, nullptr);
  UnitMission* m = u.missions;
  gw.Tick();
  ASSERT_EQ(m->state, 1);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    gw.Tell(1, EV_NO_ROUTE);
    gw.Tick();
    const uint32_t failedAt = gw.now;
    ASSERT_EQ(u.missions, m);
    EXPECT_EQ(m->state, 0);
    // A fixed 30 ticks, unlike the random delay of a failed move. The 29 ticks that follow must
    // leave the order at step 0 and the thirtieth must start it.
    EXPECT_EQ(m->wakeTick, failedAt + 30);
    for (int i = 0; i < 29; ++i) gw.Tick();
    EXPECT_EQ(m->state, 0);
    gw.Tick();
    EXPECT_EQ(m->state, 1);  // parked again with a new goal
    EXPECT_EQ(gw.Holder(1), m);
  }
  // Arriving ends it.
  m->Notify(EV_ARRIVED);
  gw.Tick();
  EXPECT_EQ(u.missions, nullptr);
}

TEST_F(GroundTest, AParkEndsWhenAnotherOrderWaits) {
  Give("Park", nullptr, nullptr);
  gw.Tick();
  gw.world.Script("ScriptA", [](Unit*, UnitMission* self, uint32_t) {
    self->waitMask = EV_BUILD_STEP;
    return MR_CONTINUE;
  });
  Give("ScriptA", nullptr, nullptr, 0, 1);
  // The failure that made a lone park try again now ends it, since an order is waiting behind it.
  gw.Tell(1, EV_GOAL_REPLACED);
  gw.Tick();
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptA")});
}

TEST_F(GroundTest, AnAircraftToldToParkMovesToItsOwnPositionAsAnAirMove) {
  // A local copy, so the unit gets its common type back before the test ends.
  UnitType flyer = gw.world.unitType;
  flyer.flags |= kUnitCanFly;
  u.type = &flyer;
  gw.Place(1, 333, 222);
  u.position.y = 90 << 16;
  UnitMission* m = AtHead("Park", 0);
  // The order is not replaced by a new one: the same object changes its type and asks to be run
  // again from the start.
  EXPECT_EQ(Mission_Park(&u, m, 0), MR_RESTART);
  EXPECT_EQ(m->type, T("VTOL_Move"));
  EXPECT_TRUE(SamePoint(m->position, u.position));
  // The flags come from the new type, less the two that say what the order has to be given, so
  // nothing of the park type is left behind.
  EXPECT_EQ(m->flags, Mission_GetType(T("VTOL_Move")).orderFlags & ~(MF_TARGET | MF_POSITION));
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  // Through the executor the air order runs in the same tick.
  Reset();
  Give("Park", nullptr, nullptr);
  gw.Tick();
  // The landed aircraft took off: it climbs to a target goal and waits to get there.
  ASSERT_NE(u.missions, nullptr);
  EXPECT_EQ(u.missions->type, T("VTOL_Move"));
  EXPECT_EQ(u.missions->state, 1);
  EXPECT_NE(dynamic_cast<TargetGoal*>(gw.follower(1).goal), nullptr);
  u.type = &gw.world.unitType;
}

// As with standby, the first step turns away a unit that cannot move, before any goal is set.
TEST_F(GroundTest, OnlyAMobileUnitParks) {
  gw.SetMobile(1, false);
  UnitMission* m = AtHead("Park", 0);
  EXPECT_EQ(Mission_Park(&u, m, 0), MR_CLEAR_ALL);
}

}  // namespace
