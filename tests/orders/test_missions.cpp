/*
 * Exercises the unit order system: how a mission is made, queued, toggled, counted, removed,
 * queried, given a movement goal, and saved and loaded. Most tests give orders to unit 1 of a
 * small fixture world, then compare the unit's two lists, the normal queue and the background one,
 * as sequences of type numbers. Missions of the Script types stand in for real orders, and their
 * handler calls are recorded, so the tests can see when a clean-up ran and with which flags.
 * Movement tests hang a local motion and path follower on the unit and must detach them before
 * they go out of scope. Save tests write missions to a bank, directly or through the queues, and
 * check that a damaged entry changes nothing on the unit.
 */
#include "orders/missions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/script_recorder.h"
#include "world/weapontypes.h"

namespace {

using Types = std::vector<uint8_t>;

// Looks a type's number up by its registered name, so the expectations hold whatever number the
// registry gives it.
uint8_t T(const char* name) { return MissionWorld::Type(name); }

// Turns whole pixels into 16.16 fixed point at height 0: Pixels(5, 6) gives x = 327680 and z =
// 393216.
Vec3i Pixels(int32_t x, int32_t z) { return Vec3i{x << 16, 0, z << 16}; }

// A goal that has nothing but a kind, for tests that only follow who holds the goal. SetGoal takes
// it over, so it must come from new and the test must not delete it.
struct GoalStub : MoveGoal {
  explicit GoalStub(uint32_t k) : kind(k) {}
  uint32_t Kind() const override { return kind; }
  uint32_t kind;
};

class MissionsTest : public ::testing::Test {
 protected:
  // Must stay declared ahead of u: members are initialised in this order, and u is bound to a unit
  // inside w.
  MissionWorld w;
  Unit& u = w.unit(1);
};

// --- Making a mission ----------------------------------------------------------------------

TEST_F(MissionsTest, ANewMissionStartsFromItsTypesFlags) {
  // Set before any mission is made, because the constructor takes createdTick from the clock.
  w.SetTime(77);
  Vec3i p = Pixels(5, 6);
  struct Case {
    const char* type;
    Unit* target;
    const Vec3i* position;
    uint32_t flags;
    bool hasTarget;
  } cases[] = {
      {"Attack_Chase", &w.unit(2), nullptr, 0x280, true},  // no position bit to clear
      {"Attack_Chase", nullptr, nullptr, 0x080, false},    // MF_TARGET cleared without a target
      {"Attack_Kamikaze", &w.unit(2), &p, 0x600, true},
      {"Attack_Kamikaze", nullptr, &p, 0x400, false},
      {"Attack_Kamikaze", &w.unit(2), nullptr, 0x200, true},
      {"Stop", &w.unit(2), &p, 0x0, false},  // a type without MF_TARGET keeps no target
  };
  // The flags start as the type's own, and the target and position bits drop out when the argument
  // is missing. Attack_Kamikaze starts at 0x600: without a target 0x400 is left, without a
  // position 0x200.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Lives for one pass only, so its destructor lets go of the target each time; the check after
    // the loop depends on that.
    UnitMission m(T(c.type), c.target, c.position, 1, 2, 3);
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.target.target, c.hasTarget ? c.target : nullptr);
    EXPECT_EQ(m.wakeTick, kNoWakeTick);
    EXPECT_EQ(m.createdTick, 77u);
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.waitMask, 0u);
    // Construction alone ties the mission to no unit; the owner is filled in when it enters a
    // queue.
    EXPECT_EQ(m.owner, nullptr);
    EXPECT_EQ(m.position.x, c.position ? p.x : 0);
    // Packs the three parameters into one number, 1 + 20 + 300 = 321, so two swapped parameters
    // would show as well as a wrong one.
    EXPECT_EQ(m.param1 + m.param2 * 10 + m.param3 * 100, 321);
  }
  EXPECT_EQ(w.unit(2).firstRef, nullptr);  // every handle let go with its mission
}

// Bits 0x200 (target) and 0x400 (position) come from the mission, all others from the new type.
// Patrol's 0x412 loses 0x400, as this mission has no position, and gains the 0x200 already held,
// which makes 0x212.
TEST_F(MissionsTest, ChangeTypeTakesTheNewFlagsButKeepsTargetAndPosition) {
  UnitMission m(T("Stop"), nullptr, nullptr, 0, 0, 0);
  m.flags = MF_TARGET | MF_GIVEN;
  m.ChangeType(T("Patrol"));  // 0x412
  EXPECT_EQ(m.type, T("Patrol"));
  EXPECT_EQ(m.flags, 0x212u);
  m.ChangeType(T("Stop"));
  // Stop brings no flags of its own, so only the carried target bit remains; MF_GIVEN from the
  // start has not survived the changes.
  EXPECT_EQ(m.flags, MF_TARGET);
}

// The call adds EV_TIMER to whatever the mission already waits for, sets the wake tick to now plus
// the delay (100 + 25 = 125), and returns the delay unchanged.
TEST_F(MissionsTest, SleepForAddsTheTimer) {
  w.SetTime(100);
  UnitMission m(T("Stop"), nullptr, nullptr, 0, 0, 0);
  m.waitMask = EV_ARRIVED;
  EXPECT_EQ(m.SleepFor(25), 25u);
  EXPECT_EQ(m.waitMask, EV_ARRIVED | EV_TIMER);
  EXPECT_EQ(m.wakeTick, 125u);
}

TEST_F(MissionsTest, ATargetThatDiesTellsTheMission) {
  UnitMission* m = w.Give("Attack_Chase", 0, 1, &w.unit(2));
  ASSERT_EQ(m->target.target, &w.unit(2));
  // Releasing the references empties each handle that points at the unit and posts EV_TARGET_GONE
  // to the mission holding it, so no mission keeps a pointer to a dead unit.
  Unit_ReleaseRefs(&w.unit(2));
  EXPECT_EQ(m->target.target, nullptr);
  EXPECT_EQ(m->events, EV_TARGET_GONE);
  EXPECT_EQ(Mission_GetCurrentTarget(&u), nullptr);
}

// --- Giving orders -------------------------------------------------------------------------

