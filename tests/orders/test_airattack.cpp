#include "orders/airattack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orders/airmissions.h"
#include "tests/support/air_fixture.h"

namespace {

using namespace airfixture;

class AirAttackTest : public AirTest {
 protected:
  AirAttackTest() {
    u.weapons[0].weaponType = &gun;
    gw.Place(1, 1000, 1000);
    Fly();
    u.angles[1] = 0;  // heading towards smaller z
    flyer.attackrunlength = 20;
    gw.Place(5, 1000, 1300);
    saved = g_gameState->map.gravity;
  }
  ~AirAttackTest() override { g_gameState->map.gravity = saved; }
  void FireAtWill() { u.flags |= 2u << kUnitFlagStandingFireShift; }
  Unit& enemy = gw.unit(5);
  int32_t saved = 0;
};

TEST_F(AirAttackTest, TheReleaseDistanceGrowsWithAltitudeAndSpeedAndShrinksWithGravity) {
  struct Case {
    int32_t cruise, gravity, speed, expected;
  } cases[] = {
      // sqrt(2 x 100 / 112) = 1.3363 s of fall, x 30 ticks x 5 pixels = 200.4: 200 + 1 + 20.
      {100, 112, 5, 221},
      {400, 112, 5, 421},  // twice the fall time: 400.9
      {100, 448, 5, 121},  // half of it: 100.2
      {100, 112, 0, 21},   // a bomber that stands still drops at the run length
      {100, 0, 5, -1},
      {100, -112, 5, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Mission_BombReleaseDistance(c.cruise, c.gravity, c.speed, 20), c.expected) << c.cruise << " " << c.gravity;
  // Without a mission setting the map's gravity counts: 8155 / 65536 pixels a tick squared is
  // 111.99 pixels a second squared.
  g_gameState->map.gravity = 8155;
  EXPECT_EQ(Mission_Gravity(), 111);
}

TEST_F(AirAttackTest, ABomberTooCloseFliesPastTheTargetFirst) {
  UnitMission* m = AtHead("AirStrike", 1, &enemy);
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_NEXT_STATE);
  EXPECT_TRUE(Same(m->position, enemy.position));
  // 300 pixels off, south: 2240 pixels on along the same heading.
  EXPECT_TRUE(Same(GoalPoint(), Px(1000, 3240)));
  EXPECT_EQ(Goal()->radius, 960);
  EXPECT_EQ(m->waitMask, 0xe2u);
  // From far off it goes straight to the approach.
  gw.Place(5, 1000, 1600);
  m->SetGoal(nullptr);
  m->waitMask = 0;
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_NEXT_STATE);
  EXPECT_EQ(gw.follower(1).goal, nullptr);
  EXPECT_EQ(m->waitMask, 0u);
}

TEST_F(AirAttackTest, TheBombingRunAimsAtTheReleaseDistanceAndNoGravityClearsTheOrders) {
  flyer.cruisealt = 100;
  u.motion->speed = 5 << 16;
  UnitMission* m = AtHead("AirStrike", 4, &enemy);
  g_gameState->map.gravity = 0;
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_CLEAR_ALL);
  g_gameState->map.gravity = 112 * 65536 / 900 + 1;  // 112.0 pixels a second squared
  ASSERT_EQ(Mission_Gravity(), 112);
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_CONTINUE);
  ASSERT_NE(Goal(), nullptr);
  EXPECT_EQ(Goal()->target.target, &enemy);
  EXPECT_EQ(Goal()->radius, 221);
  EXPECT_EQ(m->waitMask, 0x100e8u | EV_TIMER);
  // Arrived within the distance: the release.
  EXPECT_EQ(Mission_AirStrike(&u, m, EV_ARRIVED), MR_NEXT_STATE);
}

