// Line of sight on a 256 x 256-cell map (128 x 128 squares). Each side is checked first to
// leave the same counters, then timed in alternating rounds against a plain peer that walks
// the raw picture bytes or the table's point lists with every bound checked per point:
//   Picture: restamping a unit (sight 320, a disc picture of radius 10) that moves one square
//            per call; goal at least 1 million a second ("restamps_per_s").
//   Table:   the same with 64 rays a quarter turn (256 lines) of reach 10 over hills; goal at
//            least 200,000 a second.
//   Rebuild: Los_RebuildAll over 5,000 units with the pictures; goal at most 20 ms
//            ("rebuild_ms"), against clearing the counters and stamping each unit plainly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "tests/support/los_tables.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/los.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr int kCells = 256, kSquares = kCells / 2, kReach = 10, kRays = 64;

struct World {
  AnmFile* masks = nullptr;
  LosTableDesc rays = Fixture_LosRays(kReach, kRays);
  Player* player = nullptr;

  World() {
    Fixture_FreshGameState();
    std::vector<AnmFrameDesc> frames;
    for (int d = 0; d < 8; ++d) frames.push_back(Fixture_SightDisc(5 + d));  // frame 5: radius 10
    const std::vector<uint8_t> bytes = BuildAnmFile({{"vismask", false, frames, std::vector<uint16_t>(8, 1)}});
    masks = Anm_ParseFile(bytes.data(), bytes.size());
    g_gameState->gameData.sequences.vismask = Anm_FindSequence(masks, "vismask");
    const TrnFile f = BuildTrnFile(MakeTrnDesc(0x2000, kCells, kCells, [](int x, int z) { return (x * 7 + z * 13) % 60; }));
    Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    player = &Fixture_AddPlayer(0, kControllerHuman, 0);
    Player_ResizeSightBuffer(player, kCells, kCells);
    const std::string text = Fixture_LosVks(std::vector<LosTableDesc>(11, rays));  // table 10 for sight 320
    VksDocument doc;
    Vks_InitDocument(&doc);
    Vks_LoadMemory(&doc, text.data(), text.size(), 0, "los");
    LosTables_Read(&doc);
    Vks_DestroyDocument(&doc);
  }
};

World& W() {
  static World world;
  return world;
}

// The unit walks a loop across the middle of the map, one square each call.
struct Walker {
  UnitType type{};
  Unit unit{};
  int step = 0;
  explicit Walker(Player* owner) {
    type.sightdistance = 320;
    type.box.maxY = 20 << 16;  // the eye 20 pixels up
    unit.typeIndex = 1;
    unit.type = &type;
    unit.owner = owner;
    Place();
  }
  void Place() {
    const int x = 16 + 32 * (20 + step % 80), z = 16 + 32 * (20 + (step / 80) % 80);
    unit.position = Vec3i{x << 16, 40 << 16, z << 16};
  }
  void Next() {
    ++step;
    Place();
  }
};

// The peer: the same stamps from the raw picture bytes, into its own counters.
struct PlainPicture {
  std::vector<uint16_t> counters = std::vector<uint16_t>(size_t(kSquares) * kSquares);
  const AnmFrame* frame = Anm_SequenceFrame(g_gameState->gameData.sequences.vismask, 5);
  int sx = 0, sz = 0;
  bool stamped = false;

  void Stamp(int x, int z, int delta) {
    for (int j = 0; j < frame->height; ++j)
      for (int i = 0; i < frame->width; ++i) {
        const int cx = x + i, cz = z + j;
        if (frame->pixels[j * frame->width + i] != frame->transparent && cx >= 0 && cz >= 0 && cx < kSquares &&
            cz < kSquares)
          counters[size_t(cz) * kSquares + cx] = uint16_t(counters[size_t(cz) * kSquares + cx] + delta);
      }
  }
  void Restamp(const Vec3i& p) {
    const int x = p.x / (1 << 21) - frame->originX, z = p.z / (1 << 21) - p.y / 65536 / 64 - frame->originY;
    if (stamped && x == sx && z == sz) return;
    if (stamped) Stamp(sx, sz, -1);
    sx = x;
    sz = z;
    stamped = true;
    Stamp(sx, sz, 1);
  }
};

// The peer of the table walk: the lines as lists of points, heights read per point.
struct PlainTable {
  std::vector<uint16_t> counters = std::vector<uint16_t>(size_t(kSquares) * kSquares);
  std::vector<std::vector<std::pair<int, int>>> lines;
  int sx = 0, sz = 0, eye = 0;