TEST_F(MissionsTest, AnUnqueuedOrderKeepsBackgroundAndKeptMissions) {
  Vec3i p = Pixels(1, 1);
  // Goes to the background list although it is given like the others, which is why the first check
  // of u.missions does not contain it.
  w.Give("BuildWeapon", 1, 1, nullptr, nullptr, 0, 3);
  for (int i = 0; i < 3; ++i) w.Give("Move_Ground", 1, 1, nullptr, &p);
  w.Give("ScriptKeep", 1, 1);
  ASSERT_EQ(MissionWorld::Types(u.missions),
            (Types{T("Move_Ground"), T("Move_Ground"), T("Move_Ground"), T("ScriptKeep")}));
  // Unqueued, so the three moves go. ScriptKeep survives and stays ahead of the new order.
  w.Give("Stop", 0, 1);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("ScriptKeep"), T("Stop")}));
  EXPECT_EQ(MissionWorld::Types(u.backgroundMissions), Types{T("BuildWeapon")});
  EXPECT_EQ(u.backgroundMissions->owner, &u);
}

TEST_F(MissionsTest, QueuedOrdersRunInTheOrderGivenAheadOfAReturnLeg) {
  Vec3i a = Pixels(10, 10), b = Pixels(20, 20);
  // Set before the return leg is made, since that leg takes the unit's position at the time of the
  // call as its destination.
  u.position = Pixels(3, 4);
  UnitMission* patrol = w.Give("Patrol", 1, 1, nullptr, &a);
  // Adds a second Patrol that leads back to the unit's position and marks the first with
  // MF_RETURN_LEG. Orders queued later are put ahead of that last leg, so it remains the tail.
  Mission_AppendReturnLeg(&u, patrol);
  w.Give("Move_Ground", 1, 1, nullptr, &b);
  w.Give("Stop", 1, 1);
  std::vector<UnitMission*> q = MissionWorld::Missions(u.missions);
  ASSERT_EQ(MissionWorld::Types(u.missions), (Types{T("Patrol"), T("Move_Ground"), T("Stop"), T("Patrol")}));
  EXPECT_EQ(q[3]->position.x, u.position.x);  // the way back to where the unit stood
  EXPECT_EQ(q[3]->position.z, u.position.z);
  EXPECT_TRUE(q[0]->flags & MF_RETURN_LEG);
  // Only the newest queued order holds MF_LAST_QUEUED.
  for (size_t i = 0; i < q.size(); ++i) EXPECT_EQ(bool(q[i]->flags & MF_LAST_QUEUED), i == 2) << i;
  // A second leg does not append another way back.
  Mission_AppendReturnLeg(&u, q[1]);
  EXPECT_EQ(MissionWorld::Missions(u.missions).size(), 4u);
}

// An unqueued order carries MF_ACK_PENDING until its first Acknowledge, which plays the reply and
// clears the bit. A queued order never gets the bit here, so it would stay silent.
TEST_F(MissionsTest, OnlyUnqueuedOrdersWaitForAnAcknowledgement) {
  UnitMission* queued = w.Give("Stop", 1, 1);
  EXPECT_EQ(queued->flags & (MF_GIVEN | MF_ACK_PENDING), MF_GIVEN);
  UnitMission* now = w.Give("Stop", 0, 1);
  EXPECT_EQ(now->flags & (MF_GIVEN | MF_ACK_PENDING), MF_GIVEN | MF_ACK_PENDING);
  UnitReplyRecord& replies = Sound_UnitReplyRecord();
  // The reply record is shared by the whole program, so the test measures the increase and does
  // not expect a count starting at zero.
  int32_t before = replies.count;
  now->Acknowledge("Yes");
  EXPECT_FALSE(now->flags & MF_ACK_PENDING);
  EXPECT_EQ(replies.count, before + 1);
  EXPECT_EQ(replies.lastUnit, &u);
  EXPECT_EQ(replies.lastCategory, 5);
  EXPECT_STREQ(replies.lastText, "Yes");
  now->Acknowledge("Again");  // only the first call plays
  EXPECT_EQ(replies.count, before + 1);
}

// MF_FRONT overrides queueing: the guard order is given second with the queued argument set, yet
// it heads the list. Background orders also go in at the head, so the newest comes first there.
TEST_F(MissionsTest, FrontAndBackgroundOrdersGoToTheHead) {
  w.Give("Stop", 1, 1);
  w.Give("Guard_NoMove", 1, 1);  // MF_FRONT
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("Guard_NoMove"), T("Stop")}));
  w.Give("BuildWeapon", 1, 1);
  w.Give("ScriptBg", 1, 1);
  EXPECT_EQ(MissionWorld::Types(u.backgroundMissions), (Types{T("ScriptBg"), T("BuildWeapon")}));
}

TEST_F(MissionsTest, AnyNormalOrderReplacesADefaultHead) {
  // Made with new because the queue takes the mission over and destroys it on removal.
  auto* standby = new UnitMission(T("Standby"), nullptr, nullptr, 0, 0, 0);
  standby->flags |= MF_DEFAULT;
  Mission_PushFront(&u, standby);
  Vec3i p = Pixels(1, 2);
  // Given as queued, which would normally leave earlier orders in place; the default head is
  // dropped all the same.
  w.Give("Move_Ground", 1, 1, nullptr, &p);
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("Move_Ground")});
  // A background order leaves a default head alone.
  standby = new UnitMission(T("Standby"), nullptr, nullptr, 0, 0, 0);
  standby->flags |= MF_DEFAULT;
  Mission_PushFront(&u, standby);
  w.Give("BuildWeapon", 1, 1);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("Standby"), T("Move_Ground")}));
}

// A mission put directly ahead of one that has MF_DEFAULT receives the bit too; one appended
// behind does not. The queue grows from Standby to Stop, Standby, then gets a Stop at the tail,
// and finally Park just before Standby.
TEST_F(MissionsTest, MissionsPushedInFrontOfADefaultTakeItsBit) {
  auto* standby = new UnitMission(T("Standby"), nullptr, nullptr, 0, 0, 0);
  standby->flags |= MF_DEFAULT;
  Mission_PushFront(&u, standby);
  auto* pushed = new UnitMission(T("Stop"), nullptr, nullptr, 0, 0, 0);
  Mission_PushFront(&u, pushed);
  EXPECT_TRUE(pushed->flags & MF_DEFAULT);
  auto* appended = new UnitMission(T("Stop"), nullptr, nullptr, 0, 0, 0);
  Mission_Append(&u, appended);
  EXPECT_FALSE(appended->flags & MF_DEFAULT);
  auto* inserted = new UnitMission(T("Park"), nullptr, nullptr, 0, 0, 0);
  Mission_InsertBefore(&u, inserted, standby);
  EXPECT_TRUE(inserted->flags & MF_DEFAULT);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("Stop"), T("Park"), T("Standby"), T("Stop")}));
}