TEST_F(AirAttackTest, AfterARunAHealthyBomberGoesAgainAndADamagedOneStartsOverOrLands) {
  UnitMission* m = AtHead("AirStrike", 6, &enemy);
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(m->state, 3);
  // Straight on 1440 pixels along its own heading.
  EXPECT_TRUE(Same(GoalPoint(), Px(1000, 1000 - 1440)));
  EXPECT_EQ(m->waitMask, 0xe2u);
  u.health = 74;
  m->state = 6;
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_RESTART);
  EXPECT_EQ(u.missions, m);  // no pad to land on
  Unit& base = gw.unit(2);
  base.type = &pad;
  base.activity = kActivityActive;
  gw.Place(2, 1500, 1000);
  m->state = 6;
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_RESTART);
  ASSERT_NE(u.missions, m);
  EXPECT_EQ(u.missions->type, T("VTOL_Landing"));
}

TEST_F(AirAttackTest, ALostTargetHandsOverToASeekAttackUnlessTheUnitHoldsFireOrOrdersFollow) {
  UnitMission* m = AtHead("AirStrike", 2, &enemy);
  m->position = Px(5, 6);  // where the target was last seen: the event comes before the refresh
  EXPECT_EQ(Mission_AirStrike(&u, m, EV_TARGET_GONE), MR_DONE);
  EXPECT_EQ(u.missions->next, nullptr);  // holds fire
  FireAtWill();
  EXPECT_EQ(Mission_AirToGround(&u, m, EV_TARGET_CLOAKED), MR_DONE);
  ASSERT_EQ(MissionWorld::Types(u.missions), (std::vector<uint8_t>{T("AirStrike"), T("VTOL_SeekAttack")}));
  EXPECT_EQ(u.missions->next->target.target, &enemy);
  EXPECT_TRUE(Same(u.missions->next->position, Px(5, 6)));
  EXPECT_EQ(Mission_AirToAir(&u, m, EV_TARGET_GONE), MR_DONE);
  EXPECT_EQ(MissionWorld::Types(u.missions).size(), 2u);
  // A target order whose target is gone circles where the unit is.
  Mission_ClearQueue(&u, 1);
  m = AtHead("AirToAir", 1, &enemy);
  m->target.Clear();
  EXPECT_EQ(Mission_AirToAir(&u, m, 0), MR_DONE);
  ASSERT_NE(u.missions->next, nullptr);
  EXPECT_EQ(u.missions->next->target.target, nullptr);
  EXPECT_TRUE(Same(u.missions->next->position, u.position));
}

TEST_F(AirAttackTest, RemovingARunWhileItWaitsForTheCleanUpCallQueuesNothing) {
  FireAtWill();
  UnitMission* m = AtHead("AirStrike", 5, &enemy);
  EXPECT_EQ(Mission_AirStrike(&u, m, 0), MR_NEXT_STATE);
  ASSERT_TRUE(m->waitMask & EV_CLEANUP);
  Mission_Remove(&u, m);
  EXPECT_EQ(u.missions, nullptr);
}

TEST_F(AirAttackTest, TheLeashEndsTheAttack) {
  UnitMission* m = AtHead("AirToGround", 2, &enemy);
  m->param3 = 100;
  m->originX = 1000;
  m->originZ = 901;
  EXPECT_EQ(Mission_AirToGround(&u, m, 0), MR_NEXT_STATE);  // 99 pixels from its start
  m->originZ = 900;
  EXPECT_EQ(Mission_AirToGround(&u, m, 0), MR_DONE);
}

TEST_F(AirAttackTest, TheTargetIsInFrontWhenItLiesAheadOfTheHeading) {
  struct Case {
    int32_t x, z;
    bool inFront;
  } cases[] = {{1000, 800, true}, {1000, 1200, false}, {1200, 1000, false}, {1100, 900, true}};
  for (const Case& c : cases) {
    gw.Place(5, c.x, c.z);
    EXPECT_EQ(Mission_TargetInFront(&u, &enemy), c.inFront) << c.x << " " << c.z;
  }
}

