#include "orders/airguard.h"

#include <gtest/gtest.h>

#include <vector>

#include "orders/airmissions.h"
#include "tests/support/air_fixture.h"
#include "world/player.h"

namespace {

using namespace airfixture;

class AirGuardTest : public AirTest {
 protected:
  AirGuardTest() {
    u.weapons[0].weaponType = &gun;
    gw.Place(1, 900, 900);
    Fly();
    guarded.type = &gw.world.unitType;  // a ground unit
    gw.Place(2, 1000, 1000);
  }
  Unit& guarded = gw.unit(2);
};

TEST_F(AirGuardTest, AGuardCirclesAtItsRangePlus160WhenArmedAnd320Otherwise) {
  struct Case {
    bool armed;
    int32_t radius;
  } cases[] = {{true, 360}, {false, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    Mission_ClearQueue(&u, 1);
    u.flags = c.armed ? (u.flags | kUnitFlagHasWeapons) : (u.flags & ~kUnitFlagHasWeapons);
    UnitMission* m = AtHead("VTOL_Follow", 2, &guarded);
    m->param1 = 0;
    EXPECT_EQ(Mission_VTOL_Follow(&u, m, EV_TIMER), MR_CONTINUE);
    // The angle 0 puts the point R towards smaller z of the guarded unit.
    EXPECT_TRUE(Same(GoalPoint(), Px(1000, 1000 - c.radius)));
    EXPECT_EQ(Goal()->radius, 128);
    EXPECT_EQ(m->waitMask, 0xf8u | EV_TIMER);
    EXPECT_TRUE(Same(m->position, guarded.position));
    // An arrival turns the angle back by a quarter turn plus up to an eighth.
    EXPECT_EQ(Mission_VTOL_Follow(&u, m, EV_ARRIVED), MR_CONTINUE);
    EXPECT_LE(m->param1, -16384);
    EXPECT_GT(m->param1, -16384 - 8192);
  }
}

TEST_F(AirGuardTest, AGuardWhoseUnitIsGoneSeeksAnotherUnlessOrdersFollow) {
  UnitMission* m = AtHead("VTOL_Follow", 2, &guarded);
  m->position = Px(1000, 1000);
  m->target.Clear();
  EXPECT_EQ(Mission_VTOL_Follow(&u, m, 0), MR_DONE);
  ASSERT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("VTOL_Follow"), T("VTOL_SeekGuard")}));
  EXPECT_TRUE(Same(u.missions->next->position, Px(1000, 1000)));
  // A lost route ends it the same way; with the seek behind it, nothing more is added.
  m->target.Set(&guarded);
  EXPECT_EQ(Mission_VTOL_Follow(&u, m, EV_NO_ROUTE), MR_DONE);
  EXPECT_EQ(MissionWorld::Types(u.missions).size(), 2u);
}

TEST_F(AirGuardTest, AGuardThatCanRepairRepairsItsDamagedUnit) {
  guarded.health = 50;
  UnitMission* m = AtHead("VTOL_Follow", 2, &guarded);
  EXPECT_EQ(Mission_VTOL_Follow(&u, m, 0), MR_SLEEP);
  ASSERT_NE(u.missions, m);
  EXPECT_EQ(u.missions->type, T("VTOL_RepairUnit"));
  EXPECT_EQ(u.missions->target.target, &guarded);
  EXPECT_EQ(m->waitMask, 0u);
  EXPECT_EQ(m->goal, nullptr);
}

