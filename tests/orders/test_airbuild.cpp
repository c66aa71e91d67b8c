#include "orders/airbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orders/airmissions.h"
#include "tests/support/air_fixture.h"

namespace {

using namespace airfixture;

// Aircraft 1 builds, repairs and reclaims (build distance 100); unit 2 is an own ground unit.
class AirBuildTest : public AirTest {
 protected:
  AirBuildTest() {
    flyer.flags |= kUnitBuilder;
    flyer.flags2 |= kUnitCanReclamate;
    flyer.builddistance = 100;
    flyer.workertime = 60;
    other.type = &gw.world.unitType;
    gw.Place(1, 1000, 1000);
    gw.Place(2, 1000, 1300);
    Fly();
  }
  Unit& other = gw.unit(2);
};

TEST_F(AirBuildTest, ABuilderCirclesASeventhOfATurnBackRoundItsWorkEvery150Ticks) {
  UnitMission* m = AtHead("VTOL_HelpBuild", 3, &other);
  gw.world.SetTime(301);
  Mission_CircleWhileBuilding(&u, m, &other);
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  gw.world.SetTime(300);
  Mission_CircleWhileBuilding(&u, m, &other);
  ASSERT_NE(Goal(), nullptr);
  // The heading to the work is 32768 (it lies south); 32768 + 56174 = 23406 modulo 65536,
  // 128.6 degrees: the point is 100 pixels from the work at (sin, cos) = (0.781, -0.625).
  EXPECT_EQ(Goal()->heading, 23406);
  EXPECT_TRUE(Goal()->flags & kTargetHeading);
  const double x = Goal()->position.x / 65536.0, z = Goal()->position.z / 65536.0;
  EXPECT_NEAR(x, 1000 + 100 * std::sin(23406 * M_PI / 32768), 1.0);
  EXPECT_NEAR(z, 1300 + 100 * std::cos(23406 * M_PI / 32768), 1.0);
}

TEST_F(AirBuildTest, ABuildOrderFliesToTheSnappedSiteAndWaitsWhileItIsBlocked) {
  gw.world.unitTypes[1].footprintx = gw.world.unitTypes[1].footprintz = 3;
  const Vec3i site = Px(700, 250);
  UnitMission* m = AtHead("VTOL_MobileBuild", 1, nullptr, &site);
  m->param1 = 1;  // "ALPHA", 3 x 3 cells
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, 0), MR_NEXT_STATE);
  // Cells (700 - 24 + 8) / 16 = 42 and (250 - 24 + 8) / 16 = 14, centres 42 x 16 + 24 = 696
  // and 14 x 16 + 24 = 248; reached within the build distance.
  EXPECT_TRUE(Same(m->position, Px(696, 248)));
  EXPECT_TRUE(Same(GoalPoint(), Px(696, 248)));
  EXPECT_EQ(Goal()->radius, 100);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  // No map here: the site never comes free.
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, EV_ARRIVED), MR_CONTINUE);
  EXPECT_STREQ(replies.lastText, "Waiting for target area to clear");
  EXPECT_EQ(m->param3, 1);
  m->param3 = 11;
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, EV_TIMER), 8);
  EXPECT_STREQ(replies.lastText, "Target area was blocked");
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, EV_NO_ROUTE), 8);
  // The unit being built destroyed, and a type no build menu gives.
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, EV_TARGET_GONE), 8);
  EXPECT_STREQ(replies.lastText, "Construction terminated");
  m->param1 = 7;
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, 0), 8);
  EXPECT_EQ(Mission_VTOL_MobileBuild(&u, m, EV_CLEANUP), MR_DONE);
}

TEST_F(AirBuildTest, HelpingEndsSilentlyWithTheWorkDoneAndSaysSoWhenItIsDestroyed) {
  UnitMission* m = AtHead("VTOL_HelpBuild", 2, &other);
  other.buildFractionLeft = 0.0f;
  const int32_t count = replies.count;
  EXPECT_EQ(Mission_VTOL_HelpBuild(&u, m, 0), MR_DONE);
  EXPECT_EQ(replies.count, count);
  EXPECT_EQ(Mission_VTOL_HelpBuild(&u, m, EV_TARGET_GONE), 8);
  EXPECT_STREQ(replies.lastText, "Construction terminated by hostile action");
  m->target.Clear();
  EXPECT_EQ(Mission_VTOL_HelpBuild(&u, m, 0), 8);
  // Heading for the work it keeps the build distance as its arrival radius.
  Mission_ClearQueue(&u, 1);
  m = AtHead("VTOL_HelpBuild", 1, &other);
  EXPECT_EQ(Mission_VTOL_HelpBuild(&u, m, 0), MR_NEXT_STATE);
  EXPECT_TRUE(Same(GoalPoint(), other.position));
  EXPECT_EQ(Goal()->radius, 100);
  EXPECT_EQ(m->waitMask, kMoveEvents);
}

