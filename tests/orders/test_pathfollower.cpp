// Path followers: kept and straight paths on a new goal, waypoints passed, request timing, the
// ground and air bit forms read back by a replica, and streams a peer should never send.
#include "orders/pathfollower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bitstream.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/movegoal.h"
#include "orders/pathsearch.h"
#include "tests/support/motion_fixture.h"
#include "tests/support/path_fixtures.h"
#include "tests/support/world_digest.h"

namespace {

constexpr int32_t P = 65536;

std::vector<std::string> Open(int w, int h) { return std::vector<std::string>(size_t(h), std::string(size_t(w), '.')); }

// The bytes written, as a stream ready to be read.
std::unique_ptr<BitStream> Reread(const BitStream& s) {
  std::vector<uint8_t> bytes(s.ByteLength());
  if (!bytes.empty()) s.CopyBytes(bytes.data());
  return std::make_unique<BitStream>(bytes.data(), bytes.size());
}

class FollowerTest : public testing::Test {
 protected:
  FollowerTest() : world(Open(64, 64)), mission(EventMission()) {}
  // Unit 1 at the pixel point with a local ground follower; the mission is its.
  LocalGroundFollower* At(int32_t px, int32_t pz) {
    Unit& u = world.Spawn(1, px, pz);
    mission->owner = &u;
    return world.Ground(1);
  }
  void Path(LocalGroundFollower* f, std::vector<PathPoint> points) { f->SetPath(points.data(), int(points.size())); }