TEST_F(MissionsTest, GiveOrToggleRemovesAQueuedOrderWithin16Pixels) {
  struct Case {
    int dx, dz;  // pixels between the two points
    size_t queued;
  } cases[] = {{10, 0, 0}, {0, 10, 0}, {16, 16, 0}, {17, 0, 2}, {20, 0, 2}, {0, 20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx * 100 + c.dz);
    Mission_ClearQueue(&u, 1);
    Vec3i a = Pixels(100, 100), b = Pixels(100 + c.dx, 100 + c.dz);
    b.y = 50 << 16;  // height is not compared
    Mission_GiveOrToggle(T("Move_Ground"), 1, &u, nullptr, &a, 0, 0);
    Mission_GiveOrToggle(T("Move_Ground"), 1, &u, nullptr, &b, 0, 0);
    EXPECT_EQ(MissionWorld::Missions(u.missions).size(), c.queued);
    // Mission_Give always queues both.
    Mission_ClearQueue(&u, 1);
    Mission_Give(T("Move_Ground"), 1, &u, nullptr, &a, 0, 0);
    Mission_Give(T("Move_Ground"), 1, &u, nullptr, &b, 0, 0);
    EXPECT_EQ(MissionWorld::Missions(u.missions).size(), 2u);
  }
}

// Both type and target have to agree for a queued order to cancel an earlier one. After the first
// three calls nothing has matched; the fourth equals the second, so that one leaves and the attack
// on unit 2 and the capture stay.
TEST_F(MissionsTest, GiveOrToggleMatchesTypeAndTarget) {
  Mission_GiveOrToggle(T("Attack_Chase"), 1, &u, &w.unit(2), nullptr, 0, 0);
  Mission_GiveOrToggle(T("Attack_Chase"), 1, &u, &w.unit(3), nullptr, 0, 0);  // another target
  Mission_GiveOrToggle(T("Capture"), 1, &u, &w.unit(2), nullptr, 0, 0);       // another type
  EXPECT_EQ(MissionWorld::Missions(u.missions).size(), 3u);
  Mission_GiveOrToggle(T("Attack_Chase"), 1, &u, &w.unit(3), nullptr, 0, 0);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("Attack_Chase"), T("Capture")}));
  EXPECT_EQ(u.missions->target.target, &w.unit(2));
  // Without a target any target matches.
  Mission_GiveOrToggle(T("Capture"), 1, &u, nullptr, nullptr, 0, 0);
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("Attack_Chase")});
  // An unqueued order is given as it is.
  Mission_GiveOrToggle(T("Attack_Chase"), 0, &u, &w.unit(2), nullptr, 0, 0);
  EXPECT_EQ(MissionWorld::Missions(u.missions).size(), 1u);
  // Tells the new order from the old one: the earlier attack was queued and had no pending
  // acknowledgement, so the single mission left must be the one just given.
  EXPECT_TRUE(u.missions->flags & MF_ACK_PENDING);
}

// --- Build counts --------------------------------------------------------------------------

TEST_F(MissionsTest, ChangeBuildCountTakesFromTheLastOrdersFirst) {
  struct Case {
    std::vector<int32_t> counts;  // matching orders, the last at the back
    int32_t delta;
    std::vector<int32_t> after;
  } cases[] = {
      {{3, 4}, -5, {2}},
      {{3, 4}, -1, {3, 3}},
      {{3, 4}, -4, {3}},
      {{3, 4}, -7, {}},
      {{3, 4}, -9, {}},
      {{3, 4}, +2, {3, 6}},
      {{}, +2, {2}},
      {{}, -3, {}},
  };
  uint8_t type = T("BuildingBuild");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    Mission_ClearQueue(&u, 1);
    // Here param1 is the unit type to build, 2, and param2 is how many.
    for (int32_t n : c.counts) Mission_Give(type, 1, &u, nullptr, nullptr, 2, n);
    Mission_ChangeBuildCount(type, &u, 2, c.delta);
    std::vector<int32_t> after;
    for (UnitMission* m : MissionWorld::Missions(u.missions)) after.push_back(m->param2);
    EXPECT_EQ(after, c.after);
    int32_t total = 0;
    for (int32_t n : c.after) total += n;
    EXPECT_EQ(Mission_CountQueuedBuilds(&u, 2), total);
  }
}

// An increase is merged only into a matching tail, so that builds keep the order in which they
// were asked for. With type 1 twice and type 2 once queued, adding 3 of type 1 makes a third
// order, not 5 in the first.
TEST_F(MissionsTest, ChangeBuildCountQueuesANewOrderUnlessTheTailMatches) {
  uint8_t type = T("BuildingBuild");
  Mission_Give(type, 1, &u, nullptr, nullptr, 1, 2);
  Mission_Give(type, 1, &u, nullptr, nullptr, 2, 1);
  Mission_ChangeBuildCount(type, &u, 1, 3);  // the tail builds type 2
  std::vector<UnitMission*> q = MissionWorld::Missions(u.missions);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[2]->param1, 1);
  EXPECT_EQ(q[2]->param2, 3);
  EXPECT_EQ(Mission_CountQueuedBuilds(&u, 1), 5);
  EXPECT_EQ(Mission_CountQueuedBuilds(&u, 2), 1);
  // Background builds count too.
  Mission_Give(T("BuildWeapon"), 1, &u, nullptr, nullptr, 1, 4);
  // The count runs over both lists and goes by param1: 2 + 3 from the normal queue plus 4 from the
  // background order.
  EXPECT_EQ(Mission_CountQueuedBuilds(&u, 1), 9);
}

// --- Removal and clearing -------------------------------------------------------------------

// A clean-up mission records, through its 0x2 call, whether its removal was quiet.
class QuietTest : public MissionsTest {
 protected:
  // The mission waits for EV_CLEANUP, so its handler is called when it is removed. It belongs to
  // the caller until a queue takes it.
  UnitMission* CleanupMission() {
    auto* m = new UnitMission(T("ScriptCleanup"), nullptr, nullptr, 0, 0, 0);
    m->waitMask = EV_CLEANUP;
    return m;
  }
  // Gives one entry per recorded call, in call order, and fails the test if any call came for an
  // event other than the clean-up.
  std::vector<bool> QuietCalls() {
    std::vector<bool> quiet;
    for (const MissionCall& c : w.calls) {
      EXPECT_EQ(c.events, EV_CLEANUP);
      quiet.push_back(c.flags & MF_QUIET_REMOVAL);
    }
    return quiet;
  }
};

