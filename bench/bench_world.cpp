// The whole-world tick through the scenario library: 10 players on the demo map, each unit a
// demo tank running its script with a sleeping order in its queue. The two sizes, 100 and 500
// units a player, are loaded in alternating rounds (the one that goes first alternates too);
// each round runs kTicks ticks after a settling tick. The demo tanks do not move yet.
//   tps_1000, tps_5000  median ticks a second of each size (the goal: at least 600 for 5,000)
//   cost_ratio          median of each round's 5,000-unit tick time over its 1,000-unit one
//                       (the goal: at most 5.5)
// The armed case: 500 tanks a player again, each ordered to attack the unit placed after it (a
// tank of the next player, 16 pixels on), so guns aim, shots fly and tanks die while the pass
// runs; its rounds alternate with the sleeping 5,000.
//   tps_5000_armed      median ticks a second of the armed world (the goal: at least 600)
//   armed_ratio         median of each round's armed tick time over its sleeping one
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "platform/files.h"
#include "tests/support/demo_data.h"
#include "tests/support/scenario.h"
#include "tests/support/archive_builder.h"
#include "tests/support/tempdir.h"
#include "world/units.h"
#include "side_by_side.h"

namespace {

constexpr int kPlayers = 10;
constexpr int kTicks = 1000;
constexpr int kRounds = 7;

// Units spread over the 1,024-pixel square map on a grid of 16-pixel steps.
std::string WorldText(int unitsPerPlayer, bool armed = false) {
  std::string s = "[SCENARIO] { map=greenvale; seed=3; unitlimit=" + std::to_string(unitsPerPlayer) + ";\n";
  for (int p = 0; p < kPlayers; ++p)
    s += "[PLAYER" + std::to_string(p) + "] { controller=" + (p ? "2" : "1") + ";" +
         (armed ? " energy=100000; energystorage=100000;" : "") + " }\n";  // every shot costs energy
  const int count = kPlayers * unitsPerPlayer;
  for (int i = 0; i < count; ++i) {
    const std::string order = armed ? "mission=Attack_Chase; target=" + std::to_string((i + 1) % count) + ";"
                                    : "mission=Wait; after=1000000;";
    const int x = 24 + (i % 61) * 16, z = 24 + (i / 61) * 12 % 960;
    s += "[UNIT" + std::to_string(i) + "] { player=" + std::to_string(i % kPlayers) + "; type=DEMOTANK; x=" +
         std::to_string(x) + "; z=" + std::to_string(z) + "; [ORDER0] { " + order + " } }\n";
  }
  return s + "}\n";
}

int32_t Kills() {
  int32_t k = 0;
  for (const Player& p : g_gameState->players) k += p.kills;
  return k;
}

// Seconds per tick of a freshly loaded world of that size; an armed world must have killed.
double SecondsPerTick(const Scenario& world, uint32_t wantAlive, bool armed = false) {
  std::string error;
  if (!Scenario_Load(world, &error)) {
    std::fprintf(stderr, "bench_world: %s\n", error.c_str());
    std::abort();
  }
  Scenario_RunTicks(1);
  // Every unit was placed and takes part in the pass.
  if (g_gameState->unitArray.liveUnitCount != wantAlive) std::abort();
  const auto t0 = std::chrono::steady_clock::now();
  Scenario_RunTicks(kTicks);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (armed ? Kills() == 0 : g_gameState->unitArray.liveUnitCount != wantAlive) std::abort();
  Scenario_Free();
  return s / kTicks;
}

// Generates the demo data into the folder and reads the game's files from there.
void UseDemoData(TempDir& temp) {
  std::string error;
  if (!DemoData_Generate(KELVANE_SOURCE_DIR "/demo/src", temp.File("data"), &error)) {
    std::fprintf(stderr, "bench_world: %s\n", error.c_str());
    std::abort();
  }
  Files_SetContentRoot(temp.File("data"));
  Fixture_SetUserDir(temp.File("user"));
}

void BM_WholeWorldTick(benchmark::State& state) {
  TempDir temp;
  UseDemoData(temp);
  std::string error;
  Scenario small, large;
  if (!Scenario_Parse(WorldText(100), &small, &error) || !Scenario_Parse(WorldText(500), &large, &error)) std::abort();
  std::vector<double> smallTimes, largeTimes, ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      double a, b;
      if (r % 2) {
        b = SecondsPerTick(large, 5000);
        a = SecondsPerTick(small, 1000);
      } else {
        a = SecondsPerTick(small, 1000);
        b = SecondsPerTick(large, 5000);
      }
      smallTimes.push_back(a);
      largeTimes.push_back(b);
      ratios.push_back(b / a);
    }
  }
  state.counters["tps_1000"] = 1.0 / bench::Median(smallTimes);
  state.counters["tps_5000"] = 1.0 / bench::Median(largeTimes);
  state.counters["cost_ratio"] = bench::Median(ratios);
  Files_SetContentRoot(".");
}
BENCHMARK(BM_WholeWorldTick)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ArmedWorldTick(benchmark::State& state) {
  TempDir temp;
  UseDemoData(temp);
  std::string error;
  Scenario sleeping, armed;
  if (!Scenario_Parse(WorldText(500), &sleeping, &error) || !Scenario_Parse(WorldText(500, true), &armed, &error))
    std::abort();
  std::vector<double> armedTimes, ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      double a, b;
      if (r % 2) {
        b = SecondsPerTick(armed, 5000, true);
        a = SecondsPerTick(sleeping, 5000);
      } else {
        a = SecondsPerTick(sleeping, 5000);
        b = SecondsPerTick(armed, 5000, true);
      }
      armedTimes.push_back(b);
      ratios.push_back(b / a);
    }
  }
  state.counters["tps_5000_armed"] = 1.0 / bench::Median(armedTimes);
  state.counters["armed_ratio"] = bench::Median(ratios);
  Files_SetContentRoot(".");
}
BENCHMARK(BM_ArmedWorldTick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