  MotionWorld world;
  std::unique_ptr<UnitMission> mission;
};

TEST_F(FollowerTest, ANewGoalKeepsFollowsOrReplacesTheOldPath) {
  struct Case {
    const char* what;
    int32_t goalX, goalZ;  // pixels
    bool unreachable;
    bool hasPath, wanted;
    int count;
    PathPoint last;
  } cases[] = {
      // The old path ends on cell (25, 6) of (408, 104): a circle there holds it.
      {"the goal holds the old path's end", 408, 104, false, true, false, 3, {408, 104}},
      // 2 x 40 < 400: followed while a new path is searched.
      {"the old end lies near the goal", 448, 104, false, true, true, 3, {408, 104}},
      {"the old end lies far from the goal", 40, 900, false, true, true, 2, {48, 896}},  // anchor (2, 55)
      {"far, and the mission knows it is unreachable", 40, 900, true, false, true, 3, {408, 104}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalGroundFollower* f = At(400, 500);
    Path(f, {{400, 500}, {400, 300}, {408, 104}});
    mission->flags = c.unreachable ? MF_UNREACHABLE : 0;
    world.units[1].missions = mission.get();
    CircleGoal old(mission.get(), 0, 0, 16);
    f->goal = &old;
    mission->events = 0;
    CircleGoal g(mission.get(), c.goalX * P, c.goalZ * P, 8);
    f->SetGoal(&g);
    EXPECT_EQ(mission->events, EV_GOAL_REPLACED);
    EXPECT_EQ(bool(f->HasPath()), c.hasPath);
    EXPECT_EQ(bool(f->flags & LocalGroundFollower::kPathWanted), c.wanted);
    EXPECT_TRUE(f->flags & LocalGroundFollower::kChanged);
    EXPECT_EQ(f->count, c.count);
    EXPECT_EQ(f->waypoints[f->count - 1].x, c.last.x);
    EXPECT_EQ(f->waypoints[f->count - 1].z, c.last.z);
    if (c.count == 2) {
      EXPECT_EQ(f->waypoints[0].x, 400);
      EXPECT_EQ(f->waypoints[0].z, 500);
    }
    f->SetGoal(nullptr);
    EXPECT_FALSE(f->HasPath());
    EXPECT_FALSE(f->flags & LocalGroundFollower::kPathWanted);
    world.units[1].missions = nullptr;
    Move_FreeMotion(&world.units[1]);
  }
}

TEST_F(FollowerTest, APathIsCutToTwentyPointsAndAnEmptyAnswerReportsNoRoute) {
  LocalGroundFollower* f = At(400, 500);
  std::vector<PathPoint> points;
  for (int i = 0; i < 30; ++i) points.push_back({int16_t(i), int16_t(2 * i)});
  Path(f, points);
  EXPECT_EQ(f->count, 20);
  EXPECT_EQ(f->waypoints[19].z, 38);
  EXPECT_TRUE(f->HasPath());
  CircleGoal far(mission.get(), 40 * P, 40 * P, 16);
  f->goal = &far;
  f->SetPath(nullptr, 0);
  EXPECT_EQ(mission->events, EV_NO_ROUTE);
  EXPECT_FALSE(f->HasPath());
  // Asked for points without a path it gives none.
  Vec3i out[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(f->GetWaypoints(out, 3), 0);
  EXPECT_EQ(out[0].x, 1);
  // Standing inside the goal an empty answer is no failure.
  mission->events = 0;
  CircleGoal here(mission.get(), 400 * P, 500 * P, 32);
  f->goal = &here;
  f->SetPath(nullptr, 0);
  EXPECT_EQ(mission->events, 0u);
  f->goal = nullptr;
}

TEST_F(FollowerTest, WaypointZeroGoesAtFivePixelsFromWaypointOne) {
  LocalGroundFollower* f = At(400, 500);
  Path(f, {{400, 520}, {406, 500}, {406, 300}});
  f->flags &= ~LocalGroundFollower::kChanged;
  f->Update();  // 6 px away
  EXPECT_EQ(f->count, 3);
  EXPECT_FALSE(f->flags & LocalGroundFollower::kChanged);
  Path(f, {{400, 520}, {405, 500}, {405, 300}});
  f->Update();  // 5 px away
  EXPECT_EQ(f->count, 2);
  EXPECT_EQ(f->waypoints[0].x, 405);
  EXPECT_EQ(f->waypoints[0].z, 500);
  Path(f, {{400, 520}, {403, 504}});
  f->Update();  // 3^2 + 4^2 = 25
  EXPECT_EQ(f->count, 1);
  EXPECT_FALSE(f->HasPath());
  Vec3i w[3];
  // Points repeat the last waypoint; asked while it has a path.
  Path(f, {{400, 520}, {100, 200}});
  ASSERT_EQ(f->GetWaypoints(w, 3), 3);
  EXPECT_EQ(w[0].x, 400 * P);
  EXPECT_EQ(w[1].z, 200 * P);
  EXPECT_EQ(w[2].x, 100 * P);
  EXPECT_EQ(w[2].y, 0);
}

TEST_F(FollowerTest, RequestsComeAtMostOnceASixtyTicksAndANewGoalAfterTenTicksIsDueAtOnce) {
  LocalGroundFollower* f = At(400, 500);
  CircleGoal g(mission.get(), 40 * P, 40 * P, 16);
  GameState* gs = g_gameState;
  gs->clock.gameTime = 5;
  f->SetGoal(&g);
  // A new follower's last request counts as tick 0: its first is due at tick 60.
  EXPECT_EQ(f->RequestDue(), nullptr);
  gs->clock.gameTime = 60;
  EXPECT_EQ(f->RequestDue(), f);
  EXPECT_EQ(f->lastRequest, 60);
  f->flags |= LocalGroundFollower::kPathWanted;
  gs->clock.gameTime = 119;
  EXPECT_EQ(f->RequestDue(), nullptr);
  // A new goal 10 ticks after the last request resets it: the next request is due at once.
  gs->clock.gameTime = 70;
  f->SetGoal(&g);
  EXPECT_EQ(f->lastRequest, 0);
  EXPECT_EQ(f->RequestDue(), f);
  // 9 ticks later another goal does not.
  gs->clock.gameTime = 79;
  f->SetGoal(&g);
  EXPECT_EQ(f->lastRequest, 70);
  EXPECT_EQ(f->RequestDue(), nullptr);
  // A blocked unit with a goal wants a path again even with waypoints left.
  f->SetPath(std::vector<PathPoint>{{400, 500}, {400, 300}, {400, 100}}.data(), 3);
  world.units[1].motion->state |= kMotionBlocked;
  f->Update();
  EXPECT_TRUE(f->flags & LocalGroundFollower::kPathWanted);
  gs->clock.gameTime = 130;
  EXPECT_EQ(f->RequestDue(), f);
  f->goal = nullptr;
}

TEST_F(FollowerTest, AReplicaFollowsAtMostThreeOfTheWaypointsSent) {
  for (int n : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(n);
    LocalGroundFollower* f = At(400, 500);
    std::vector<PathPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({int16_t(-100 * i), int16_t(30000 - i)});
    if (n) Path(f, points);
    world.units[1].motion->state |= kMotionBlocked;
    EXPECT_TRUE(f->IsChanged());
    BitStream s;
    f->WriteBits(&s);
    const int sent = std::min(n, 3);
    EXPECT_EQ(s.BitCount(), size_t(3 + 32 * sent));
    EXPECT_FALSE(f->IsChanged());
    world.units[1].motion->state &= ~kMotionBlocked;
    EXPECT_TRUE(f->IsChanged());  // the blocked bit differs from the one sent
    world.units[2].owner = &g_gameState->players[1];
    Unit& replica = world.Spawn(2, 400, 500);
    auto* r = dynamic_cast<RemoteGroundFollower*>(replica.motion->follower);
    ASSERT_NE(r, nullptr);
    auto in = Reread(s);
    EXPECT_EQ(r->ReadBits(in.get()), 1);
    EXPECT_TRUE(replica.motion->state & kMotionBlocked);
    EXPECT_EQ(r->count, sent);
    EXPECT_EQ(bool(r->HasPath()), sent > 1);
    EXPECT_EQ(r->RequestDue(), nullptr);
    Vec3i w[3];
    EXPECT_EQ(r->GetWaypoints(w, 3), sent ? 3 : 0);
    if (sent) {
      EXPECT_EQ(w[2].x, -100 * (sent - 1) * P);
      EXPECT_EQ(w[2].z, (30000 - (sent - 1)) * P);
    }
    Move_FreeMotion(&replica);
    Move_FreeMotion(&world.units[1]);
  }
}

TEST_F(FollowerTest, TruncatedGroundBitsChangeNothing) {
  world.units[2].owner = &g_gameState->players[1];
  Unit& replica = world.Spawn(2, 400, 500);
  auto* r = static_cast<RemoteGroundFollower*>(replica.motion->follower);
  r->count = 1;
  BitStream s;
  s.WriteBits(1, 1);
  s.WriteBits(3, 2);
  s.WriteBits(0x1234, 16);  // one coordinate of three points
  auto in = Reread(s);
  EXPECT_EQ(r->ReadBits(in.get()), 0);
  EXPECT_EQ(r->count, 1);
  EXPECT_FALSE(replica.motion->state & kMotionBlocked);
}

TEST_F(FollowerTest, ANewGoalOrTheFollowersEndDropsItsSearchUnderWay) {
  Path_CreateSearch();
  PathSearch* search = g_gameState->movement.pathSearch;
  search->budget = 110;  // a start and a few steps a tick: the search stays under way
  LocalGroundFollower* f = At(100, 100);
  CircleGoal far(mission.get(), 900 * P, 900 * P, 16);
  g_gameState->clock.gameTime = 100;
  f->SetGoal(&far);
  for (int t = 0; t < 3 && search->follower != f; ++t) search->Update();
  ASSERT_EQ(search->follower, f);
  CircleGoal other(mission.get(), 800 * P, 900 * P, 16);
  g_gameState->clock.gameTime = 110;  // 10 ticks on: the new goal is searched for at once
  f->SetGoal(&other);
  EXPECT_EQ(search->follower, nullptr);
  EXPECT_EQ(search->unit, nullptr);
  for (int t = 0; t < 3 && search->follower != f; ++t) search->Update();
  ASSERT_EQ(search->follower, f);
  Move_FreeMotion(&world.units[1]);
  EXPECT_EQ(search->follower, nullptr);
  EXPECT_EQ(search->unit, nullptr);
  for (int t = 0; t < 5; ++t) search->Update();  // nothing left to serve
}

class AirFollowerTest : public FollowerTest {
 protected:
  AirFollowerTest() { world.type.flags |= kUnitCanFly; }
  // Local flyer 1 and its replica 2.
  void Make() {
    local = &world.Spawn(1, 400, 500);
    mission->owner = local;
    world.units[2].owner = &g_gameState->players[1];
    replica = &world.Spawn(2, 400, 500);
  }
  LocalAirFollower* L() { return static_cast<LocalAirFollower*>(local->motion->follower); }
  RemoteAirFollower* R() { return static_cast<RemoteAirFollower*>(replica->motion->follower); }
  Unit* local = nullptr;
  Unit* replica = nullptr;
};

TEST_F(AirFollowerTest, AReplicaRebuildsTheTargetOrMovingPointAndTheFlightState) {
  Make();
  Move_SetFlightState(local, 2);
  world.units[3].type = &world.type;
  world.units[3].position = Vec3i{800 * P, 0, 800 * P};
  TargetGoal t(mission.get(), &world.units[3], Vec3i{10 * P, 20 * P, 30 * P});
  t.SetRadius(50);
  L()->SetGoal(&t);
  EXPECT_TRUE(L()->IsChanged());
  BitStream s;
  L()->WriteBits(&s);
  EXPECT_FALSE(L()->IsChanged());
  auto in = Reread(s);
  EXPECT_EQ(R()->ReadBits(in.get()), 1);
  auto* rebuilt = dynamic_cast<TargetGoal*>(R()->goal);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->flags, t.flags);
  EXPECT_EQ(rebuilt->radius, 50);
  EXPECT_EQ(rebuilt->target.target, &world.units[3]);
  EXPECT_EQ(rebuilt->position.z, 30 * P);
  EXPECT_EQ(rebuilt->owner, replica);
  EXPECT_EQ(rebuilt->mission, nullptr);
  EXPECT_EQ(replica->motion->state & kMotionFlightMask, 2);
  // A moving point next, then no goal: each message replaces the rebuilt goal.
  MovingPointGoal m(mission.get(), Vec3i{1, 2, 3}, Vec3i{4, 5, 6});
  m.SetHeading(77);
  L()->SetGoal(&m);
  BitStream s2;
  L()->WriteBits(&s2);
  auto in2 = Reread(s2);
  EXPECT_EQ(R()->ReadBits(in2.get()), 1);
  auto* point = dynamic_cast<MovingPointGoal*>(R()->goal);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->heading, 77);
  EXPECT_EQ(point->velocity.z, 6);
  Move_SetFlightState(local, 1);
  CircleGoal ground(mission.get(), 0, 0, 16);  // not a flyer's kind: sent as none
  L()->SetGoal(&ground);
  BitStream s3;
  L()->WriteBits(&s3);
  EXPECT_EQ(s3.BitCount(), 4u);
  auto in3 = Reread(s3);
  EXPECT_EQ(R()->ReadBits(in3.get()), 1);
  EXPECT_EQ(R()->goal, nullptr);
  EXPECT_EQ(replica->motion->state & kMotionFlightMask, 1);
  L()->SetGoal(nullptr);
}

TEST_F(AirFollowerTest, HostileAirStreamsEndTheMessageOrAreIgnored) {
  Make();
  Move_SetFlightState(replica, 2);
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int>> bits;
    int result;
    bool goal;
    int flight;
    bool overrun;
  } cases[] = {
      {"kind 3 cannot be skipped", {{3, 2}, {1, 2}, {0xFFFF, 16}}, 0, false, 2, true},
      {"a flight state of 0", {{0, 2}, {0, 2}}, 1, false, 2, false},
      {"a flight state of 3", {{0, 2}, {3, 2}}, 1, false, 2, false},
      {"a target cut short", {{1, 2}, {kTargetPosition, 8}, {5, 32}}, 0, false, 2, true},
      {"a moving point cut short", {{2, 2}, {1, 1}, {5, 32}}, 0, false, 2, true},
      {"a landing", {{0, 2}, {1, 2}}, 1, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitStream s;
    for (auto [v, n] : c.bits) s.WriteBits(v, n);
    auto in = Reread(s);
    EXPECT_EQ(R()->ReadBits(in.get()), c.result);
    EXPECT_EQ(R()->goal != nullptr, c.goal);
    EXPECT_EQ(replica->motion->state & kMotionFlightMask, c.flight);
    EXPECT_EQ(in->Overrun(), c.overrun);
  }
}

TEST_F(AirFollowerTest, FarGoalsAreFlownAtCruiseAltitudeAndNearOnesKeepTheLastHeading) {
  world.type.cruisealt = 60;
  Make();
  TargetGoal g(mission.get(), Vec3i{600 * P, 0, 500 * P});  // 200 px due +x
  L()->SetGoal(&g);
  L()->Update();
  Vec3i p, d;
  uint16_t h;
  L()->GetSteering(&p, &d, &h);
  EXPECT_EQ(p.y, (60 + 32) * P);
  EXPECT_EQ(p.x, 600 * P);
  EXPECT_EQ(d.x, 200 * P);  // from the unit's own position
  EXPECT_EQ(h, uint16_t(-16384));
  // Within 16 px, and the goal gives no heading: the heading stays.
  TargetGoal nearGoal(mission.get(), Vec3i{410 * P, 0, 500 * P});
  nearGoal.SetRadius(5);
  L()->SetGoal(&nearGoal);
  L()->Update();
  L()->GetSteering(&p, &d, &h);
  EXPECT_EQ(h, uint16_t(-16384));
  // Reached: the mission hears of it and a goal without a target is dropped.
  mission->events = 0;
  local->position.x = 408 * P;
  L()->Update();
  EXPECT_EQ(mission->events, EV_ARRIVED | EV_GOAL_REPLACED);
  EXPECT_EQ(L()->goal, nullptr);
}

struct WallRun {
  int arrived = 0, limit = 0, crossed = 0, deepest = 0;
  bool legsClear = true, inGoal = false;
  std::vector<uint64_t> digests;  // every 30 ticks
};

// Around the wall: a 64 x 64 map with a wall in column 32 from row 0 to row 44; a 2 x 2 tank
// from cell (10, 28) to (54, 28). Until the first search (due at tick 60) the tank follows
// the straight line, then the search's path. The bound: 60 ticks, the path's length at 2 px
// a tick, 8 ticks of speeding up to it and 4 of braking, plus 30%.
WallRun DriveAroundTheWall() {
  std::vector<std::string> rows(64, std::string(64, '.'));
  for (int z = 0; z <= 44; ++z) rows[size_t(z)][32] = '#';
  MotionWorld w(rows, 2);
  Path_CreateSearch();
  Unit& tank = w.Spawn(1, 10 * 16 + 16, 28 * 16 + 16, 0);
  auto m = EventMission();
  m->owner = &tank;
  tank.missions = m.get();
  CircleGoal goal(m.get(), (54 * 16 + 16) * P, (28 * 16 + 16) * P, 16);
  w.Ground(1)->SetGoal(&goal);
  WallRun run;
  run.limit = 1000;
  double length = 0;
  for (int t = 1; t <= run.limit && !run.arrived; ++t) {
    w.Tick();
    if (t % 30 == 0) run.digests.push_back(World_Digest(*g_gameState));
    LocalGroundFollower* f = w.Ground(1);
    if (length == 0 && f->HasPath() && f->count > 2) {
      for (int i = 1; i < f->count; ++i)
        length += std::hypot(f->waypoints[i].x - f->waypoints[i - 1].x, f->waypoints[i].z - f->waypoints[i - 1].z);
      run.limit = int((60 + length / 2 + 8 + 4) * 1.3);
      for (int i = 0; i < f->count; ++i) run.deepest = std::max<int>(run.deepest, f->waypoints[i].z);
      // No leg crosses the wall: sampled along each leg, no point lies on column 32 above row 45.
      for (int i = 1; i < f->count; ++i)
        for (int k = 0; k <= 64; ++k) {
          const double x = f->waypoints[i - 1].x + (f->waypoints[i].x - f->waypoints[i - 1].x) * k / 64.0;
          const double z = f->waypoints[i - 1].z + (f->waypoints[i].z - f->waypoints[i - 1].z) * k / 64.0;
          if (std::abs(x - (32 * 16 + 8)) < 8 && z < 45 * 16) run.legsClear = false;
        }
    }
    if (tank.plotX <= 32 && tank.plotX + 1 >= 32 && tank.plotZ <= 44) ++run.crossed;
    if (m->events & EV_ARRIVED) run.arrived = t;
  }
  run.inGoal = goal.ContainsCell(tank.plotX, tank.plotZ);
  tank.missions = nullptr;
  w.Ground(1)->SetGoal(nullptr);
  return run;
}

TEST(AroundTheWall, ATankFindsItsWayPastTheWallsEndAndArrivesInTimeTheSameWayTwice) {
  const WallRun a = DriveAroundTheWall();
  EXPECT_GT(a.arrived, 0);
  EXPECT_LE(a.arrived, a.limit);
  EXPECT_GT(a.deepest, 45 * 16);  // the path goes down past the wall's end
  EXPECT_TRUE(a.legsClear);
  EXPECT_EQ(a.crossed, 0);
  EXPECT_TRUE(a.inGoal);
  const WallRun b = DriveAroundTheWall();
  EXPECT_EQ(b.arrived, a.arrived);
  EXPECT_EQ(b.digests, a.digests);
  EXPECT_GE(a.digests.size(), 10u);
}

}  // namespace
