#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "tests/support/demo_folder.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/world_digest.h"
#include "world/unitrefs.h"
#include "world/units.h"

namespace {

struct DuelResult {
  uint64_t digest;
  std::vector<WorldDigestField> snapshot;
};

DuelResult RunDuel(const Scenario& duel, int ticks) {
  std::string error;
  EXPECT_TRUE(Scenario_Load(duel, &error)) << error;
  Scenario_RunTicks(ticks);
  DuelResult r{World_Digest(*g_gameState), World_Snapshot(*g_gameState)};
  return r;
}

TEST(Scenario, TheDemoDuelPlacesATankForEachPlayerAndRunsTheSameTwice) {
  DemoDataFolder data;
  Scenario duel;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("duel.vks"), &duel, &error)) << error;
  ASSERT_EQ(duel.players.size(), 2u);
  ASSERT_EQ(duel.units.size(), 2u);

  ASSERT_TRUE(Scenario_Load(duel, &error)) << error;
  const GameState& gs = *g_gameState;
  EXPECT_EQ(gs.map.widthCells, 64);
  EXPECT_EQ(gs.unitCount, 201u);  // the scenario's limit of 20
  const uint32_t tank = UnitType_FindByName("DEMOTANK");
  ASSERT_NE(tank, 0u);
  // Each player's first slot: 1 and 21.
  for (int p = 0; p < 2; ++p) {
    const Unit& u = gs.units[1 + 20 * p];
    EXPECT_EQ(u.typeIndex, tank) << p;
    EXPECT_EQ(u.owner, &gs.players[p]);
    EXPECT_NE(u.script, nullptr);
    EXPECT_EQ(gs.players[p].unitsAlive, 1);
  }
  EXPECT_EQ(gs.units[1].position.x, 200 << 16);
  EXPECT_EQ(gs.units[21].position.z, 260 << 16);
  const uint64_t start = World_Digest(gs);
  Scenario_RunTicks(100);
  EXPECT_EQ(gs.unitArray.liveUnitCount, 2u);
  EXPECT_NE(World_Digest(gs), start);  // the tanks' scripts ran
  Scenario_Free();

  const DuelResult first = RunDuel(duel, 100);
  Scenario_Free();
  const DuelResult second = RunDuel(duel, 100);
  Scenario_Free();
  EXPECT_EQ(first.digest, second.digest);
  EXPECT_EQ(World_FirstDifference(first.snapshot, second.snapshot), "");
}

// Horizontal distance of two 16.16 points in pixels.
double Pixels(const Vec3i& a, const Vec3i& b) { return std::hypot(double(a.x) - b.x, double(a.z) - b.z) / 65536; }

// The length in pixels of the path from the unit's position along its follower's waypoints.
double PathLength(const Unit& unit) {
  const auto* f = static_cast<const LocalGroundFollower*>(unit.motion->follower);
  double length = 0;
  Vec3i at = unit.position;
  for (int i = 0; i < f->count; ++i) {
    const Vec3i next = {f->waypoints[i].x << 16, 0, f->waypoints[i].z << 16};
    length += Pixels(at, next);
    at = next;
  }
  return length;
}

