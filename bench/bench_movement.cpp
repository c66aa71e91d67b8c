// Ticks of the unit and player passes for 5,000 ground units moving on paths over a 256 x 256
// map with scattered rocks: each unit's motion step (follower, steering, the move with cells
// refused) and the path search under its per-tick budget. A unit that arrives is given a new
// goal at once, so the load stays the same. Reports ticks per second ("items_per_second") and
// the search steps charged and the units moving per tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/movegoal.h"
#include "orders/pathsearch.h"
#include "tests/support/motion_fixture.h"
#include "tests/support/path_fixtures.h"

namespace {

constexpr int kCells = 256;
constexpr int kUnits = 5000;
constexpr int32_t P = 65536;

std::vector<std::string> Rocks() {
  std::vector<std::string> rows(kCells, std::string(kCells, '.'));
  std::mt19937 rng(512);
  for (int i = 0; i < kCells * kCells / 40; ++i) rows[rng() % kCells][rng() % kCells] = '#';
  return rows;
}

struct Fleet {
  Fleet() : rows(Rocks()), world(rows, kUnits + 1), rng(7) {
    Path_CreateSearch();
    int k = 1;
    for (int z = 2; z < kCells - 2 && k <= kUnits; z += 3)
      for (int x = 2; x < kCells - 2 && k <= kUnits; x += 3) {
        if (rows[z][x] != '.' || rows[z][x + 1] != '.' || rows[z + 1][x] != '.' || rows[z + 1][x + 1] != '.') continue;
        Unit& u = world.Spawn(k, x * 16 + 16, z * 16 + 16, 0);
        missions.push_back(EventMission());
        missions.back()->owner = &u;
        goals.emplace_back();
        NewGoal(k);
        ++k;
      }
    count = k - 1;
  }
  void NewGoal(int k) {
    UnitMission* m = missions[size_t(k - 1)].get();
    m->events = 0;
    auto goal = std::make_unique<CircleGoal>(m, int32_t(rng() % (kCells * 16)) * P, int32_t(rng() % (kCells * 16)) * P, 32);
    world.Ground(k)->SetGoal(goal.get());
    goals[size_t(k - 1)] = std::move(goal);
  }
  std::vector<std::string> rows;
  MotionWorld world;
  std::mt19937 rng;
  std::vector<std::unique_ptr<UnitMission>> missions;
  std::vector<std::unique_ptr<CircleGoal>> goals;
  int count = 0;
};

void BM_MovementTicks(benchmark::State& state) {
  auto fleet = std::make_unique<Fleet>();
  int64_t steps = 0, moved = 0;
  for (auto _ : state) {
    fleet->world.Tick();
    steps += g_gameState->movement.pathSearch->lastTickSteps;
    for (int k = 1; k <= fleet->count; ++k) {
      UnitMission* m = fleet->missions[size_t(k - 1)].get();
      if (m->events & (EV_ARRIVED | EV_NO_ROUTE)) fleet->NewGoal(k);
      moved += fleet->world.units[size_t(k)].motion->speed > 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["units"] = fleet->count;
  state.counters["search_steps_per_tick"] = double(steps) / double(state.iterations());
  state.counters["units_moving_per_tick"] = double(moved) / double(state.iterations());
  for (int k = 1; k <= fleet->count; ++k) fleet->world.Ground(k)->SetGoal(nullptr);
}
BENCHMARK(BM_MovementTicks)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