TEST_F(QuietTest, OnlyTheCurrentOrderLeavesTheWeaponsToTheirOwnTargets) {
  UnitMission* head = CleanupMission();
  UnitMission* behind = CleanupMission();
  Mission_Append(&u, head);
  Mission_Append(&u, behind);
  // The one behind has to go first. If the head were removed first, this mission would become the
  // head and its removal would no longer be quiet.
  Mission_Remove(&u, behind);
  Mission_Remove(&u, head);
  EXPECT_EQ(QuietCalls(), (std::vector<bool>{true, false}));
  EXPECT_EQ(u.missions, nullptr);
}

// One full clearing gives four calls: the head is removed openly, the two behind it quietly, and
// the mission marked as background quietly as well.
TEST_F(QuietTest, ClearingsAreQuietButForTheHead) {
  for (int i = 0; i < 3; ++i) Mission_Append(&u, CleanupMission());
  auto* bg = CleanupMission();
  bg->flags |= MF_BACKGROUND;
  Mission_Append(&u, bg);
  Mission_ClearQueue(&u, 1);
  EXPECT_EQ(QuietCalls(), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(u.missions, nullptr);
  EXPECT_EQ(u.backgroundMissions, nullptr);
}

// Removing a mission that is not in the unit's lists, or a null one, does nothing: no handler runs
// and the queued mission stays. The loose mission still belongs to the test, which therefore
// deletes it.
TEST_F(QuietTest, AMissionInNoQueueIsNotDestroyed) {
  UnitMission* loose = CleanupMission();
  Mission_Append(&u, CleanupMission());
  Mission_Remove(&u, loose);
  Mission_Remove(&u, nullptr);
  EXPECT_TRUE(w.calls.empty());
  EXPECT_FALSE(loose->destroyed);
  delete loose;
}

TEST_F(MissionsTest, DestroyingABuildingMissionRunsStopBuilding) {
  // The script's StopBuilding leaves its mark in static 0.
  ScriptFilePtr file = Fixture_LoadScript(".statics 1\nfunc StopBuilding\nPush 7\nPopStatic 0\nReturn\n");
  // Declared after the file it is attached to, so it is destroyed first and never outlives the
  // script code it uses.
  UnitScript script;
  script.AttachFile(file.get());
  u.script = &script;
  UnitMission* building = w.Give("ScriptA", 1, 1);
  UnitMission* idle = w.Give("ScriptB", 1, 1);
  // Only this bit separates the two missions. The idle one is removed first to show that static 0
  // stays 0 without it.
  building->flags |= MF_BUILDING;
  Mission_Remove(&u, idle);
  EXPECT_EQ(script.Statics()[0], 0);
  Mission_Remove(&u, building);
  EXPECT_EQ(script.Statics()[0], 7);
  // The script is a local and dies before the world does, so the unit must not keep a pointer to
  // it.
  u.script = nullptr;
}

TEST_F(MissionsTest, ClearQueueWithoutAllKeepsKeptAndBackgroundMissions) {
  w.Give("ScriptA", 1, 1);
  w.Give("ScriptKeep", 1, 1);
  w.Give("ScriptB", 1, 1);
  w.Give("ScriptBg", 1, 1);
  // With 0 the call spares missions of the kept kind and the whole background list; with 1, as
  // used elsewhere in these tests, it empties both lists.
  Mission_ClearQueue(&u, 0);
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptKeep")});
  EXPECT_EQ(MissionWorld::Types(u.backgroundMissions), Types{T("ScriptBg")});
}

// The handler adds an order while the queue is being cleared. Each of the two clean-up missions
// queues a ScriptA, and the clearing must neither sweep those away nor keep running over them.
// Both are therefore still there when ScriptB joins at the tail.
TEST_F(MissionsTest, ACleanupThatGivesOrdersDuringAClearingLandsInTheLiveQueue) {
  w.Script("ScriptCleanup", [&](Unit* unit, UnitMission*, uint32_t) {
    Mission_Give(T("ScriptA"), 1, unit, nullptr, nullptr, 0, 0);
    return MR_DONE;
  });
  for (int i = 0; i < 2; ++i) {
    auto* m = new UnitMission(T("ScriptCleanup"), nullptr, nullptr, 0, 0, 0);
    m->waitMask = EV_CLEANUP;
    Mission_Append(&u, m);
  }
  w.Give("ScriptB", 0, 1);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("ScriptA"), T("ScriptA"), T("ScriptB")}));
}

TEST_F(MissionsTest, BeingCarriedReplacesTheOrdersWithBeCarried) {
  w.Give("ScriptA", 1, 1);
  w.Give("ScriptKeep", 1, 1);
  Mission_StartBeingCarried(&u);  // no transporter: nothing
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("ScriptA"), T("ScriptKeep")}));
  u.transporter = &w.unit(2);
  // Being carried takes the head. The ordinary order is dropped, but the kept one stays behind
  // BeCarried.
  Mission_StartBeingCarried(&u);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("BeCarried"), T("ScriptKeep")}));
  EXPECT_EQ(u.missions->target.target, nullptr);  // "BeCarried" takes no target
  u.transporter = nullptr;
}

// --- Reactions ---------------------------------------------------------------------------

struct ReactionCase {
  // The standing move and fire orders to store in the unit's flags, and whether the attack is
  // forced. Repair cases leave fire and force at 0.
  int move, fire, force;
  // The expected return value: 1 if the reaction was added to the queue, 0 if it was refused and
  // the queue left alone.
  int result;
  std::vector<const char*> queue;  // from the head; "ScriptA" is the earlier order
  int16_t leash;                   // param3 of the head
};