TEST_F(AirBuildTest, ARepairHoversAtCruiseAltitudeWaitsForAMovingTargetAndSetsNoCloakBlock) {
  UnitMission* m = AtHead("VTOL_RepairUnit", 0, &other);
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), 8);  // at full health
  EXPECT_STREQ(replies.lastText, "Repair mission failed");
  other.health = 50;
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_NEXT_STATE);
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_NEXT_STATE);
  EXPECT_TRUE(Same(GoalPoint(), Vec3i{other.position.x, Goal()->position.y, other.position.z}));
  EXPECT_EQ(Goal()->height, 100);
  EXPECT_EQ(m->waitMask, 0xe8u);
  m->state = 2;
  other.flags |= 0x4;  // moving
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_RESTART);
  other.flags &= ~0x4u;
  u.cloakBlockTime = 0;
  m->waitMask = 0;  // as the executor leaves it before a call
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(u.cloakBlockTime, 0);
  EXPECT_EQ(m->waitMask, EV_TIMER | EV_TARGET_GONE);
  other.health = 100;
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_NEXT_STATE);
  // A target in the air, or none, ends it.
  other.flags = (other.flags & ~kUnitLayerMask) | kUnitLayerAir;
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_DONE);
  EXPECT_STREQ(replies.lastText, "Repairs unsuccessful.");
  other.flags = (other.flags & ~kUnitLayerMask) | kUnitLayerGround;
  // The leash from where the order started.
  m->param3 = 50;
  m->originX = 1000;
  m->originZ = 950;
  EXPECT_EQ(Mission_VTOL_RepairUnit(&u, m, 0), MR_DONE);
}

TEST_F(AirBuildTest, ReclaimingAUnitNeedsTheAbilityAndTheBuildDistanceOfItsCentre) {
  UnitMission* m = AtHead("VTOL_ReclaimUnit", 0, &gw.unit(5));
  flyer.flags2 &= ~kUnitCanReclamate;
  EXPECT_EQ(Mission_VTOL_ReclaimUnit(&u, m, 0), MR_CLEAR_ALL);
  EXPECT_STREQ(replies.lastText, "Reclamation failed");
  flyer.flags2 |= kUnitCanReclamate;
  // 101 pixels off: too far, with no size of the target added.
  gw.Place(5, 1101, 1000);
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_ReclaimUnit(&u, m, 0), MR_RESTART);
  EXPECT_EQ(m->waitMask, EV_TARGET_CLOAKED | EV_TARGET_GONE | EV_TIMER);
  EXPECT_EQ(Mission_VTOL_ReclaimUnit(&u, m, EV_TARGET_GONE), MR_DONE);
  EXPECT_EQ(Mission_VTOL_ReclaimUnit(&u, m, EV_TARGET_CLOAKED), MR_DONE);
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_ReclaimUnit(&u, m, EV_NO_ROUTE), MR_UNREACHABLE);
}

TEST_F(AirBuildTest, ARepairPatrolClosesItsLoopFliesAtCruiseAltitudeAndTurnsAtEachPoint) {
  const Vec3i point = Px(1500, 1000);
  UnitMission* m = AtHead("VTOL_RepairPatrol", 0, nullptr, &point);
  EXPECT_EQ(Mission_VTOL_RepairPatrol(&u, m, 0), MR_NEXT_STATE);
  ASSERT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("VTOL_RepairPatrol"), T("VTOL_RepairPatrol")}));
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_RepairPatrol(&u, m, EV_ARRIVED), MR_ROTATE);
  EXPECT_EQ(Mission_VTOL_RepairPatrol(&u, m, EV_NO_ROUTE), MR_RESTART);
  EXPECT_EQ(m->waitMask, EV_TIMER);
  u.type = &gw.world.unitType;
  EXPECT_EQ(Mission_VTOL_RepairPatrol(&u, AtHead("VTOL_RepairPatrol", 0), 0), MR_CLEAR_ALL);
  u.type = &flyer;
}

}  // namespace
