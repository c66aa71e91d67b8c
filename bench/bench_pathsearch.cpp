// One path search across a 256 x 256 map with scattered walls, against the plain model of the
// same rules in the same run; both must give the same path first. Then 200 routes over a
// 512 x 512 grid against two A* peers, and the passability build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <cstdio>
#include <deque>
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

namespace {

// Routes over a 512 x 512 grid with a quarter of its cells blocked at random: the game's search
// against Boost Graph's A* over a CSR graph of the same grid and a hand-written binary-heap A*.
// The peers step in 8 directions at the search's step costs (16 straight, 22 diagonal, 30 more
// into rough ground) and, having no heading, pay no turn costs; they use the exact octile
// estimate, while the game's search weighs its goal's estimate by 1.5 and may end on a partial
// path. So all three must first agree on which routes reach their goal; the timed routes are
// those that do, and the peers' optimal costs measure the length of the game's paths.
constexpr int kGrid = 512;
constexpr int kRoutes = 200;
constexpr int32_t kRoughCost = 30;

int32_t StepCost(int d) { return d % 2 ? 22 : 16; }

int32_t Octile(int x, int z, int gx, int gz) {
  const int a = std::abs(x - gx), b = std::abs(z - gz);
  return 16 * std::max(a, b) + 6 * std::min(a, b);
}

// The cost of entering each cell under the class's codes, -1 where blocked.
std::vector<int32_t> EntryCosts(const MovementClass& c) {
  std::vector<int32_t> cost(size_t(kGrid) * kGrid);
  for (int z = 0; z < kGrid; ++z)
    for (int x = 0; x < kGrid; ++x) {
      const uint32_t code = c.Code(x, z);
      cost[size_t(z) * kGrid + size_t(x)] = code == kPassBlocked ? -1 : code == kPassRough ? kRoughCost : 0;
    }
  return cost;
}

struct EdgeCost {
  int32_t w;
};
using Csr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeCost,
                                               boost::no_property, uint32_t, uint32_t>;

Csr GridGraph(const std::vector<int32_t>& entry) {
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  std::vector<EdgeCost> costs;
  for (int z = 0; z < kGrid; ++z)
    for (int x = 0; x < kGrid; ++x) {
      if (entry[size_t(z) * kGrid + size_t(x)] < 0) continue;
      for (int d = 0; d < 8; ++d) {
        const int nx = x + kPathDirX[d], nz = z + kPathDirZ[d];
        if (nx < 0 || nz < 0 || nx >= kGrid || nz >= kGrid) continue;
        const int32_t e = entry[size_t(nz) * kGrid + size_t(nx)];
        if (e < 0) continue;
        edges.emplace_back(uint32_t(z * kGrid + x), uint32_t(nz * kGrid + nx));
        costs.push_back({StepCost(d) + e});
      }
    }
  return Csr(boost::edges_are_sorted, edges.begin(), edges.end(), costs.begin(), uint32_t(kGrid * kGrid));
}

struct GoalFound {};

struct GoalVisitor : boost::default_astar_visitor {
  uint32_t goal;
  int64_t* examined;
  void examine_vertex(uint32_t v, const Csr&) const {
    ++*examined;
    if (v == goal) throw GoalFound{};
  }
};

struct OctileTo : boost::astar_heuristic<Csr, int32_t> {
  int gx, gz;
  int32_t operator()(uint32_t v) const { return Octile(int(v % kGrid), int(v / kGrid), gx, gz); }
};

struct BoostAStar {
  explicit BoostAStar(const std::vector<int32_t>& entry)
      : graph(GridGraph(entry)), pred(size_t(kGrid) * kGrid), dist(pred.size()), rank(pred.size()),
        color(pred.size()) {}
  // The route's cost, -1 when the goal is not reached.
  int32_t Run(uint32_t from, uint32_t to, int64_t* examined) {
    const GoalVisitor vis{{}, to, examined};
    try {
      boost::astar_search(graph, from, OctileTo{{}, int(to % kGrid), int(to / kGrid)},
                          boost::visitor(vis)
                              .predecessor_map(pred.data())
                              .distance_map(dist.data())
                              .rank_map(rank.data())
                              .color_map(color.data())
                              .weight_map(boost::get(&EdgeCost::w, graph)));
    } catch (const GoalFound&) {
      return dist[to];
    }
    return -1;
  }
  Csr graph;
  std::vector<uint32_t> pred;
  std::vector<int32_t> dist, rank;
  std::vector<boost::default_color_type> color;
};

// A* with a binary heap of (f, cell) keys and stale entries skipped; cells are marked by a
// generation number instead of being cleared for each route.
struct HandAStar {
  explicit HandAStar(const std::vector<int32_t>& entry)
      : entry(entry), g(entry.size()), seen(entry.size()), closed(entry.size()) {}
  int32_t Run(uint32_t from, uint32_t to, int64_t* expanded) {
    ++gen;
    const int gx = int(to % kGrid), gz = int(to / kGrid);
    heap.clear();
    auto push = [&](uint32_t cell, int32_t cost) {
      g[cell] = cost;
      seen[cell] = gen;
      heap.push_back(uint64_t(cost + Octile(int(cell % kGrid), int(cell / kGrid), gx, gz)) << 32 | cell);
      std::push_heap(heap.begin(), heap.end(), std::greater<>());
    };
    push(from, 0);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      const uint32_t cell = uint32_t(heap.back());
      heap.pop_back();
      if (closed[cell] == gen) continue;
      closed[cell] = gen;
      ++*expanded;
      if (cell == to) return g[cell];
      const int x = int(cell % kGrid), z = int(cell / kGrid);
      for (int d = 0; d < 8; ++d) {
        const int nx = x + kPathDirX[d], nz = z + kPathDirZ[d];
        if (nx < 0 || nz < 0 || nx >= kGrid || nz >= kGrid) continue;
        const uint32_t next = uint32_t(nz * kGrid + nx);
        const int32_t e = entry[next];
        if (e < 0 || closed[next] == gen) continue;
        const int32_t cost = g[cell] + StepCost(d) + e;
        if (seen[next] != gen || cost < g[next]) push(next, cost);
      }
    }
    return -1;
  }
  const std::vector<int32_t>& entry;
  std::vector<int32_t> g;
  std::vector<uint32_t> seen, closed;
  std::vector<uint64_t> heap;
  uint32_t gen = 0;
};

