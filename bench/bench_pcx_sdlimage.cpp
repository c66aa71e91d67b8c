// PCX decoding against SDL_image's PCX loader on the same file bytes in memory: both make a
// new 8-bit picture with its palette. "x_sdl_image" is SDL_image's time over ours.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/side_by_side.h"
#include "graphics/images.h"
#include "tests/support/picture_builder.h"

namespace {

constexpr int kW = 640, kH = 480;
enum Kind { kFlat, kDetailed, kNoise };

// Flat: bands of one colour; detailed: shaded art, short runs and single pixels; noise: every
// pixel random.
std::vector<uint8_t> PictureFile(Kind kind) {
  std::vector<uint8_t> pixels(size_t(kW) * kH);
  std::mt19937 rng(7);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t v = 0;
      switch (kind) {
        case kFlat: v = uint8_t(1 + (y / 40) * 9 + (x / 160)); break;
        case kDetailed: v = uint8_t(x / 6 + y / 5 + (rng() % 4 == 0 ? rng() % 3 : 0)); break;
        case kNoise: v = uint8_t(rng()); break;
      }
      pixels[size_t(y) * kW + x] = v;
    }
  const std::vector<uint8_t> rgb = RampPaletteRgb();
  return Pcx_Encode(pixels.data(), kW, kH, kW, rgb.data());
}

Surface* Ours(const std::vector<uint8_t>& file) {
  PaletteEntry palette[256];
  Surface* s = Image_DecodePcx(file.data(), file.size(), "BENCH PCX", palette);
  benchmark::DoNotOptimize(palette);
  return s;
}

SDL_Surface* Theirs(const std::vector<uint8_t>& file) {
  return IMG_LoadPCX_RW(SDL_RWFromConstMem(file.data(), int(file.size())));
}

void BM_PcxDecode640(benchmark::State& state) {
  const std::vector<uint8_t> file = PictureFile(Kind(state.range(0)));
  Surface* mine = Ours(file);
  SDL_Surface* peer = Theirs(file);
  bool same = mine && peer && peer->w == kW && peer->h == kH;
  for (int y = 0; same && y < kH; ++y)
    same = std::memcmp(mine->pixels + y * kW, static_cast<uint8_t*>(peer->pixels) + y * peer->pitch, kW) == 0;
  Gfx_FreeSurface(mine);
  SDL_FreeSurface(peer);
  if (!same) {
    state.SkipWithError("the decoders disagree");
    return;
  }
  state.counters["file_bytes"] = double(file.size());
  bench::SideBySide(state, [&] { Gfx_FreeSurface(Ours(file)); }, [&] { SDL_FreeSurface(Theirs(file)); });
}

}  // namespace

BENCHMARK(BM_PcxDecode640)->Arg(kFlat)->Arg(kDetailed)->Arg(kNoise)->Unit(benchmark::kMicrosecond);
