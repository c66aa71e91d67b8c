#include "orders/pathsearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "tests/support/path_fixtures.h"

namespace {

std::string Show(const std::vector<PathPoint>& path) {
  std::string s;
  for (const PathPoint& p : path) s += "(" + std::to_string((p.x - 8) / 16) + "," + std::to_string((p.z - 8) / 16) + ")";
  return s;
}

constexpr uint16_t kFacingEast = 49152;

class PathSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
  }
  void TearDown() override { Path_DestroySearch(); }
  PathSearch* Search() {
    if (!g_gameState->movement.pathSearch) Path_CreateSearch();
    return g_gameState->movement.pathSearch;
  }
  // Runs ticks until the follower is answered; the number of ticks it took.
  int RunUntilAnswered(RecordingFollower* f, int maxTicks = 200) {
    for (int t = 1; t <= maxTicks; ++t) {
      Search()->Update();
      if (f->answers) return t;
    }
    return -1;
  }
};

// Every leg between two points runs along one of the 8 directions over passable anchors.
void ExpectLegsPassable(const MovementClass& c, const std::vector<PathPoint>& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    int x = (path[i - 1].x - 8) / 16, z = (path[i - 1].z - 8) / 16;
    const int tx = (path[i].x - 8) / 16, tz = (path[i].z - 8) / 16;
    const int dx = (tx > x) - (tx < x), dz = (tz > z) - (tz < z);
    ASSERT_TRUE(std::abs(tx - x) == std::abs(tz - z) || tx == x || tz == z) << Show(path);
    while (x != tx || z != tz) {
      x += dx;
      z += dz;
      EXPECT_NE(c.Code(x, z), kPassBlocked) << x << "," << z << " on " << Show(path);
    }
  }
}