class ReactionTest : public MissionsTest {
 protected:
  void SetUp() override {
    // The two lengths differ on purpose, so param3 shows which one a reaction used as its limit.
    w.unitType.maneuverleashlength = 200;
    w.unitType.sightdistance = 300;
    // A mobile, armed unit that moves, attacks and repairs; its target exists and is damaged.
    w.unitType.flags2 |= kUnitCanAttack | kUnitCanMove | kUnitCanRepair;
    w.unitType.maxdamage = 100;
    u.motion = &motion;
    w.unit(2).flags |= kUnitFlagExists;
    w.unit(2).health = 40;
    // Half a pixel is added to z so the rounding shows: the leash origin is stored in whole pixels
    // (60), while the way back keeps the exact position.
    u.position = Vec3i{50 << 16, 7 << 16, (60 << 16) + 0x8000};
  }
  // The motion is destroyed before the world in the base class, so the unit has to let go of it
  // here.
  void TearDown() override { u.motion = nullptr; }
  void Check(const ReactionCase& c, int result) {
    EXPECT_EQ(result, c.result);
    Types expected;
    for (const char* t : c.queue) expected.push_back(T(t));
    // An ASSERT in a helper leaves only the helper, which is enough here: the pointers below are
    // followed only once the queue has the expected length.
    ASSERT_EQ(MissionWorld::Types(u.missions), expected);
    // A refused reaction leaves ScriptA at the head, which has no target or leash to compare.
    if (!c.result) return;
    UnitMission* head = u.missions;
    EXPECT_EQ(head->target.target, &w.unit(2));
    EXPECT_EQ(head->param3, c.leash);
    // A leash always comes with a return move directly behind the reaction, so next can be read
    // without a null check.
    if (c.leash) {
      EXPECT_EQ(head->originX, 50);
      EXPECT_EQ(head->originZ, 60);
      EXPECT_EQ(head->next->position.x, u.position.x);  // the way back
      EXPECT_EQ(head->next->position.z, u.position.z);
    }
  }
  // Starts each case from ScriptA alone and overwrites all of the unit's flags. The move order
  // sits in two bits from bit 18 and the fire order from bit 20: move 2 with fire 1 gives 0x80000
  // + 0x100000 = 0x180000, plus the weapons bit.
  void Reset(const ReactionCase& c) {
    Mission_ClearQueue(&u, 1);
    w.Give("ScriptA", 1, 1);
    u.flags = uint32_t(c.move) << 18 | uint32_t(c.fire) << 20 | kUnitFlagHasWeapons;
  }
  UnitMotion motion;
};

// Without force, move order 0 or fire order 0 refuses the attack, and move order 1 limits it to
// the leash length and adds a walk back. Force skips all three rules, even with both orders at 0.
TEST_F(ReactionTest, EngagingFollowsTheStandingOrders) {
  const ReactionCase cases[] = {
      {2, 2, 0, 1, {"Attack_Chase", "ScriptA"}, 0},
      {2, 1, 0, 1, {"Attack_Chase", "ScriptA"}, 0},
      {1, 2, 0, 1, {"Attack_Chase", "Move_Ground", "ScriptA"}, 200},  // attack within the leash, then walk back
      {1, 2, 1, 1, {"Attack_Chase", "ScriptA"}, 0},                   // forced: no leash
      {0, 2, 0, 0, {"ScriptA"}, 0},                                   // hold position
      {2, 0, 0, 0, {"ScriptA"}, 0},                                   // hold fire
      {0, 0, 1, 1, {"Attack_Chase", "ScriptA"}, 0},
  };
  for (const ReactionCase& c : cases) {
    SCOPED_TRACE(c.move * 100 + c.fire * 10 + c.force);
    Reset(c);
    Check(c, Mission_Engage(&u, &w.unit(2), c.force));
  }
  Reset(cases[0]);
  // Forced, and under standing orders that would allow an attack, so the refusal can only come
  // from the target being the unit itself.
  EXPECT_EQ(Mission_Engage(&u, &u, 1), 0);  // never itself
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptA")});
}

// Unlike an attack, a repair is accepted at move order 0, limited by the sight distance of 300,
// and the fire order of 0 does not stop it. Move order 1 uses the leash of 200, 2 has no limit and
// no way back, and 3 refuses.
TEST_F(ReactionTest, RepairingFollowsTheStandingMoveOrder) {
  const ReactionCase cases[] = {
      {0, 0, 0, 1, {"RepairUnit", "Move_Ground", "ScriptA"}, 300},  // within sight of where it stood
      {1, 0, 0, 1, {"RepairUnit", "Move_Ground", "ScriptA"}, 200},  // within the leash
      {2, 0, 0, 1, {"RepairUnit", "ScriptA"}, 0},
      {3, 0, 0, 0, {"ScriptA"}, 0},
  };
  for (const ReactionCase& c : cases) {
    SCOPED_TRACE(c.move);
    Reset(c);
    Check(c, Mission_EngageRepair(&u, &w.unit(2)));
  }
}

// --- Queries -------------------------------------------------------------------------------

TEST_F(MissionsTest, QueriesReadTheCurrentOrder) {
  EXPECT_STREQ(Mission_GetStatusText(nullptr), "Ready");
  EXPECT_STREQ(Mission_GetStatusText(&u), "Ready");
  EXPECT_EQ(Mission_GetCurrentFlags(&u), 0u);
  EXPECT_EQ(Mission_GetCurrentFlags(nullptr), 0u);
  EXPECT_EQ(Mission_GetCurrentTarget(nullptr), nullptr);
  w.Give("Capture", 0, 1, &w.unit(3));
  w.Give("BuildWeapon", 1, 1);
  EXPECT_STREQ(Mission_GetStatusText(&u), "Capturing");
  // The background order given afterwards does not take MF_LAST_QUEUED away from the capture.
  EXPECT_EQ(Mission_GetCurrentFlags(&u), MF_TARGET | MF_GIVEN | MF_ACK_PENDING | MF_LAST_QUEUED);
  EXPECT_EQ(Mission_GetCurrentTarget(&u), &w.unit(3));
  EXPECT_EQ(Mission_FindOfType(&u, T("BuildWeapon")), u.backgroundMissions);
  EXPECT_EQ(Mission_FindOfType(&u, T("Capture")), u.missions);
  EXPECT_EQ(Mission_FindOfType(&u, T("Stop")), nullptr);
}

// The percentage is progress * 100 / reloadTime, rounded down: 45 of 90 ticks gives 50, and 89 of
// 90 gives 98. A reload time of 0 must answer 0 and not divide. Weapon type 0 counts as no weapon,
// and slots outside 0 to 2 also give 0.
TEST_F(MissionsTest, WeaponBuildPercentNeedsAWeaponWithAReloadTime) {
  WeaponType* none = &g_gameState->weaponTypes[0];
  WeaponType* gun = &g_gameState->weaponTypes[5];
  WeaponType* instant = &g_gameState->weaponTypes[6];
  gun->reloadTime = 90;
  instant->reloadTime = 0;
  w.unitType.weapons[0] = gun;
  w.unitType.weapons[1] = instant;
  w.unitType.weapons[2] = none;
  struct Case {
    int32_t slot, progress, percent;
  } cases[] = {{0, 45, 50}, {0, 89, 98}, {0, 0, 0}, {1, 45, 0}, {2, 45, 0}, {3, 45, 0}, {-1, 45, 0}, {7, 45, 0}};
  for (const Case& c : cases) {
    Mission_ClearQueue(&u, 1);
    // With no weapon being built there is no background order to read, and the answer is 0.
    EXPECT_EQ(Mission_GetWeaponBuildPercent(&u), 0);
    Mission_Give(T("BuildWeapon"), 1, &u, nullptr, nullptr, c.slot, 1);
    u.backgroundMissions->param3 = c.progress;
    EXPECT_EQ(Mission_GetWeaponBuildPercent(&u), c.percent) << c.slot << " " << c.progress;
  }
  w.unitType.weapons[0] = w.unitType.weapons[1] = w.unitType.weapons[2] = nullptr;
}

