// One path search across a 256 x 256 map with scattered walls, against the plain model of the
// same rules in the same run; both must give the same path first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/gamestate.h"
#include "orders/pathsearch.h"
#include "tests/support/path_fixtures.h"
#include "tests/support/plain_pathsearch.h"

namespace {

std::vector<std::string> WallRows(int n) {
  std::mt19937 rng(256);
  std::vector<std::string> rows(size_t(n), std::string(size_t(n), '.'));
  for (int i = 0; i < 260; ++i) {
    const bool across = rng() % 2;
    const int x = int(rng() % uint32_t(n)), z = int(rng() % uint32_t(n)), len = 8 + int(rng() % 40);
    for (int j = 0; j < len; ++j) {
      const int cx = across ? x + j : x, cz = across ? z : z + j;
      if (cx < n && cz < n) rows[size_t(cz)][size_t(cx)] = '#';
    }
  }
  for (int j = 0; j < 4; ++j) rows[size_t(8 + j)][8] = rows[size_t(247 - j)][247] = '.';
  return rows;
}

struct Run {
  int points;
  std::vector<PathPoint> path;
};

void BM_PathSearchAcross256(benchmark::State& state) {
  if (!g_gameState) GameState_Allocate();
  AsciiMap map(WallRows(256));
  SearchWorld world(&map, 2);
  DiscGoal goal(247, 247, 0);
  RecordingFollower* f = world.Place(1, 8, 8, &goal);
  Path_CreateSearch();
  PathSearch* s = g_gameState->movement.pathSearch;
  Unit* unit = &world.units[1];
  int64_t expansions = 0;
  auto ours = [&] {
    s->unit = unit;
    s->follower = f;
    s->goal = &goal;
    s->cls = world.cls;
    s->weight = s->baseWeight;
    s->sliceSteps = 0;
    s->StartSearch();
    while (s->unit && s->heapSize != s->popPending) s->Step();
    expansions = 100 + s->sliceSteps;  // the start counts 100
  };
  PlainResult plain;
  auto peer = [&] { plain = PlainPath_Run(*world.cls, goal, 0, 8, 8, 0); };
  ours();
  peer();
  if (f->path.size() != plain.path.size() || f->path.empty() || expansions != plain.steps) {
    fprintf(stderr, "points %zu / %zu, steps %lld / %lld\n", f->path.size(), plain.path.size(),
            (long long)expansions, (long long)plain.steps);
    state.SkipWithError("the search and its plain model differ");
    return;
  }
  for (size_t i = 0; i < f->path.size(); ++i)
    if (!(f->path[i] == plain.path[i])) {
      state.SkipWithError("the search and its plain model differ");
      return;
    }
  bench::SideBySide(state, ours, peer, 9);
  state.counters["steps"] = double(expansions);
  state.counters["points"] = double(f->path.size());
  Path_DestroySearch();
}

}  // namespace

BENCHMARK(BM_PathSearchAcross256)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

// The separable build of a class's map over 512 x 512 cells, against rating every anchor by
// its footprint and ring; both must agree away from the last column and row first.
void BM_PassabilityBuild512(benchmark::State& state) {
  if (!g_gameState) GameState_Allocate();
  AsciiMap map(WallRows(512));
  SearchWorld world(&map, 2, 2);
  MovementClass& c = *world.cls;
  std::vector<uint8_t> rated(size_t(512) * 512);
  auto ours = [&] { c.BuildMap(); };
  auto peer = [&] {
    for (int z = 0; z < 512; ++z)
      for (int x = 0; x < 512; ++x) rated[size_t(z) * 512 + size_t(x)] = uint8_t(Map_RateAreaForMoveClass(&c, x, z));
  };
  ours();
  peer();
  for (int z = 0; z + c.footprintZ < 511; ++z)
    for (int x = 0; x + c.footprintX < 511; ++x)
      if (c.Code(x, z) != rated[size_t(z) * 512 + size_t(x)]) {
        state.SkipWithError("the two builds differ");
        return;
      }
  bench::SideBySide(state, ours, peer, 9);
}

}  // namespace

BENCHMARK(BM_PassabilityBuild512)->Unit(benchmark::kMillisecond)->Iterations(5);