  PlainTable() {
    for (int turn = 0; turn < 4; ++turn)
      for (const auto& line : W().rays) {
        std::vector<std::pair<int, int>> points;
        for (auto [a, b] : line) {
          const std::pair<int, int> t[4] = {{a, -b}, {b, a}, {-a, b}, {-b, -a}};
          points.push_back(t[turn]);
        }
        lines.push_back(points);
      }
  }
  void Walk(int delta) {
    auto bump = [&](int x, int z) { counters[size_t(z) * kSquares + x] = uint16_t(counters[size_t(z) * kSquares + x] + delta); };
    bump(sx, sz);
    for (const auto& line : lines) {
      int h = -1, g = 0;
      for (size_t j = 0; j < line.size(); ++j) {
        uint8_t high, low;
        const int x = sx + line[j].first, z = sz + line[j].second, w = int(j) + 1;
        if (!Los_GetGridHeights(x, z, &high, &low) || w * h >= (high - eye) * g) continue;
        bump(x, z);
        if (w * h < (low - eye) * g) h = low - eye, g = w;
      }
    }
  }
  void Restamp(const Vec3i& p) {
    const int e = std::min(p.y / 65536 + 20, 255);
    const int x = p.x >> 21, z = ((p.z >> 16) - e / 2) >> 5;
    if (eye != 0) Walk(-1);
    sx = x;
    sz = z;
    eye = e;
    Walk(1);
  }
};

bool SameCounters(const std::vector<uint16_t>& plain) {
  return std::memcmp(plain.data(), W().player->losBuffer, plain.size() * sizeof(uint16_t)) == 0;
}

template <class Peer>
void Restamping(benchmark::State& state, uint16_t method) {
  World& w = W();
  g_gameState->map.flags = kMapFlagLineOfSight | method;
  Los_RebuildAll(1);
  Walker ours(w.player), checked(w.player);
  Peer peer;
  Los_StampUnit(&checked.unit);
  peer.Restamp(checked.unit.position);
  for (int i = 0; i < 500; ++i) {
    checked.Next();
    Los_UpdateUnit(&checked.unit);
    peer.Restamp(checked.unit.position);
  }
  if (!SameCounters(peer.counters)) {
    state.SkipWithError("the peer's counters differ");
    return;
  }
  Los_UnstampUnit(&checked.unit);
  Los_StampUnit(&ours.unit);
  Walker theirs(w.player);
  bench::SideBySide(
      state,
      [&] {
        ours.Next();
        Los_UpdateUnit(&ours.unit);
      },
      [&] {
        theirs.Next();
        peer.Restamp(theirs.unit.position);
      });
  state.counters["restamps_per_s"] = 1e6 / state.counters["us_ours"];
  Los_UnstampUnit(&ours.unit);
}

void BM_RestampPicture(benchmark::State& state) { Restamping<PlainPicture>(state, 0); }
void BM_RestampTable(benchmark::State& state) { Restamping<PlainTable>(state, kMapFlagSightType); }

void BM_RebuildAll(benchmark::State& state) {
  World& w = W();
  g_gameState->map.flags = kMapFlagLineOfSight | kMapFlagMapping;
  std::vector<Unit> units;
  for (int i = 0; i < 5000; ++i) {
    Walker u(w.player);
    u.step = i * 7;
    u.Place();
    units.push_back(u.unit);
  }
  g_gameState->units = units.data();
  g_gameState->unitCount = uint32_t(units.size());
  std::vector<PlainPicture> plain(1);
  auto peer = [&] {
    std::fill(plain[0].counters.begin(), plain[0].counters.end(), uint16_t(0));
    for (const Unit& u : units) {
      plain[0].stamped = false;
      plain[0].Restamp(u.position);
    }
  };
  Los_RebuildAll(1);
  peer();
  if (!SameCounters(plain[0].counters)) {
    state.SkipWithError("the peer's counters differ");
  } else {
    bench::SideBySide(state, [] { Los_RebuildAll(1); }, peer, 9);
    state.counters["rebuild_ms"] = state.counters["us_ours"] / 1000;
  }
  g_gameState->units = nullptr;
  g_gameState->unitCount = 0;
}

BENCHMARK(BM_RestampPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestampTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildAll)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