TEST_F(PathSearchTest, OpenGroundGivesTheStraightLegsWorkedOutByHand) {
  struct Case {
    int sx, sz, gx, gz;
    uint16_t heading;
    std::vector<std::pair<int, int>> want;
  } cases[] = {
      {2, 2, 10, 2, 0, {{2, 2}, {10, 2}}},
      {2, 2, 6, 6, 0, {{2, 2}, {6, 6}}},
      {2, 2, 10, 2, kFacingEast, {{2, 2}, {10, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gx * 100 + k.gz);
    AsciiMap map(16, 10, {});
    SearchWorld world(&map, 2);
    DiscGoal goal(k.gx, k.gz, 0);
    std::unique_ptr<UnitMission> mission = EventMission();
    goal.mission = mission.get();
    uint32_t& events = mission->events;
    RecordingFollower* f = world.Place(1, k.sx, k.sz, &goal, k.heading);
    ASSERT_EQ(RunUntilAnswered(f), 1);
    EXPECT_EQ(Show(f->path), Show(PathCells(k.want, 1, 1)));
    EXPECT_EQ(events, EV_REACHABLE);
    Path_DestroySearch();
  }
}

struct RouteCase {
  const char* what;
  std::vector<std::string> rows;
  int sx, sz, gx, gz, radius;
};

// Searches that must reach their goal; each leg is checked against the class's map.
TEST_F(PathSearchTest, RoutesAroundObstaclesReachTheGoal) {
  const RouteCase cases[] = {
      {"a wall with a gap",
       {"................",
        "......#.........",
        "......#.........",
        "......#.........",
        "......#.........",
        "......#.........",
        "......#.........",
        "......#.........",
        "................",
        "................"},
       2, 4, 12, 4, 0},
      {"a U open away from the goal",
       {"....................",
        "....................",
        "....####............",
        ".......#............",
        ".......#............",
        ".......#............",
        "....####............",
        "....................",
        "...................."},
       5, 4, 15, 4, 0},
      {"a diagonal squeeze between two blocks",
       {"..........",
        "..........",
        "..........",
        "#####.....",
        ".....#####",
        "..........",
        "..........",
        ".........."},
       2, 1, 7, 7, 0},
      {"water and a steep ridge",
       {"..............",
        "..~~~~~~......",
        "..~~~~~~......",
        "..^^^^^^^^^...",
        "..............",
        ".............."},
       3, 0, 4, 5, 0},
  };
  for (const RouteCase& k : cases) {
    SCOPED_TRACE(k.what);
    AsciiMap map(k.rows);
    SearchWorld world(&map, 2);
    // Shallow water still blocks this class.
    world.cls->maxWaterDepth = 2;
    MoveClass_BuildAllMaps();
    DiscGoal goal(k.gx, k.gz, k.radius);
    std::unique_ptr<UnitMission> mission = EventMission();
    goal.mission = mission.get();
    RecordingFollower* f = world.Place(1, k.sx, k.sz, &goal);
    ASSERT_GT(RunUntilAnswered(f), 0);
    ASSERT_GE(f->path.size(), 2u) << Show(f->path);
    EXPECT_EQ(f->path.front(), PathCells({{k.sx, k.sz}}, 1, 1)[0]);
    const PathPoint last = f->path.back();
    EXPECT_TRUE(goal.ContainsCell((last.x - 8) / 16, (last.z - 8) / 16)) << Show(f->path);
    ExpectLegsPassable(*world.cls, f->path);
    Path_DestroySearch();
  }
}

TEST_F(PathSearchTest, AWalledOffGoalGivesAPartialPathToTheNearestCellTheProbeReached) {
  AsciiMap map({
      "................",
      "................",
      "................",
      "...........###..",
      "...........#.#..",
      "...........###..",
      "................",
      "................",
  });
  SearchWorld world(&map, 2);
  DiscGoal goal(12, 4, 0);
  std::unique_ptr<UnitMission> mission = EventMission();
  goal.mission = mission.get();
  uint32_t& events = mission->events;
  RecordingFollower* f = world.Place(1, 2, 4, &goal, kFacingEast);
  ASSERT_GT(RunUntilAnswered(f), 0);
  EXPECT_EQ(events, EV_NOT_DIRECT);
  ASSERT_FALSE(f->path.empty());
  // The probe came as close as two straight cells; only the four such cells are accepted,
  // and the straight run east ends on the first of them.
  EXPECT_EQ(Show(f->path), Show(PathCells({{2, 4}, {10, 4}}, 1, 1)));
  ExpectLegsPassable(*world.cls, f->path);
}

TEST_F(PathSearchTest, UnexploredGroundCountsAsOpen) {
  std::vector<std::string> rows(10, "......#.........");
  AsciiMap map(rows);
  SearchWorld world(&map, 2);
  map.Unexplore(0);
  DiscGoal goal(10, 2, 0);
  RecordingFollower* f = world.Place(1, 2, 2, &goal);
  ASSERT_EQ(RunUntilAnswered(f), 1);
  EXPECT_EQ(Show(f->path), Show(PathCells({{2, 2}, {10, 2}}, 1, 1)));
}

struct NoPathCase {
  const char* what;
  int sx, sz;
  bool enclose, noSeeds;
  uint32_t wantEvents;
};

TEST_F(PathSearchTest, RequestsThatEndWithoutAPath) {
  const NoPathCase cases[] = {
      {"start inside the goal", 11, 4, false, false, EV_REACHABLE},
      {"start off the map", -3, 4, false, false, EV_NOT_DIRECT},
      {"a probe without progress", 3, 4, true, false, EV_NOT_DIRECT},
      {"a goal with no seed", 3, 4, false, true, EV_NOT_DIRECT},
  };
  for (const NoPathCase& k : cases) {
    SCOPED_TRACE(k.what);
    AsciiMap map(16, 10, k.enclose ? std::vector<std::pair<int, int>>{{2, 3}, {3, 3}, {4, 3}, {2, 4}, {4, 4}, {2, 5}, {3, 5}, {4, 5}}
                                   : std::vector<std::pair<int, int>>{});
    SearchWorld world(&map, 2);
    DiscGoal goal(12, 4, 16);
    if (k.noSeeds) goal.SetSeeds({});
    std::unique_ptr<UnitMission> mission = EventMission();
    goal.mission = mission.get();
    uint32_t& events = mission->events;
    RecordingFollower* f = world.Place(1, k.sx, k.sz, &goal);
    ASSERT_EQ(RunUntilAnswered(f), 1);
    EXPECT_TRUE(f->path.empty());
    EXPECT_EQ(events, k.wantEvents);
    EXPECT_EQ(Search()->unit, nullptr);
    Path_DestroySearch();
  }
}

TEST_F(PathSearchTest, ThreePlayersShareTheBudgetAndIdleVisitsCostOneStepEach) {
  AsciiMap map(16, 16, {});
  SearchWorld world(&map, 31);
  GameState* gs = g_gameState;
  gs->playerCount = 3;
  for (int p = 0; p < 3; ++p) {
    Player& pl = gs->players[p];
    pl.inUse = 1;
    pl.controller = kControllerHuman;
    pl.playerNumber = uint8_t(p);
    pl.firstUnitNumber = uint16_t(1 + 10 * p);
    pl.lastUnitNumber = uint16_t(10 + 10 * p);
  }
  PathSearch* s = Search();
  s->Update();
  EXPECT_EQ(s->lastTickSteps, 3 * 444);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(s->balances[p], 0) << p;
    EXPECT_EQ(s->visits[p], 444) << p;
  }
  // 444 visits over 10 slots from the first: the cursor stands on slot 444 mod 10 past it.
  EXPECT_EQ(s->cursors[1], 11 + 444 % 10);
}

// A long search stays with its player, slice after slice and into a negative balance, while
// another player's request waits; spread over ticks it finds what one unbounded tick finds.
TEST_F(PathSearchTest, ALongSearchSpansTicksAndGivesTheSamePathAsOneUnboundedTick) {
  // A U open away from the goal holds the start: the search fills it before it gets out.
  std::vector<std::string> rows(128, std::string(128, '.'));
  for (int z = 20; z <= 108; ++z) rows[size_t(z)][64] = '#';
  for (int x = 10; x <= 64; ++x) rows[20][size_t(x)] = rows[108][size_t(x)] = '#';
  std::vector<PathPoint> unbounded;
  int32_t unboundedSteps = 0;
  for (int run = 0; run < 2; ++run) {
    AsciiMap map(rows);
    SearchWorld world(&map, 3);
    GameState* gs = g_gameState;
    gs->playerCount = 2;
    Player& other = gs->players[1];
    other.inUse = 1;
    other.controller = kControllerHuman;
    other.playerNumber = 1;
    other.firstUnitNumber = other.lastUnitNumber = 2;
    gs->players[0].lastUnitNumber = 1;
    DiscGoal goal(100, 64, 0), near(20, 5, 0);
    RecordingFollower* f = world.Place(1, 50, 64, &goal);
    RecordingFollower* waiting = world.Place(2, 10, 5, &near);
    PathSearch* s = Search();
    if (run == 0) {
      s->budget = 400000;
      ASSERT_EQ(RunUntilAnswered(f), 1);
      unbounded = f->path;
      unboundedSteps = s->lastTickSteps;
      Path_DestroySearch();
      continue;
    }
    int ticks = 0;
    bool negative = false;
    while (!f->answers && ticks < 200) {
      s->Update();
      ++ticks;
      negative |= s->balances[0] < 0;
      if (!f->answers) {
        EXPECT_EQ(waiting->answers, 0) << ticks;
      }
    }
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(negative);
    EXPECT_EQ(Show(f->path), Show(unbounded));
    ASSERT_GT(RunUntilAnswered(waiting), 0);
    EXPECT_GT(unboundedSteps, 4 * 666) << unboundedSteps;
  }
}

TEST_F(PathSearchTest, ForgettingTheServedFollowerDropsTheSearch) {
  std::vector<std::string> rows(40, std::string(40, '.'));
  for (int z = 0; z < 36; ++z) rows[size_t(z)][20] = '#';
  AsciiMap map(rows);
  SearchWorld world(&map, 2);
  DiscGoal goal(35, 5, 0);
  RecordingFollower* f = world.Place(1, 5, 5, &goal);
  PathSearch* s = Search();
  s->budget = 110;
  s->Update();
  ASSERT_EQ(s->follower, f);
  RecordingFollower stranger(&goal);
  s->ForgetFollower(&stranger);
  EXPECT_EQ(s->follower, f);
  s->ForgetFollower(f);
  EXPECT_EQ(s->unit, nullptr);
  for (int t = 0; t < 30; ++t) s->Update();
  EXPECT_EQ(f->answers, 0);
}

TEST_F(PathSearchTest, ACombWithManyTurnsKeepsTheSixtyFourPointsNearestTheStart) {
  // Walls hang from the top and stand from the bottom in turn: every wall costs turns.
  const int w = 4 * 40 + 4, h = 8;
  std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
  for (int i = 0; i < 40; ++i) {
    const int x = 3 + 4 * i;
    for (int z = 0; z < h - 2; ++z) rows[size_t(i % 2 ? h - 1 - z : z)][size_t(x)] = '#';
  }
  AsciiMap map(rows);
  SearchWorld world(&map, 2);
  DiscGoal goal(w - 2, 3, 0);
  RecordingFollower* f = world.Place(1, 1, 6, &goal, kFacingEast);
  PathSearch* s = Search();
  s->budget = 400000;
  ASSERT_EQ(RunUntilAnswered(f), 1);
  ASSERT_EQ(f->path.size(), 64u) << Show(f->path);
  EXPECT_EQ(f->path.front(), PathCells({{1, 6}}, 1, 1)[0]);
  ExpectLegsPassable(*world.cls, f->path);
}

}  // namespace

