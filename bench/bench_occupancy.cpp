// Unit searches and footprints on a 256 x 256-cell map with 5,000 units. A radius query
// (r = 320 pixels) through the bucket grid against a scan of every unit (same units found,
// checked first); a 2 x 2 footprint stamped and lifted against a plain write and clear of its
// cells ("pairs_per_s"); the build-site test of a 4 x 4 building over rough ground with blocked
// cells against a direct loop over its 16 cells (same answers, heights and metal sums checked
// first; goal at least 5 million a second, "tests_per_s").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/gamestate.h"
#include "tests/support/ascii_map.h"
#include "tests/support/unit_fixture.h"
#include "world/los.h"
#include "world/map.h"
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

// A 4 x 4 building whose inner 2 x 2 cells are taken by it (yard 0x2F: solid, open and closed,
// level, no blocking feature) and whose outer ring only levels the site (0x29).
struct BuildSite {
  uint8_t yard[16];
  UnitType building{};
  std::vector<std::pair<int16_t, int16_t>> sites;

  BuildSite() {
    for (int dz = 0; dz < 4; ++dz)
      for (int dx = 0; dx < 4; ++dx) yard[dz * 4 + dx] = (dx == 1 || dx == 2) && (dz == 1 || dz == 2) ? 0x2F : 0x29;
    building.footprintx = building.footprintz = 4;
    building.bmcode = 0;
    building.yardMap = yard;
    building.maxslope = 4;
    building.minwaterdepth = -255;
    building.maxwaterdepth = 255;
    // Rough ground, some metal and a few blocked cells (the world's units hold about 30% of
    // the cells too).
    PlotCell* cells = g_gameState->map.cells;
    for (int z = 0; z < kCells; ++z)
      for (int x = 0; x < kCells; ++x) {
        PlotCell& c = cells[size_t(z) * kCells + size_t(x)];
        c.lowestCorner = uint8_t(30 + (x / 3 + z / 5) % 4);
        c.highestCorner = uint8_t(c.lowestCorner + (x + z) % 2);
        c.metal = uint8_t((x * z) % 7);
        if ((x * 31 + z * 17) % 97 == 0) c.featureCode = kCellBlocked;
      }
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cell(-1, kCells - 2);  // the edges too
    for (int i = 0; i < 1024; ++i) sites.push_back({int16_t(cell(rng)), int16_t(cell(rng))});
  }
};

// The build-site rules spelled out for this building and map (free or blocked feature codes
// only): the answer, then the build height and the metal sum as the test leaves them.
struct SiteAnswer {
  int allowed;
  int32_t height, metal;
  bool operator==(const SiteAnswer&) const = default;
};
SiteAnswer PlainCanBuild(const UnitType& t, int x, int z) {
  if (x < 1 || z < 1 || x + 4 >= kCells || z + 4 >= kCells) return {0, 0, 0};
  const PlotCell* cells = g_gameState->map.cells;
  int32_t lo = 255, hi = 0, metal = 0;
  for (int dz = 0; dz < 4; ++dz)
    for (int dx = 0; dx < 4; ++dx) {
      const PlotCell& c = cells[size_t(z + dz) * kCells + size_t(x + dx)];
      const uint8_t yard = t.yardMap[dz * 4 + dx];
      metal += c.metal;
      if (yard & 0x08) {
        lo = std::min<int32_t>(lo, c.lowestCorner);
        hi = std::max<int32_t>(hi, c.highestCorner);
      }
      if ((yard & 0x01) && (c.flags & kCellFlagYard)) return {0, 0, 0};
      if ((yard & 0x06) && c.groundOccupant) return {0, 0, 0};
      if ((yard & 0x20) && c.featureCode != kCellFree) return {0, 0, 0};
    }
  if (hi - lo > t.maxslope) return {0, 0, metal};
  return {1, lo, metal};
}

void BM_BuildSite4x4(benchmark::State& state) {
  W();
  static BuildSite b;
  int allowed = 0;
  for (const auto& [x, z] : b.sites) {
    const SiteAnswer ours{Map_CanBuildAt(&b.building, x, z, 0, nullptr), Map_GetBuildSiteHeight(), Map_GetBuildSiteMetal()};
    if (!(ours == PlainCanBuild(b.building, x, z))) {
      state.SkipWithError("the plain loop answers otherwise");
      return;
    }
    allowed += ours.allowed;
  }
  size_t i = 0, j = 0;
  int64_t sink = 0;
  bench::SideBySide(
      state,
      [&] {
        const auto& [x, z] = b.sites[i++ & 1023];
        sink += Map_CanBuildAt(&b.building, x, z, 0, nullptr) + Map_GetBuildSiteMetal();
      },
      [&] {
        const auto& [x, z] = b.sites[j++ & 1023];
        const SiteAnswer a = PlainCanBuild(b.building, x, z);
        sink += a.allowed + a.metal;
      });
  benchmark::DoNotOptimize(sink);
  state.counters["allowed_share"] = allowed / 1024.0;
  state.counters["tests_per_s"] = 1e6 / state.counters["us_ours"];
}

BENCHMARK(BM_RadiusQuery);
BENCHMARK(BM_StampRemove2x2);
BENCHMARK(BM_BuildSite4x4);

}  // namespace