struct Route {
  int sx, sz, gx, gz;
};

struct OurRoute {
  bool reached;
  int32_t cost;  // of the cells walked, at the peers' costs
  int64_t steps, pops;
};

void BM_PathSearchRoutes512(benchmark::State& state) {
  if (!g_gameState) GameState_Allocate();
  std::mt19937 rng(512);
  std::vector<std::string> rows(size_t(kGrid), std::string(size_t(kGrid), '.'));
  for (std::string& row : rows)
    for (char& ch : row)
      if (rng() % 4 == 0) ch = '#';
  AsciiMap map(rows);
  SearchWorld world(&map, 2);
  const std::vector<int32_t> entry = EntryCosts(*world.cls);
  auto freeCell = [&] {
    for (;;) {
      const uint32_t c = rng() % uint32_t(kGrid * kGrid);
      if (entry[c] >= 0) return c;
    }
  };
  std::vector<Route> all;
  std::deque<DiscGoal> goals;  // goals do not move
  while (int(all.size()) < kRoutes) {
    const uint32_t a = freeCell(), b = freeCell();
    if (a == b) continue;
    all.push_back({int(a % kGrid), int(a / kGrid), int(b % kGrid), int(b / kGrid)});
    goals.emplace_back(all.back().gx, all.back().gz, 0);
  }
  RecordingFollower* f = world.Place(1, all[0].sx, all[0].sz, &goals[0]);
  Unit* unit = &world.units[1];
  Path_CreateSearch();
  PathSearch* s = g_gameState->movement.pathSearch;

  auto ours = [&](size_t i) {
    const Route& r = all[i];
    unit->plotX = int16_t(r.sx);
    unit->plotZ = int16_t(r.sz);
    s->unit = unit;
    s->follower = f;
    s->goal = &goals[i];
    s->cls = world.cls;
    s->weight = s->baseWeight;
    s->sliceSteps = 0;
    s->found = ~0u;
    s->StartSearch();
    int64_t pops = 0;
    while (s->unit && s->heapSize != s->popPending) {
      s->Step();
      ++pops;
    }
    if (s->unit) s->ForgetFollower(f);  // the heap ran dry: no path
    return pops;
  };
  auto walked = [&](const Route& r) {
    int32_t cost = 0;
    int x = r.gx, z = r.gz;
    for (int guard = 0; (x != r.sx || z != r.sz) && guard < kGrid * kGrid; ++guard) {
      const int d = s->cells[size_t(z) * kGrid + size_t(x)].direction;
      cost += StepCost(d) + entry[size_t(z) * kGrid + size_t(x)];
      x -= kPathDirX[d];
      z -= kPathDirZ[d];
    }
    return cost;
  };
  BoostAStar boostA(entry);
  HandAStar hand(entry);

  // Agreement first, over all routes.
  std::vector<size_t> reached;
  int64_t ourSteps = 0, ourPops = 0, boostExamined = 0, handExpanded = 0;
  double lengthRatio = 0, worstRatio = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const Route& r = all[i];
    const uint32_t from = uint32_t(r.sz * kGrid + r.sx), to = uint32_t(r.gz * kGrid + r.gx);
    const int64_t pops = ours(i);
    const bool ourReach = s->found == (uint32_t(r.gx) | uint32_t(r.gz) << 16) && !f->path.empty();
    int64_t be = 0, he = 0;
    const int32_t bc = boostA.Run(from, to, &be), hc = hand.Run(from, to, &he);
    if (bc != hc || ourReach != (bc >= 0)) {
      fprintf(stderr, "route %zu (%d,%d)->(%d,%d): ours %s, boost %d, hand %d\n", i, r.sx, r.sz, r.gx,
              r.gz, ourReach ? "reached" : "not reached", bc, hc);
      state.SkipWithError("the searches disagree on which routes reach their goal");
      Path_DestroySearch();
      return;
    }
    if (!ourReach) continue;
    reached.push_back(i);
    ourSteps += 100 + s->sliceSteps;
    ourPops += pops;
    boostExamined += be;
    handExpanded += he;
    const double ratio = double(walked(r)) / bc;
    lengthRatio += ratio;
    worstRatio = std::max(worstRatio, ratio);
  }
  const double n = double(reached.size());

  auto oursAll = [&] {
    for (size_t i : reached) benchmark::DoNotOptimize(ours(i));
  };
  auto peerAll = [&](auto& peer) {
    return [&] {
      for (size_t i : reached) {
        int64_t e = 0;
        const Route& r = all[i];
        benchmark::DoNotOptimize(peer.Run(uint32_t(r.sz * kGrid + r.sx), uint32_t(r.gz * kGrid + r.gx), &e));
      }
    };
  };
  bench::SideBySidePeers(state, oursAll, {{"boost", peerAll(boostA)}, {"hand", peerAll(hand)}}, 7);
  state.counters["routes_reached"] = n;
  state.counters["routes_not"] = double(all.size()) - n;
  state.counters["us_route_ours"] = state.counters["us_ours"] / n;
  state.counters["us_route_boost"] = state.counters["us_boost"] / n;
  state.counters["us_route_hand"] = state.counters["us_hand"] / n;
  state.counters["pops_ours"] = double(ourPops) / n;
  state.counters["steps_ours"] = double(ourSteps) / n;
  state.counters["exp_boost"] = double(boostExamined) / n;
  state.counters["exp_hand"] = double(handExpanded) / n;
  state.counters["len_ratio"] = lengthRatio / n;
  state.counters["len_worst"] = worstRatio;
  Path_DestroySearch();
}

}  // namespace

BENCHMARK(BM_PathSearchRoutes512)->Unit(benchmark::kMillisecond)->Iterations(3);