namespace {

// Seeds off the map still aim the probe, are never accepted, and no cell past the edge is
// rated or expanded (the sanitizer watches the cell array); a map whose cells are no multiple
// of 8 checks the touched groups' last one.
TEST_F(PathSearchTest, AGoalOffTheMapLeadsToTheNearestCornerWithoutLeavingTheMap) {
  struct Case {
    int w, h, footprint, sx, sz, gx, gz, wantX, wantZ;
  } cases[] = {
      {13, 11, 1, 3, 3, -5, -5, 0, 0},
      // The full build leaves footprints that end on the last column and row rough.
      {13, 11, 2, 5, 4, 30, 30, 11, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gx);
    AsciiMap map(k.w, k.h, {});
    SearchWorld world(&map, 2, k.footprint);
    DiscGoal goal(k.gx, k.gz, 0);
    std::unique_ptr<UnitMission> mission = EventMission();
    goal.mission = mission.get();
    uint32_t& events = mission->events;
    RecordingFollower* f = world.Place(1, k.sx, k.sz, &goal);
    ASSERT_EQ(RunUntilAnswered(f), 1);
    EXPECT_EQ(events, EV_NOT_DIRECT);
    ASSERT_FALSE(f->path.empty());
    EXPECT_EQ(f->path.back(), PathCells({{k.wantX, k.wantZ}}, k.footprint, k.footprint)[0]) << Show(f->path);
    ExpectLegsPassable(*world.cls, f->path);
    Path_DestroySearch();
  }
}

}  // namespace