// The first tank drives east round the hill's steep flank and, once there, the wait (a
// recording stand-in) and the patrol run at once, their ticks long past; the patrol then goes
// back and forth. The second tank guards the first all the while.
TEST(Scenario, TheDuelsQueuedOrdersWakeRunAndMoveOnOverTheTicks) {
  DemoDataFolder data;
  Scenario duel;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("duel.vks"), &duel, &error)) << error;
  ASSERT_TRUE(Scenario_Load(duel, &error)) << error;
  const GameState& gs = *g_gameState;
  Unit& first = gs.units[1];
  Unit& guard = gs.units[21];
  const uint8_t move = Mission_FindType("Move_Ground"), wait = Mission_FindType("Wait");
  const uint8_t patrol = Mission_FindType("Patrol"), follow = Mission_FindType("Follow_Ground");
  ASSERT_TRUE(move && wait && patrol && follow);
  using Types = std::vector<uint8_t>;
  EXPECT_EQ(MissionWorld::Types(first.missions), (Types{move, wait, patrol}));
  EXPECT_EQ(MissionWorld::Types(guard.missions), (Types{follow}));
  EXPECT_EQ(first.missions->position.x, 600 << 16);
  EXPECT_EQ(guard.missions->target.target, &first);

  // The move's goal is the anchor cell of (600, 200) for a 2 x 2 footprint, (37, 12), whose
  // footprint centre is (608, 208).
  const Vec3i goalCentre = {608 << 16, 0, 208 << 16};
  // Top speed 2 px a tick, reached in 2 / 0.2 = 10 ticks. Ground the class may climb (at most
  // 18 height units across a 16-pixel cell, under 8,812 angle units) caps the speed at no less
  // than 20% of it, 0.4 px a tick.
  const double topSpeed = 2, slowest = 0.4, speedUp = 10;
  double pathLength = 0;
  int32_t arrival = 0;
  while (gs.clock.gameTime < 3000 && first.missions && first.missions->type == move) {
    Scenario_RunTicks(1);
    const auto* f = static_cast<const LocalGroundFollower*>(first.motion->follower);
    // The search's first answer: the follower asked at tick 60 and wants no path now.
    if (pathLength == 0 && f->lastRequest && !(f->flags & LocalGroundFollower::kPathWanted))
      pathLength = PathLength(first) + Pixels(first.position, Vec3i{200 << 16, 0, 200 << 16});
    arrival = gs.clock.gameTime;
  }
  ASSERT_GT(pathLength, 0) << "the search never answered";
  // No faster than the straight line to the cell's nearest pixel (600, 200) at top speed, no
  // slower than the path at the slowest capped speed with the speed-up and 30% to spare.
  EXPECT_GE(arrival, int32_t(400 / topSpeed));
  EXPECT_LE(arrival, int32_t(1.3 * pathLength / slowest + speedUp)) << "path " << pathLength;
  // The move ended when the tank stood in its goal cell (within 8 px of its centre on each
  // axis), reported one tick and handled the next: at most two more ticks at top speed.
  EXPECT_LE(Pixels(first.position, goalCentre), 8 * std::sqrt(2.0) + 2 * topSpeed);
  // The wait, given no time, ended at its first run and the patrol took over, with the leg
  // back to here.
  EXPECT_EQ(MissionWorld::Types(first.missions), (Types{patrol, patrol}));

  // The guard's goal is a circle of 48 px round a point 96 px from the guarded tank, set again
  // every 30 ticks; its follower asks the search for a route at most once in 60 ticks, in which
  // the guarded tank moves at most 120 px: with 30% for turns and detours the guard keeps within
  // 1.3 x (96 + 48 + 120) px once it has caught up, which it has by the first tank's arrival
  // (they drove toward each other).
  const double guardReach = 1.3 * (96 + 48 + kFollowerRequestTicks * topSpeed);
  const Vec3i patrolPoint = {200 << 16, 0, 600 << 16};
  double nearestToPatrolPoint = 1e9, farthestGuard = 0;
  while (gs.clock.gameTime < arrival + 900) {
    Scenario_RunTicks(1);
    nearestToPatrolPoint = std::min(nearestToPatrolPoint, Pixels(first.position, patrolPoint));
    farthestGuard = std::max(farthestGuard, Pixels(first.position, guard.position));
    EXPECT_EQ(MissionWorld::Types(guard.missions), (Types{follow})) << gs.clock.gameTime;
  }
  EXPECT_LE(farthestGuard, guardReach);
  // The patrol reached its point's cell (anchor (12, 37), centre (208, 608), 8 x sqrt 2 px from
  // the point) and went on: it keeps both legs, and the tank has left the point again.
  EXPECT_LE(nearestToPatrolPoint, 2 * 8 * std::sqrt(2.0) + 2 * topSpeed);
  EXPECT_EQ(MissionWorld::Types(first.missions), (Types{patrol, patrol}));
  EXPECT_GT(Pixels(first.position, patrolPoint), 32);
  EXPECT_NE(Scenario_Summary(duel).find("player 0: 1 units alive, 2 orders queued"), std::string::npos);
  Scenario_Free();
}

TEST(Scenario, BadScenariosAreRefusedWithTheirReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[OTHER] { map=x; }", "no [SCENARIO] block"},
      {"[SCENARIO] { seed=1; [PLAYER0] { } }", "the scenario names no map"},
      {"[SCENARIO] { map=x; }", "the scenario has no players"},
      {"[SCENARIO] { map=x; unitlimit=10; [PLAYER0] { } }", "unitlimit must lie in 20..500"},
      {"[SCENARIO] { map=x; [PLAYER0] { controller=3; } }", "PLAYER0: slot 0..9, controller 1 or 2"},
      {"[SCENARIO] { map=x; [PLAYER0] { energystorage=-1; } }", "PLAYER0: storage must not be negative"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=1; type=T; } }",
       "UNIT0: needs a scenario player and a type"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; } }", "UNIT0: needs a scenario player and a type"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; type=T; [ORDER0] { x=1; } } }",
       "UNIT0 ORDER0: names no mission"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; type=T; [ORDER0] { mission=Stop; target=1; } } }",
       "UNIT0 ORDER0: the target must be a scenario unit"},
      {"[SCENARIO] { map=x; [PLAYER0] { } [UNIT0] { player=0; type=T; [ORDER0] { mission=Stop; after=-1; } } }",
       "UNIT0 ORDER0: after must not be negative"},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(Scenario_Parse(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.reason) << c.text;
  }
}

TEST(Scenario, AMissingMapOrUnitTypeFailsTheLoad) {
  DemoDataFolder data;
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[SCENARIO] { map=nowhere; [PLAYER0] { } }", "no map maps\\nowhere.TRN"},
      {"[SCENARIO] { map=..; [PLAYER0] { } }", "no map maps\\...TRN"},
      {"[SCENARIO] { map=greenvale; [PLAYER0] { } [UNIT0] { player=0; type=NOSUCH; } }",
       "UNIT0: no unit type NOSUCH"},
      {"[SCENARIO] { map=greenvale; [PLAYER0] { } [UNIT0] { player=0; type=DEMOTANK; [ORDER0] { mission=Fly; } } }",
       "UNIT0 ORDER0: no mission type Fly"},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(Scenario_Parse(c.text, &s, &error)) << error;
    EXPECT_FALSE(Scenario_Load(s, &error)) << c.text;
    EXPECT_EQ(error, c.reason);
    Scenario_Free();
  }
}

}  // namespace
