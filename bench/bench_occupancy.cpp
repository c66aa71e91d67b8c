// Unit searches and footprints on a 256 x 256-cell map with 5,000 units. A radius query
// (r = 320 pixels) through the bucket grid against a scan of every unit (same units found,
// checked first); a 2 x 2 footprint stamped and lifted against a plain write and clear of its
// cells ("pairs_per_s").
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/gamestate.h"
#include "tests/support/ascii_map.h"
#include "tests/support/unit_fixture.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr int32_t U = 65536;
constexpr int kUnits = 5000;
constexpr int kCells = 256;

class Count : public UnitVisitor {
 public:
  void Visit(Unit* unit) override { sum += unit->unitNumber; }
  int64_t sum = 0;
};

struct World {
  World() : map(kCells, kCells, {}), units(kUnits + 1) {
    mobile.footprintx = mobile.footprintz = 2;
    mobile.bmcode = 1;
    Map_BuildGrids();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> cell(0, kCells - 3);
    for (int k = 1; k <= kUnits; ++k) {
      Unit& u = units[size_t(k)];
      u.plotX = int16_t(cell(rng));
      u.plotZ = int16_t(cell(rng));
      u.footprintX = u.footprintZ = 2;
      u.position = {(u.plotX * 16 + 16) * U, 0, (u.plotZ * 16 + 16) * U};
      u.flags = kUnitLayerGround;
      u.type = &mobile;
      Map_StampUnitFootprint(&u);
    }
  }
  AsciiMap map;
  FixtureUnitArray units;
  UnitType mobile{};
};

World& W() {
  static World w;
  return w;
}

int64_t ScanRadius(const Vec3i& c, int32_t r) {
  int64_t sum = 0;
  const int64_t r2 = int64_t(r) * r >> 32;
  for (int k = 1; k <= kUnits; ++k) {
    const Unit& u = W().units[size_t(k)];
    const int64_t dx = int64_t(u.position.x) - c.x, dz = int64_t(u.position.z) - c.z;
    if ((dx * dx >> 32) + (dz * dz >> 32) <= r2) sum += u.unitNumber;
  }
  return sum;
}

void BM_RadiusQuery(benchmark::State& state) {
  W();
  const int32_t r = 320 * U;
  std::vector<Vec3i> centres;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> px(0, kCells * 16 - 1);
  for (int i = 0; i < 256; ++i) centres.push_back({px(rng) * U, 0, px(rng) * U});
  for (const Vec3i& c : centres) {
    Count n;
    Map_ForEachUnitInRadius(&c, r, &n);
    if (n.sum != ScanRadius(c, r)) {
      state.SkipWithError("the scan finds other units");
      return;
    }
  }
  size_t i = 0, j = 0;
  int64_t sink = 0;
  bench::SideBySide(
      state,
      [&] {
        Count n;
        Map_ForEachUnitInRadius(&centres[i++ & 255], r, &n);
        sink += n.sum;
      },
      [&] { sink += ScanRadius(centres[j++ & 255], r); });
  benchmark::DoNotOptimize(sink);
  state.counters["queries_per_s"] = 1e6 / state.counters["us_ours"];
}

void BM_StampRemove2x2(benchmark::State& state) {
  World& w = W();
  Unit& u = w.units[1];
  PlotCell* cells = g_gameState->map.cells;
  bench::SideBySide(
      state,
      [&] {
        Map_RemoveUnitFootprint(&u);
        Map_StampUnitFootprint(&u);
      },
      [&] {
        for (int v = 0; v < 2; ++v)
          for (int x = 0; x < 2; ++x) {
            uint16_t& g = cells[size_t(u.plotZ + v) * kCells + size_t(u.plotX + x)].groundOccupant;
            if (g == u.unitNumber) g = 0;
          }
        for (int v = 0; v < 2; ++v)
          for (int x = 0; x < 2; ++x) cells[size_t(u.plotZ + v) * kCells + size_t(u.plotX + x)].groundOccupant = u.unitNumber;
      });
  state.counters["pairs_per_s"] = 1e6 / state.counters["us_ours"];
}

BENCHMARK(BM_RadiusQuery);
BENCHMARK(BM_StampRemove2x2);

}  // namespace
