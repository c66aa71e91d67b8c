// The path search against its plain model: the same waypoints, events and steps on random maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/pathsearch.h"
#include "tests/support/path_fixtures.h"
#include "tests/support/plain_pathsearch.h"

namespace {

std::vector<std::string> RandomRows(std::mt19937& rng, int w, int h) {
  std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
  const int walls = int(rng() % 12);
  for (int i = 0; i < walls; ++i) {
    int x = int(rng() % uint32_t(w)), z = int(rng() % uint32_t(h));
    const int d = int(rng() % 8), len = 3 + int(rng() % 30);
    for (int j = 0; j < len; ++j) {
      if (x < 0 || z < 0 || x >= w || z >= h) break;
      rows[size_t(z)][size_t(x)] = '#';
      x += kPathDirX[d];
      z += kPathDirZ[d];
    }
  }
  const int spots = int(rng() % 200);
  for (int i = 0; i < spots; ++i) {
    const char kinds[] = "#^~b";
    rows[rng() % uint32_t(h)][rng() % uint32_t(w)] = kinds[rng() % 4];
  }
  return rows;
}

TEST(PathSearchModel, TheSearchMakesTheSamePopsAsThePlainModelOnRandomMaps) {
  if (!g_gameState) GameState_Allocate();
  std::mt19937 rng(2026);
  int reached = 0, partial = 0, none = 0;
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    AsciiMap map(RandomRows(rng, 48, 48));
    const int footprint = 1 + int(rng() % 3);
    SearchWorld world(&map, 2, footprint);
    if (rng() % 3 == 0)
      for (int i = 0; i < 40; ++i) map.SetExplored(0, int(rng() % 24), int(rng() % 24), false);
    const int sx = int(rng() % 52) - 2, sz = int(rng() % 48);
    DiscGoal goal(int(rng() % 48), int(rng() % 48), int(rng() % 4) * 16);
    std::unique_ptr<UnitMission> mission = EventMission();
    goal.mission = mission.get();
    uint32_t& events = mission->events;
    const uint16_t heading = uint16_t(rng());
    RecordingFollower* f = world.Place(1, sx, sz, &goal, heading);
    // Expected first: the real search refreshes the map around the unit, which stands on no
    // cell here, so the model sees the same codes.
    const PlainResult want = PlainPath_Run(*world.cls, goal, 0, sx, sz, heading);
    Path_CreateSearch();
    PathSearch* s = g_gameState->movement.pathSearch;
    constexpr int32_t kBudget = 20000;
    s->budget = kBudget;
    s->Update();
    ASSERT_EQ(f->answers, 1);
    std::string got, exp;
    for (const PathPoint& p : f->path) got += std::to_string(p.x) + "," + std::to_string(p.z) + " ";
    for (const PathPoint& p : want.path) exp += std::to_string(p.x) + "," + std::to_string(p.z) + " ";
    ASSERT_EQ(got, exp);
    ASSERT_EQ(events, want.events);
    // One visit started the search; every later visit of the tick cost 1 of what was left.
    ASSERT_EQ(s->balances[0], 0);
    ASSERT_EQ(int64_t(kBudget) - (s->visits[0] - 1) - 1, want.steps);
    Path_DestroySearch();
    (want.path.empty() ? none : want.events == EV_REACHABLE ? reached : partial) += 1;
  }
  // The random maps exercise every ending.
  EXPECT_GT(reached, 50);
  EXPECT_GT(partial, 20);
  EXPECT_GT(none, 20);
}

}  // namespace