TEST_F(AirAttackTest, ADogfighterEvadesAfterTwoChecksWithoutTheTargetInFront) {
  gw.Place(5, 1000, 1300);  // behind it
  UnitMission* m = AtHead("AirToAir", 1, &enemy);
  EXPECT_EQ(Mission_AirToAir(&u, m, EV_TIMER), MR_CONTINUE);
  EXPECT_EQ(m->param1, 45);
  EXPECT_NE(dynamic_cast<MovingPointGoal*>(gw.follower(1).goal), nullptr);  // leading the target
  EXPECT_EQ(m->waitMask, 0x100e8u | EV_TIMER);
  EXPECT_EQ(Mission_AirToAir(&u, m, EV_TIMER), MR_CONTINUE);
  EXPECT_EQ(m->param1, 90);
  EXPECT_EQ(Mission_AirToAir(&u, m, EV_TIMER), MR_RESTART);
  ASSERT_NE(u.missions, m);
  EXPECT_EQ(u.missions->type, T("VTOL_Evade"));
  EXPECT_EQ(m->param1, 0);
  // Arriving with the target not in front evades at once; with it in front it flies straight.
  Mission_ClearQueue(&u, 1);
  m = AtHead("AirToAir", 1, &enemy);
  EXPECT_EQ(Mission_AirToAir(&u, m, EV_ARRIVED), MR_RESTART);
  Mission_ClearQueue(&u, 1);
  gw.Place(5, 1000, 700);
  flyer.maxvelocity = 4 << 16;
  m = AtHead("AirToAir", 1, &enemy);
  m->param1 = 45;
  EXPECT_EQ(Mission_AirToAir(&u, m, EV_ARRIVED), MR_CONTINUE);
  EXPECT_EQ(m->param1, 0);
  auto* straight = dynamic_cast<MovingPointGoal*>(gw.follower(1).goal);
  ASSERT_NE(straight, nullptr);
  // 30 ticks at 4 pixels a tick ahead, moving on at 4 a tick.
  EXPECT_TRUE(Same(straight->position, Px(1000, 880)));
  EXPECT_TRUE(Same(straight->velocity, Px(0, -4)));
}

TEST_F(AirAttackTest, AGunshipCirclesItsTargetInEighthsAndMovesAfterTwoChecksOutOfReach) {
  gun.range = 300;
  gw.Place(5, 1000, 6000);  // far out of reach, south of the unit
  UnitMission* m = AtHead("AirToGroundHover", 3, &enemy);
  m->param1 = m->param2 = 0;
  EXPECT_EQ(Mission_AirToGroundHover(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(m->param2, 1);
  EXPECT_EQ(m->param1, 1);
  // The heading to the target is 32768; less 8192 gives 24576 (135 degrees). The point lies
  // 2 x 300 / 3 = 200 pixels from the target along it, on the unit's side: 200 x 0.70715
  // (the table's 5793 / 8192) = 141.43 pixels on each axis, 9268800 in 16.16.
  ASSERT_NE(Goal(), nullptr);
  EXPECT_EQ(Goal()->target.target, &enemy);
  EXPECT_EQ(Goal()->radius, 16);
  EXPECT_EQ(Goal()->height, 100);
  EXPECT_EQ(Goal()->position.x, 1000 * kPx + 9268800);
  EXPECT_EQ(Goal()->position.z, 6000 * kPx - 9268800);
  EXPECT_EQ(m->waitMask, 0x100e8u);
  // Out of reach a second time: somewhere at r1 round the target.
  EXPECT_EQ(Mission_AirToGroundHover(&u, m, 0), MR_CONTINUE);
  EXPECT_EQ(m->param2, 0);
  const Vec3i p = GoalPoint();
  const int64_t dx = (p.x >> 16) - 1000, dz = (p.z >> 16) - 6000;
  // Whole pixels rounded down on each axis and the table's 512 steps: within 2 pixels.
  EXPECT_NEAR(std::sqrt(double(dx * dx + dz * dz)), 300.0, 2.0);
  EXPECT_EQ(Goal()->radius, 128);
  EXPECT_EQ(m->waitMask, 0x110e8u);
}

}  // namespace