// --- Goals ---------------------------------------------------------------------------------

TEST_F(MissionsTest, GoalsGoToTheFollowerAndComeBackOnlyFromTheirOwnMission) {
  PathFollower follower;
  UnitMotion motion;
  motion.follower = &follower;
  u.motion = &motion;
  UnitMission* first = w.Give("ScriptA", 1, 1);
  UnitMission* second = w.Give("ScriptB", 1, 1);
  // Two stale movement events and one unrelated one, to show that a new goal clears only what
  // belonged to the old movement.
  first->events = EV_ARRIVED | EV_NOT_DIRECT | EV_TIMER;
  auto* g1 = new GoalStub(4);
  first->SetGoal(g1);
  EXPECT_EQ(first->events, EV_TIMER);  // the movement bits are cleared
  EXPECT_EQ(follower.goal, g1);
  // The follower holds one goal at a time. The newer one displaces the first mission's goal, and
  // that mission learns of it through EV_GOAL_REPLACED.
  second->SetGoal(new GoalStub(5));
  EXPECT_EQ(first->events, EV_TIMER | EV_GOAL_REPLACED);
  MoveGoal* g2 = follower.goal;
  // The first mission drops its goal without taking the newer one from the follower.
  first->SetGoal(nullptr);
  EXPECT_EQ(first->goal, nullptr);
  EXPECT_EQ(follower.goal, g2);
  // Destroying the holder clears the follower.
  Mission_Remove(&u, second);
  EXPECT_EQ(follower.goal, nullptr);
  // Motion and follower are locals that end before the world does, and the first mission is still
  // queued, so the unit must drop its pointer now.
  u.motion = nullptr;
}

TEST_F(MissionsTest, ShapedGoalsAreMadeForUnitsThatDoNotFly) {
  PathFollower follower;
  UnitMotion motion;
  motion.follower = &follower;
  u.motion = &motion;
  UnitMission* m = w.Give("ScriptA", 1, 1);
  Vec3i c = Pixels(10, 20);
  m->SetCircleGoal(c, 64);
  ASSERT_NE(m->goal, nullptr);
  EXPECT_EQ(m->goal->Kind(), 4u);
  EXPECT_EQ(static_cast<CircleGoal*>(m->goal)->radius, 64);
  m->SetRingGoal(c, 90, 30);
  EXPECT_EQ(follower.goal->Kind(), 5u);
  // Each argument packs two 16-bit cell counts, x in the low half and z in the high half: the
  // target is at cell (4, 5) and is 2 by 2 cells large.
  m->SetRectBorderGoal(0x00050004, 0x00020002);
  EXPECT_EQ(follower.goal->Kind(), 6u);
  // The far border lies at the target's cell plus its size (4 + 2, 5 + 2).
  EXPECT_EQ(static_cast<RectBorderGoal*>(m->goal)->x1, 6);
  EXPECT_EQ(static_cast<RectBorderGoal*>(m->goal)->z1, 7);
  // A flying unit only lets go of its old goal.
  w.unitType.flags |= kUnitCanFly;
  m->SetCircleGoal(c, 64);
  EXPECT_EQ(m->goal, nullptr);
  EXPECT_EQ(follower.goal, nullptr);
  // Cleared again so that the ring goal below is really made; a flying unit would have no goal to
  // save.
  w.unitType.flags &= ~kUnitCanFly;
  // The goal's kind is saved with the mission.
  m->SetRingGoal(c, 90, 30);
  OrbaBank bank;
  bank.SelectAccount("Units");
  ASSERT_EQ(m->Save(&u, &bank, "u0001m0000"), 1);
  bank.SelectBoxByName("u0001m0000");
  // The goal's kind is stored as four bytes at offset 4 of the mission's box, lowest byte first.
  // They are put together by hand so the check does not depend on the machine's byte order.
  bank.SeekBox(4);
  uint8_t kind[4];
  ASSERT_EQ(bank.ReadBox(kind, 4), 4);
  EXPECT_EQ(kind[0] | kind[1] << 8 | kind[2] << 16 | kind[3] << 24, 5);
  Mission_Remove(&u, m);
  u.motion = nullptr;
}

TEST_F(MissionsTest, AUnitThatDoesNotMoveTakesNoGoal) {
  // No motion has been attached to this unit, so there is no follower to receive a goal.
  UnitMission* m = w.Give("ScriptA", 1, 1);
  m->SetGoal(new GoalStub(4));  // freed at once: a leak would show
  EXPECT_EQ(m->goal, nullptr);
}

// --- Saved form ----------------------------------------------------------------------------

class MissionSaveTest : public MissionsTest {
 protected:
  // Boxes and items go to the selected account, so this has to come before any save or load.
  void SetUp() override { bank.SelectAccount("Units"); }
  OrbaBank bank;
};

TEST_F(MissionSaveTest, AMissionsGoalIsSavedBesideItAndReachesTheFollowerOnlyThroughApplyGoal) {
  PathFollower follower;
  UnitMotion motion;
  motion.follower = &follower;
  u.motion = &motion;
  UnitMission* m = w.Give("ScriptA", 1, 1);
  // The radii are kept as squares of 16-pixel steps: 96 / 16 = 6 and 6 * 6 = 36, the maxSquared
  // expected after loading.
  m->SetRingGoal(Pixels(200, 300), 96, 32);
  const uint32_t centre = static_cast<RingGoal*>(m->goal)->centre;
  ASSERT_EQ(m->Save(&u, &bank, "u0001m0000"), 1);
  EXPECT_EQ(bank.FindBoxByName("u0001m0000g", 0) >= 0, true);
  // Empties the follower first, so a goal found there later can only have come from ApplyGoal.
  follower.SetGoal(nullptr);
  UnitMission* back = UnitMission::LoadFromSave(&u, &bank, "u0001m0000");
  ASSERT_NE(back->goal, nullptr);
  EXPECT_EQ(back->goal->Kind(), 5u);
  // The restored goal has to point at the loaded mission, not at the one it was saved from.
  EXPECT_EQ(back->goal->mission, back);
  EXPECT_EQ(static_cast<RingGoal*>(back->goal)->centre, centre);
  EXPECT_EQ(static_cast<RingGoal*>(back->goal)->maxSquared, 36);
  EXPECT_EQ(follower.goal, nullptr);
  back->ApplyGoal();
  EXPECT_EQ(follower.goal, back->goal);
  // The follower lets go before the loaded mission is deleted, so it keeps no pointer to a goal
  // that goes with it.
  follower.SetGoal(nullptr);
  delete back;
  Mission_Remove(&u, m);
  u.motion = nullptr;
}

