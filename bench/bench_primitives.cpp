// The polygon fill against memset over the same pixels, and depth-tested textured quads of the
// object renderer against plain rectangle copies of the same texels to the same places. Each
// benchmark first checks that both sides give the same pixels, then times them in alternating
// rounds and reports baseline time / our time ("x_memset", "x_copy"): above 1 is faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/depthpoly.h"
#include "graphics/primitives.h"
#include "bench/side_by_side.h"

namespace {

struct Picture {
  std::vector<uint8_t> pixels;
  Surface surface{};
  Picture(int w, int h) : pixels(size_t(w) * h) { Gfx_InitSurface(&surface, w, h, uint32_t(w), pixels.data()); }
};

// A full 640 x 480 screen: the fill covers rows 0..478 and columns 0..638 (rows and spans are
// half-open), the baseline sets the same bytes row by row.
void BM_FillPolygonFullScreen(benchmark::State& state) {
  constexpr int kW = 640, kH = 480;
  Picture ours(kW, kH), theirs(kW, kH);
  const GfxPoint screen[] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
  uint8_t colour = 1;
  // A row length the compiler cannot see, so the baseline calls the library's memset as the fill does.
  volatile size_t rowLength = kW - 1;
  const size_t row = rowLength;
  const auto fill = [&] { Gfx_FillPolygon(&ours.surface, screen, 4, colour); };
  const auto base = [&] {
    for (int y = 0; y < kH - 1; ++y) std::memset(theirs.pixels.data() + size_t(y) * kW, colour, row);
  };
  fill();
  base();
  if (ours.pixels != theirs.pixels) return state.SkipWithError("the fill and memset differ");
  bench::SideBySide(state, fill, base);
}

// 10,000 quads of 16 x 16 pixels, texels one to one from a 17 x 17 texture, at random places
// and depths in a 600 x 600 frame whose depth plane is cleared first; the baseline clears the
// same plane and copies the same 16 x 16 texels to the same places.
void BM_DepthQuads10k(benchmark::State& state) {
  constexpr int kSide = 600, kQuads = 10000, kTex = 17;
  std::vector<uint8_t> texels(kTex * kTex), pixels(kSide * kSide), plane(kSide * kSide), copied(kSide * kSide);
  std::mt19937 rng(5);
  for (uint8_t& t : texels) t = uint8_t(rng());
  AnmFrame texture{}, frame{};
  texture.width = texture.height = kTex;
  texture.pixels = texels.data();
  frame.width = frame.height = kSide;
  frame.pixels = pixels.data();
  frame.plane = plane.data();
  struct Quad {
    GfxVertex v[4];
  };
  std::vector<Quad> quads(kQuads), level(kQuads);
  for (int i = 0; i < kQuads; ++i) {
    const int x = int(rng() % (kSide - 16)), y = int(rng() % (kSide - 16)), z = int(rng() % 256);
    quads[i] = {{{x, y, z}, {x + 16, y, z}, {x + 16, y + 16, z}, {x, y + 16, z}}};
    level[i] = {{{x, y, 1}, {x + 16, y, 1}, {x + 16, y + 16, 1}, {x, y + 16, 1}}};
  }
  Surface source, destination;
  Gfx_InitSurface(&source, kTex, kTex, kTex, texels.data());
  Gfx_InitSurface(&destination, kSide, kSide, kSide, copied.data());
  const GfxRect block{0, 0, 15, 15};
  const auto draw = [&](const std::vector<Quad>& list) {
    std::memset(plane.data(), 0, plane.size());
    for (const Quad& q : list) Gfx_DrawTexturedQuadDepth(&frame, &texture, q.v, nullptr);
  };
  const auto base = [&] {
    std::memset(plane.data(), 0, plane.size());
    for (const Quad& q : quads) {
      const GfxPoint at{q.v[0].x, q.v[0].y};
      Blit_CopyRect(&destination, &source, &block, &at);
    }
  };
  // At one depth every quad is drawn over the ones before it, as the copies are.
  draw(level);
  base();
  if (pixels != copied) return state.SkipWithError("the quads and the copies differ");
  bench::SideBySide(state, [&] { draw(quads); }, base);
  state.counters["ms"] = state.counters["us_ours"] / 1e3;
}

}  // namespace

BENCHMARK(BM_FillPolygonFullScreen);
BENCHMARK(BM_DepthQuads10k)->Unit(benchmark::kMillisecond);
