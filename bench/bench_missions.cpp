// The mission executor over 5,000 local units: every unit's current mission asleep (the goal
// is at most 50 microseconds a tick), and every unit running one step of a three-step handler
// that sleeps a tick between steps (at most 0.5 ms a tick). "us_per_tick" is one tick of both
// queues for every unit; "goal_ratio" is the goal over that time (above 1 meets the goal).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "orders/executor.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "tests/support/mission_fixture.h"

namespace {

constexpr uint32_t kUnits = 5000;

void RunTick(MissionWorld& w, uint32_t tick) {
  w.SetTime(tick);
  for (uint32_t i = 1; i <= kUnits; ++i) {
    Mission_RunQueue(&w.unit(int(i)));
    Mission_RunBackground(&w.unit(int(i)));
  }
}

void Report(benchmark::State& state, double goalMicroseconds) {
  double perTick = state.iterations() ? 1e6 * state.counters["seconds"] / double(state.iterations()) : 0;
  state.counters.erase("seconds");
  state.counters["us_per_tick"] = perTick;
  state.counters["goal_ratio"] = perTick > 0 ? goalMicroseconds / perTick : 0;
}

void BM_SleepingMissions(benchmark::State& state) {
  MissionWorld w(kUnits + 1);
  for (uint32_t i = 1; i <= kUnits; ++i) {
    auto* m = new UnitMission(MissionWorld::Type("ScriptA"), nullptr, nullptr, 0, 0, 0);
    m->waitMask = EV_ARRIVED | EV_TIMER;
    Mission_Append(&w.unit(int(i)), m);
  }
  uint32_t tick = 0;
  RunTick(w, ++tick);
  if (!w.calls.empty()) std::abort();  // nothing may run
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    RunTick(w, ++tick);
    state.counters["seconds"] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!w.calls.empty()) std::abort();
  Report(state, 50);
}
BENCHMARK(BM_SleepingMissions)->Unit(benchmark::kMicrosecond);

void BM_ThreeStepHandlers(benchmark::State& state) {
  MissionWorld w(kUnits + 1);
  w.Script("ScriptA", [](Unit*, UnitMission* self, uint32_t) {
    self->SleepFor(1);
    return self->state == 2 ? MR_RESTART : MR_NEXT_STATE;
  });
  for (uint32_t i = 1; i <= kUnits; ++i)
    Mission_Append(&w.unit(int(i)), new UnitMission(MissionWorld::Type("ScriptA"), nullptr, nullptr, 0, 0, 0));
  uint32_t tick = 0;
  RunTick(w, ++tick);
  if (w.calls.size() != kUnits) std::abort();  // one step per unit and tick
  for (auto _ : state) {
    w.calls.clear();
    auto start = std::chrono::steady_clock::now();
    RunTick(w, ++tick);
    state.counters["seconds"] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (w.calls.size() != kUnits) std::abort();
  Report(state, 500);
}
BENCHMARK(BM_ThreeStepHandlers)->Unit(benchmark::kMicrosecond);

}  // namespace