namespace {

// Every 150th tick each player's weight follows how often its unit slots were reached.
TEST_F(PathSearchTest, PlayersReachedLessThanOncePerRecountSearchMoreGreedily) {
  const struct {
    int visits;
    int32_t factor;
  } cases[] = {{29, 6}, {30, 3}, {59, 3}, {60, 1}};
  AsciiMap map(16, 16, {});
  SearchWorld world(&map, 31);
  PathSearch* s = Search();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.visits);
    s->recountCounter = 148;
    s->visits[0] = k.visits;
    s->Update();  // the 149th call: no recount yet
    EXPECT_EQ(s->playerWeights[0], kPathBaseWeight);
    s->visits[0] = k.visits;
    s->Update();
    EXPECT_EQ(s->playerWeights[0], kPathBaseWeight * k.factor);
    EXPECT_EQ(s->recountCounter, 0);
    s->playerWeights[0] = kPathBaseWeight;
  }
}

// A unit that stood long is lifted from its own class map while it searches; when its search
// is dropped, its cells block again.
TEST_F(PathSearchTest, ADroppedSearchPutsAStandingUnitBackIntoItsMap) {
  std::vector<std::string> rows(40, std::string(40, '.'));
  for (int z = 0; z < 36; ++z) rows[size_t(z)][20] = '#';
  AsciiMap map(rows);
  SearchWorld world(&map, 2);
  DiscGoal goal(35, 5, 0);
  RecordingFollower* f = world.Place(1, 5, 5, &goal);
  world.units[1].footprintTick = 0;
  map.Cell(5, 5).groundOccupant = 1;
  PathSearch* s = Search();
  s->budget = 110;
  s->Update();
  ASSERT_EQ(s->follower, f);
  EXPECT_EQ(world.cls->Code(5, 5), kPassClear);
  s->ForgetFollower(f);
  EXPECT_EQ(world.cls->Code(5, 5), kPassBlocked);
}

}  // namespace
