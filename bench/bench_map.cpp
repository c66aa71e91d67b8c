// Loading a 256 x 256 TRN map (version 0x2000, 1,024 tiles, 2,000 features) against copying
// its bytes once ("x_memcpy": copy time / load time), and Map_GetGroundHeight against a plain
// bilinear lookup over a height array ("x_plain": plain time / ours). Goals: a load in at most
// 25 ms ("load_ms"), at least 50 million height queries a second ("queries_per_s").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"

namespace {

// Each benchmark loads the same generated map into the global game state and compares it with the
// formula or plain lookup it should match, ending with an error on a mismatch, before any figure
// is reported. The game state and the map's bytes are made once and shared; the loaded map is
// freed after a full run. The reported counters come from alternating rounds against a baseline,
// not from the library's own loop.
constexpr int kSide = 256, kQueries = 4096;

// Stays within 0..199 for cell coordinates, so a height fits in a byte; (3, 5) gives 21 + 65 + 15
// = 101.
int HeightAt(int x, int z) { return (x * 7 + z * 13 + (x * z) % 31) % 200; }

const TrnFile& BigMap() {
  static const TrnFile file = [] {
    TrnDesc d = MakeTrnDesc(0x2000, kSide, kSide, HeightAt);
    d.tileCount = 1024;
    // One entry per 2 x 2 cells: 128 x 128 = 16,384 entries, so each of the 1,024 tiles appears 16
    // times.
    for (int i = 0; i < (kSide / 2) * (kSide / 2); ++i) d.tileMap.push_back(uint16_t(i % 1024));
    for (int i = 0; i < 40; ++i) d.featureNames.push_back("feature" + std::to_string(i));
    d.features.assign(size_t(kSide) * kSide, 0xFFFF);
    std::mt19937 rng(7);
    for (int placed = 0; placed < 2000;) {
      uint16_t& f = d.features[rng() % d.features.size()];
      // The count advances only on a cell still empty (0xFFFF), so a repeated draw is retried and
      // exactly 2,000 cells are filled, 50 for each name.
      if (f == 0xFFFF) f = uint16_t(placed++ % 40);
    }
    d.minimap = true;
    d.minimapWidth = d.minimapHeight = 128;
    return BuildTrnFile(d);
  }();
  return file;
}

void LoadBigMap() {
  const TrnFile& f = BigMap();
  Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
}

void EnsureGameState() {
  // The static initialiser runs once however many benchmarks call this; its names match the 40
  // that BigMap writes into the file.
  static bool ready = [] {
    Fixture_FreshGameState();
    std::vector<FeatureDesc> features;
    for (int i = 0; i < 40; ++i) features.push_back(Fixture_PlainFeature("feature" + std::to_string(i)));
    Fixture_AddFeatureDefinitions(features);
    return true;
  }();
  (void)ready;
}

template <class F>
double NanosPerCall(F f, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

// Best of alternating rounds, so that other work on the machine favours neither side.
template <class Ours, class Base>
std::pair<double, double> Alternate(Ours ours, Base base, int calls) {
  double mine = 1e300, theirs = 1e300;
  for (int round = 0; round < 20; ++round) {
    mine = std::min(mine, NanosPerCall(ours, calls));
    theirs = std::min(theirs, NanosPerCall(base, calls));
  }
  return {mine, theirs};
}

void BM_LoadMap256(benchmark::State& state) {
  EnsureGameState();
  LoadBigMap();
  // The loaded map must be the file's before its time counts.
  int wrong = 0;
  for (int z = 0; z < kSide; ++z)
    for (int x = 0; x < kSide; ++x) wrong += Map_GetCellHeightAt(int16_t(x), int16_t(z)) != HeightAt(x, z);
  if (wrong || g_gameState->map.tileSet->count != 1024) {
    state.SkipWithError("the loaded map differs from the file");
    return;
  }
  // Allocated before the timing, so the baseline measures the copy alone.
  std::vector<uint8_t> copy(BigMap().bytes.size());
  for (auto _ : state) {
    LoadBigMap();
    benchmark::ClobberMemory();
  }
  auto [mine, theirs] = Alternate(LoadBigMap, [&] {
    std::memcpy(copy.data(), BigMap().bytes.data(), copy.size());
    benchmark::ClobberMemory();
  }, 5);
  state.counters["load_ms"] = mine / 1e6;
  state.counters["x_memcpy"] = theirs / mine;
  Map_Free();
}

// The plain bilinear lookup: the same arithmetic over a bare height array.
struct PlainHeights {
  std::vector<int> h;
  int Query(const Vec3i& p) const {
    if (p.x < 0 || p.z < 0) return -1;
    // Positions are 16.16 fixed point and a cell is 16 pixels wide: x = 40 << 16 gives pixel 40,
    // cell 2, remainder 8.
    const int px = p.x >> 16, pz = p.z >> 16, cx = px / 16, cz = pz / 16;
    // Interpolation reads the next cell too, so the last column and row give -1: pixel 4079 is
    // answered, 4080 is not.
    if (cx + 1 >= kSide || cz + 1 >= kSide) return -1;
    auto at = [&](int x, int z) { return h[size_t(z) * kSide + x]; };
    const int fx = px % 16, fz = pz % 16;
    // Blending along x first and then z, with truncating division, affects the rounding, and the
    // results are compared exactly. Heights 10 and 21 at remainder 8 give 10 + 88 / 16 = 15.
    const int top = at(cx, cz) + (at(cx + 1, cz) - at(cx, cz)) * fx / 16;
    const int bottom = at(cx, cz + 1) + (at(cx + 1, cz + 1) - at(cx, cz + 1)) * fx / 16;
    return top + (bottom - top) * fz / 16;
  }
};

void BM_GroundHeight(benchmark::State& state) {
  EnsureGameState();
  LoadBigMap();
  PlainHeights plain;
  for (int z = 0; z < kSide; ++z)
    for (int x = 0; x < kSide; ++x) plain.h.push_back(HeightAt(x, z));
  std::vector<Vec3i> points;
  std::mt19937 rng(3);
  for (int i = 0; i < kQueries; ++i)
    points.push_back(Vec3i{int32_t(rng() % (kSide * 16 + 64) << 16) - (32 << 16), 0,
                           int32_t(rng() % (kSide * 16 + 64) << 16) - (32 << 16)});
  for (const Vec3i& p : points) {
    if (Map_GetGroundHeight(&p) != plain.Query(p)) {
      state.SkipWithError("the two lookups differ");
      return;
    }
  }
  // Summing the answers and passing the total to DoNotOptimize keeps the queries from being
  // optimised away.
  int64_t sink = 0;
  auto ours = [&] {
    for (const Vec3i& p : points) sink += Map_GetGroundHeight(&p);
  };
  auto base = [&] {
    for (const Vec3i& p : points) sink += plain.Query(p);
  };
  for (auto _ : state) ours();
  auto [mine, theirs] = Alternate(ours, base, 50);
  benchmark::DoNotOptimize(sink);
  // One timed call makes all 4,096 queries, so 40,960 ns a call would mean 100 million a second.
  state.counters["queries_per_s"] = kQueries / mine * 1e9;
  state.counters["x_plain"] = theirs / mine;
  Map_Free();
}

BENCHMARK(BM_LoadMap256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundHeight)->Unit(benchmark::kMicrosecond);

}  // namespace