TEST_F(MissionSaveTest, EveryFieldSurvivesARoundTrip) {
  w.SetTime(40);
  // Negative and fractional coordinates show that the position is stored as full fixed point
  // values and not as whole pixels.
  Vec3i p{-5 << 16, 7 << 16, 123456};
  UnitMission* a = w.Give("Attack_Kamikaze", 1, 1, &w.unit(4), &p, 11, -12);
  a->state = 3;
  a->waitMask = EV_ARRIVED | EV_TIMER;
  a->wakeTick = 0x12345678;
  a->originX = -300;
  a->originZ = 301;
  // The two ends of the signed 16-bit range, where a wrong width or sign would show.
  a->seenX = 32767;
  a->seenZ = -32768;
  a->param3 = -99999;
  a->events = EV_TARGET_ATTACKED;
  w.Give("MobileBuild", 1, 1, nullptr, &p, 2, 5);
  w.Give("BuildWeapon", 1, 1, nullptr, nullptr, 1, 2);
  // Missions are numbered through both lists, normal queue first and then background: 0000 and
  // 0001 are the two normal orders and 0002 is the weapon order.
  ASSERT_EQ(Mission_SaveQueues(&u, &bank), 1);
  EXPECT_EQ(bank.GetString("u0001m0000_name", ""), std::string("Attack_Kamikaze"));
  EXPECT_EQ(bank.GetString("u0001m0002_name", ""), std::string("BuildWeapon"));
  EXPECT_EQ(bank.GetString("UTYPENAME   2", ""), std::string("BRAVO"));
  EXPECT_EQ(bank.FindBoxByName("u0001m0003", 0), -1);

  // Another unit receives them; unit type ids change between saving and loading.
  std::vector<UnitMission*> saved = MissionWorld::Missions(u.missions);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(bank.BuildBankBytes("Save", 1, &bytes));
  OrbaBank loaded;
  ASSERT_TRUE(loaded.LoadBankBytes(bytes.data(), bytes.size(), "Save", nullptr));
  loaded.SelectAccount("Units");
  // Type numbers may differ between two sessions, so a build order is saved with its unit type's
  // name. It was stored as type 2, BRAVO, and has to come back as type 1.
  std::swap(w.unitTypes[1].unitname, w.unitTypes[2].unitname);  // "BRAVO" is now type 1
  // The creation tick is not restored from the save; a loaded mission gets the current time.
  w.SetTime(90);
  Unit& other = u;  // the same slot, emptied
  // Copies the type numbers before the clearing, which destroys the missions themselves.
  std::vector<Types> before{MissionWorld::Types(u.missions), MissionWorld::Types(u.backgroundMissions)};
  Mission_ClearQueue(&u, 1);
  ASSERT_EQ(Mission_LoadQueues(&other, &loaded), 1);
  EXPECT_EQ(MissionWorld::Types(other.missions), before[0]);
  EXPECT_EQ(MissionWorld::Types(other.backgroundMissions), before[1]);
  UnitMission* b = other.missions;
  EXPECT_EQ(b->owner, &other);
  EXPECT_EQ(b->target.target, &w.unit(4));
  EXPECT_EQ(b->state, 3);
  EXPECT_EQ(b->waitMask, EV_ARRIVED | EV_TIMER);
  EXPECT_EQ(b->wakeTick, 0x12345678u);
  EXPECT_EQ(b->position.x, -5 << 16);
  EXPECT_EQ(b->position.y, 7 << 16);
  EXPECT_EQ(b->position.z, 123456);
  EXPECT_EQ(b->originX, -300);
  EXPECT_EQ(b->originZ, 301);
  EXPECT_EQ(b->seenX, 32767);
  EXPECT_EQ(b->seenZ, -32768);
  EXPECT_EQ(b->param1, 11);
  EXPECT_EQ(b->param2, -12);
  EXPECT_EQ(b->param3, -99999);
  // No MF_LAST_QUEUED here, because the build order queued afterwards had taken that bit over
  // before the save.
  EXPECT_EQ(b->flags, 0x600u | MF_GIVEN);
  EXPECT_EQ(b->events, EV_TARGET_ATTACKED);
  EXPECT_EQ(b->createdTick, 90u);
  EXPECT_EQ(b->next->param1, 1);  // the build order follows "BRAVO" to its new id
  EXPECT_EQ(b->next->param2, 5);
  // A weapon order's param1 is a slot and must stay as it is. Had it been translated as a unit
  // type, the swapped names would have turned 1 into 2.
  EXPECT_EQ(other.backgroundMissions->param1, 1);
}

// A mission is saved only for its own unit and under a name of at most 31 characters. Both
// refusals come before anything is written, so neither a box nor an item is left behind.
TEST_F(MissionSaveTest, ASaveIsRefusedForALongChunkOrAnotherUnitsMission) {
  UnitMission* m = w.Give("Stop", 1, 1);
  EXPECT_EQ(m->Save(&w.unit(2), &bank, "u0002m0000"), 0);
  std::string longName(32, 'x');
  EXPECT_EQ(m->Save(&u, &bank, longName.c_str()), 0);
  EXPECT_TRUE(bank.Data()->accounts[0].boxes.empty());
  EXPECT_TRUE(bank.Data()->accounts[0].items.empty());
  EXPECT_EQ(m->Save(&u, &bank, std::string(31, 'x').c_str()), 1);
}

TEST_F(MissionSaveTest, UnitTypeNamesAreWrittenOncePerAccount) {
  w.Give("MobileBuild", 1, 1, nullptr, nullptr, 1, 1);
  w.Give("MobileBuild", 1, 1, nullptr, nullptr, 0, 1);  // type 0 names no unit type
  w.Give("MobileBuild", 1, 1, nullptr, nullptr, 3, 1);  // past the types
  // Stored ahead of the save to show that an existing name entry is left alone and not written
  // again.
  bank.SetString("UTYPENAME   1", "KEPT");
  ASSERT_EQ(Mission_SaveQueues(&u, &bank), 1);
  EXPECT_EQ(bank.GetString("UTYPENAME   1", ""), std::string("KEPT"));
  EXPECT_FALSE(bank.HasItem("UTYPENAME   0"));
  EXPECT_FALSE(bank.HasItem("UTYPENAME   3"));
}