TEST_F(AirGuardTest, ABuilderGuardJoinsTheGuardedBuildersWorkWithTheAirTwinOfItsOrder) {
  flyer.flags |= kUnitBuilder;
  UnitType builder = gw.world.unitType;
  builder.flags |= kUnitBuilder;
  guarded.type = &builder;
  Unit& work = gw.unit(3);
  work.health = 50;  // the guard may repair it
  struct Case {
    const char* order;
    const char* expected;
  } cases[] = {{"RepairUnit", "VTOL_RepairUnit"},
               {"ReclaimUnit", "VTOL_ReclaimUnit"},
               {"HelpBuild", "VTOL_HelpBuild"},
               {"MobileBuild", "VTOL_HelpBuild"},
               {"VTOL_MobileBuild", "VTOL_HelpBuild"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Mission_ClearQueue(&u, 1);
    Mission_ClearQueue(&guarded, 1);
    UnitMission* job = new UnitMission(T(c.order), nullptr, nullptr, 0, 0, 0);
    job->target.Set(&work);  // a build order's site is set once the unit exists
    job->flags |= MF_TARGET;
    Mission_PushFront(&guarded, job);
    UnitMission* m = AtHead("VTOL_Follow", 2, &guarded);
    EXPECT_EQ(Mission_VTOL_Follow(&u, m, 0), MR_SLEEP);
    ASSERT_NE(u.missions, m);
    EXPECT_EQ(u.missions->type, T(c.expected));
    EXPECT_EQ(u.missions->target.target, &work);
  }
  // Work on the guard itself is left alone: it circles on.
  Mission_ClearQueue(&u, 1);
  Mission_ClearQueue(&guarded, 1);
  u.health = 50;
  UnitMission* job = new UnitMission(T("RepairUnit"), &u, nullptr, 0, 0, 0);
  Mission_PushFront(&guarded, job);
  UnitMission* m = AtHead("VTOL_Follow", 2, &guarded);
  EXPECT_EQ(Mission_VTOL_Follow(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(u.missions, m);
  Mission_ClearQueue(&guarded, 1);
  u.health = 100;
}

TEST_F(AirGuardTest, TheGuardSearchTakesAlliedGroundUnitsOtherThanTheSeeker) {
  UnitType otherFlyer = flyer;
  gw.unit(3).type = &otherFlyer;
  GuardCandidateCollector found(u.owner, &u);
  for (int i : {1, 2, 3, 5, 4}) found.Visit(&gw.unit(i));
  // Unit 1 is the seeker, 3 flies, 5 is hostile, 4 is the own flyer type.
  EXPECT_EQ(found.units, (std::vector<Unit*>{&guarded}));
}

TEST_F(AirGuardTest, ASeekGuardCirclesItsPointWhileNothingIsInSight) {
  UnitMission* m = AtHead("VTOL_SeekGuard", 0);
  EXPECT_EQ(Mission_VTOL_SeekGuard(&u, m, 0), MR_NEXT_STATE);
  EXPECT_TRUE(Same(m->position, u.position));
  EXPECT_EQ(m->param2, m->param1 & 1);
  m->state = 1;
  m->param1 = 0;
  EXPECT_EQ(Mission_VTOL_SeekGuard(&u, m, 0), MR_CONTINUE);
  EXPECT_TRUE(Same(GoalPoint(), Px(900, 900 - 360)));
  EXPECT_EQ(Mission_VTOL_SeekGuard(&u, m, EV_NO_ROUTE), MR_DONE);
}

TEST_F(AirGuardTest, ASeekAttackTriesItsTargetOnceThenCirclesInThirds) {
  // Hold fire (the standing orders 0): no engagement is made.
  UnitMission* m = AtHead("VTOL_SeekAttack", 0, &gw.unit(5));
  m->position = Px(700, 700);
  EXPECT_EQ(Mission_VTOL_SeekAttack(&u, m, 0), MR_NEXT_STATE);
  m->state = 1;
  m->param1 = 0;
  EXPECT_EQ(Mission_VTOL_SeekAttack(&u, m, 0), MR_CONTINUE);
  EXPECT_TRUE(Same(GoalPoint(), Px(700, 700 - 360)));
  EXPECT_EQ(m->waitMask, 0xe0u | EV_TIMER);
  EXPECT_EQ(Mission_VTOL_SeekAttack(&u, m, EV_ARRIVED), MR_CONTINUE);
  EXPECT_LE(m->param1, -21845);
  EXPECT_GT(m->param1, -21845 - 8192);
  // Without a target it circles where the unit is.
  Mission_ClearQueue(&u, 1);
  m = AtHead("VTOL_SeekAttack", 0);
  EXPECT_EQ(Mission_VTOL_SeekAttack(&u, m, 0), MR_NEXT_STATE);
  EXPECT_TRUE(Same(m->position, u.position));
}

}  // namespace