// Starts from the default fields, which the tests below load successfully for unit 1 once a valid
// name is given, and sets only the stored type number. A case then spoils a single field.
MissionBoxFields Box(uint8_t type) {
  MissionBoxFields f;
  f.type = type;
  return f;
}

// Each case has one defect, and each gives the same result. When a name item is present it decides
// the type; the stored number matters only without one.
TEST_F(MissionSaveTest, AHostileMissionLoadsAsAnOwnerlessIdleMission) {
  const uint8_t stop = T("Stop");
  struct Case {
    const char* what;
    MissionBoxFields box;
    const char* name;  // the "_name" item, null for none
  } cases[] = {
      {"a box one byte short", [] { auto f = Box(0); f.size = 57; return f; }(), "Stop"},
      {"an empty box", [] { auto f = Box(0); f.size = 0; return f; }(), "Stop"},
      {"another unit's mission", [] { auto f = Box(0); f.owner = 2; return f; }(), "Stop"},
      {"an unknown type name", Box(stop), "NoSuchOrder"},
      {"the idle type by name", Box(stop), ""},
      {"stored number 0 without a name", Box(0), nullptr},
      {"a stored number past the types", Box(200), nullptr},
      {"a weapon slot of 7", [] { auto f = Box(0); f.param1 = 7; return f; }(), "BuildWeapon"},
      {"a weapon slot of -1", [] { auto f = Box(0); f.param1 = -1; return f; }(), "BuildWeapon"},
      {"a build order without its unit type's name", [] { auto f = Box(0); f.param1 = 9; return f; }(), "MobileBuild"},
      {"a resurrection of a type past the types", [] { auto f = Box(0); f.param1 = 3; return f; }(), "Resurrect"},
      {"a resurrection of a negative type", [] { auto f = Box(0); f.param1 = -2; return f; }(), "Resurrect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrbaBank b;
    b.SelectAccount("Units");
    WriteMissionBox(&b, "u0001m0000", c.box, c.name);
    // A refused load still returns an object, of type 0 and without owner, target, goal or flags.
    // The caller recognises failure by the type and must delete it in either case.
    UnitMission* m = UnitMission::LoadFromSave(&u, &b, "u0001m0000");
    EXPECT_EQ(m->type, 0);
    EXPECT_EQ(m->owner, nullptr);
    EXPECT_EQ(m->target.target, nullptr);
    EXPECT_EQ(m->goal, nullptr);
    EXPECT_EQ(m->flags, 0u);
    delete m;
    // As one of a unit's saved missions it refuses the whole set and the queues stay.
    Mission_ClearQueue(&u, 1);
    w.Give("ScriptC", 1, 1);
    OrbaBank set;
    set.SelectAccount("Units");
    MissionBoxFields good = Box(0);
    // The sound mission comes first and holds a handle on unit 3, so the failure of the second has
    // to undo work already done.
    good.target = 3;
    WriteMissionBox(&set, "u0001m0000", good, "Attack_Chase");
    WriteMissionBox(&set, "u0001m0001", c.box, c.name);
    EXPECT_EQ(Mission_LoadQueues(&u, &set), 0);
    // The existing queue may be replaced only after the whole set has loaded; here it has to be
    // untouched.
    EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptC")});
    EXPECT_EQ(u.backgroundMissions, nullptr);
    EXPECT_EQ(w.unit(3).firstRef, nullptr);  // the good mission's handle went with it
  }
}

// A missing target is milder than the defects above: the mission keeps its type and loads with an
// empty handle.
TEST_F(MissionSaveTest, ATargetThatDoesNotExistLoadsAsNone) {
  for (uint16_t target : {uint16_t(0), uint16_t(6), uint16_t(0xFFFF)}) {
    MissionBoxFields f = Box(0);
    f.target = target;
    WriteMissionBox(&bank, "u0001m0000", f, "Attack_Chase");
    UnitMission* m = UnitMission::LoadFromSave(&u, &bank, "u0001m0000");
    EXPECT_EQ(m->type, T("Attack_Chase"));
    EXPECT_EQ(m->target.target, nullptr);
    delete m;
  }
  // Type index 0 marks a slot that holds no unit, so a number within range is not enough for a
  // valid target.
  w.unit(5).typeIndex = 0;  // a free slot
  MissionBoxFields f = Box(0);
  f.target = 5;
  WriteMissionBox(&bank, "u0001m0000", f, "Attack_Chase");
  UnitMission* m = UnitMission::LoadFromSave(&u, &bank, "u0001m0000");
  EXPECT_EQ(m->target.target, nullptr);
  delete m;
}

// Saves written before "SelfRepair" and "Standby_Mine" existed carry no type names: the
// stored number counts the registry in name order without those two.
TEST(MissionOldSaveTest, StoredNumbersSkipTheLateTypes) {
  // The numbers depend on exactly which types are registered, so this test makes its own world
  // with other arguments than the shared fixture uses.
  MissionWorld w(3, false);
  struct Case {
    uint8_t stored;
    const char* type;  // null: refused
  } cases[] = {
      {1, "Activate"},      {13, "BuildWeapon"},         {39, "SelfDestructFG"},
      {40, "Standby"},      {41, "Standing_FireOrder"},  {43, "Stop"},
      {65, "WaitForAttack"}, {0, nullptr},               {66, nullptr},
      {255, nullptr},
  };
  // Stored 39 comes before both late types and keeps its place. 40 has to step over SelfRepair,
  // and from 41 on Standby_Mine is skipped as well. 65 is the last valid number; 0, 66 and 255
  // give the idle type 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.stored));
    OrbaBank bank;
    bank.SelectAccount("Units");
    WriteMissionBox(&bank, "u0001m0000", Box(c.stored), nullptr);
    UnitMission* m = UnitMission::LoadFromSave(&w.unit(1), &bank, "u0001m0000");
    EXPECT_EQ(m->type, c.type ? MissionWorld::Type(c.type) : 0);
    delete m;
  }
  // The late types load from their names.
  for (const char* late : {"SelfRepair", "Standby_Mine"}) {
    OrbaBank bank;
    bank.SelectAccount("Units");
    // The stored number is 0, which would be refused alone, so the type can only have come from
    // the name.
    WriteMissionBox(&bank, "u0001m0000", Box(0), late);
    UnitMission* m = UnitMission::LoadFromSave(&w.unit(1), &bank, "u0001m0000");
    EXPECT_EQ(m->type, MissionWorld::Type(late));
    delete m;
  }
}

}  // namespace
