// The blitters against memcpy and SDL's own 8-bit blits on the same rectangles. Each of our
// benchmarks also times its baseline on the same data and reports baseline time / our time
// ("x_memcpy", "x_sdl"): above 1 means faster than the baseline.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/anm.h"
#include "graphics/blit.h"
#include "bench/compare.h"

namespace {

constexpr int kW = 640, kH = 480, kSprite = 64, kKey = 0;

struct Picture {
  std::vector<uint8_t> pixels;
  Surface surface{};
  SDL_Surface* sdl = nullptr;
  Picture(int w, int h) : pixels(size_t(w) * h) {
    Gfx_InitSurface(&surface, w, h, uint32_t(w), pixels.data());
    sdl = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 8, w, SDL_PIXELFORMAT_INDEX8);
  }
  ~Picture() { SDL_FreeSurface(sdl); }
};

// Sprite-like pictures: an opaque disc in each 64 x 64 cell with transparent corners, its
// colours by one of three patterns, from run-heavy to detailed.
enum SpriteKind { kDetailed, kFlat, kBanded };

void FillSprite(Picture* p, uint32_t seed, SpriteKind kind = kDetailed) {
  std::mt19937 rng(seed);
  const int w = p->surface.width, h = p->surface.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x % kSprite - kSprite / 2, dy = y % kSprite - kSprite / 2;
      const bool inside = dx * dx + dy * dy < (kSprite / 2 - 2) * (kSprite / 2 - 2);
      uint8_t colour = 0;
      switch (kind) {
        case kDetailed: colour = uint8_t(1 + rng() % 200); break;           // shaded art: every pixel differs
        case kFlat: colour = uint8_t(1 + (y / 16) * 3); break;              // large areas of one colour
        case kBanded: colour = uint8_t(1 + (x / 4 + y / 3) % 200); break;  // runs of four
      }
      p->pixels[size_t(y) * w + x] = inside ? colour : kKey;
    }
}

void SdlBlit(SDL_Surface* src, SDL_Rect* from, SDL_Surface* dst, int x, int y) {
  SDL_Rect to{x, y, from ? from->w : src->w, from ? from->h : src->h};
  SDL_BlitSurface(src, from, dst, &to);
}

void BM_CopySurface640(benchmark::State& state) {
  Picture src(kW, kH), dst(kW, kH);
  FillSprite(&src, 1);
  Compare(state, "x_memcpy", [&] { Blit_CopySurface(&dst.surface, &src.surface, 0, 0); },
          [&] { std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size()); });
}

void BM_CopySurface640VsSdl(benchmark::State& state) {
  Picture src(kW, kH), dst(kW, kH);
  FillSprite(&src, 1);
  Compare(state, "x_sdl", [&] { Blit_CopySurface(&dst.surface, &src.surface, 0, 0); },
          [&] { SdlBlit(src.sdl, nullptr, dst.sdl, 0, 0); });
}

void BM_CopySurfaceKeyed640(benchmark::State& state) {
  Picture src(kW, kH), dst(kW, kH);
  FillSprite(&src, 2);
  SDL_SetColorKey(src.sdl, SDL_TRUE, kKey);
  Compare(state, "x_sdl", [&] { Blit_CopySurfaceKeyed(&dst.surface, &src.surface, 0, 0, kKey); },
          [&] { SdlBlit(src.sdl, nullptr, dst.sdl, 0, 0); });
}

// 64 x 64 sprites drawn at 60 places over the screen.
void BM_Sprites64Keyed(benchmark::State& state) {
  Picture sheet(kSprite, kSprite), dst(kW, kH);
  FillSprite(&sheet, 3);
  SDL_SetColorKey(sheet.sdl, SDL_TRUE, kKey);
  const GfxRect whole{0, 0, kSprite - 1, kSprite - 1};
  SDL_Rect from{0, 0, kSprite, kSprite};
  Compare(
      state, "x_sdl",
      [&] {
        for (int i = 0; i < 60; ++i) {
          const GfxPoint at{(i * 97) % (kW - kSprite), (i * 53) % (kH - kSprite)};
          Blit_CopyRectKeyed(&dst.surface, &sheet.surface, &whole, &at, kKey);
        }
      },
      [&] {
        for (int i = 0; i < 60; ++i) SdlBlit(sheet.sdl, &from, dst.sdl, (i * 97) % (kW - kSprite), (i * 53) % (kH - kSprite));
      });
}

void BM_Sprites64Plain(benchmark::State& state) {
  Picture sheet(kSprite, kSprite), dst(kW, kH);
  FillSprite(&sheet, 4);
  const GfxRect whole{0, 0, kSprite - 1, kSprite - 1};
  SDL_Rect from{0, 0, kSprite, kSprite};
  Compare(
      state, "x_sdl",
      [&] {
        for (int i = 0; i < 60; ++i) {
          const GfxPoint at{(i * 97) % (kW - kSprite), (i * 53) % (kH - kSprite)};
          Blit_CopyRect(&dst.surface, &sheet.surface, &whole, &at);
        }
      },
      [&] {
        for (int i = 0; i < 60; ++i) SdlBlit(sheet.sdl, &from, dst.sdl, (i * 97) % (kW - kSprite), (i * 53) % (kH - kSprite));
      });
}

// Compressed 64 x 64 frames drawn whole (Anm_DrawFrame: placement, clipping and the walker)
// against SDL's run-length accelerated colour-keyed blit (SDL_BlitSurface: clipping and its
// walker), both at the same 60 places on the same destination. With range(1) set, the places
// spread past every edge of the destination, so both sides clip.
void BM_RleSprites64(benchmark::State& state) {
  Picture sheet(kSprite, kSprite), dst(kW, kH);
  FillSprite(&sheet, 5, SpriteKind(state.range(0)));
  AnmFrame frame{};
  frame.width = frame.height = kSprite;
  frame.transparent = kKey;
  frame.pixels = sheet.pixels.data();
  std::vector<uint8_t> rle(Anm_CompressFrame(nullptr, &frame));
  Anm_CompressFrame(rle.data(), &frame);
  frame.compressed = 1;
  frame.pixels = rle.data();
  SDL_Surface* packed = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 8, SDL_PIXELFORMAT_INDEX8);
  std::memcpy(packed->pixels, sheet.pixels.data(), sheet.pixels.size());
  // One palette for both surfaces: SDL then copies pixels as they are, without a colour map.
  SDL_SetSurfacePalette(packed, dst.sdl->format->palette);
  SDL_SetColorKey(packed, SDL_TRUE, kKey);
  SDL_SetSurfaceRLE(packed, 1);
  SDL_Rect from{0, 0, kSprite, kSprite};
  // SDL encodes the runs at the first blit onto a destination: do that before any timing and
  // make sure the timed blits take the run-length path.
  SdlBlit(packed, &from, dst.sdl, 0, 0);
  if (!(packed->flags & SDL_RLEACCEL)) state.SkipWithError("SDL did not run-length encode the sprite");
  const bool clipped = state.range(1) != 0;
  const auto place = [clipped](int i) {
    if (clipped) return GfxPoint{(i * 97) % (kW + kSprite) - kSprite / 2 - 16, (i * 53) % (kH + kSprite) - kSprite / 2 - 16};
    return GfxPoint{(i * 97) % (kW - kSprite), (i * 53) % (kH - kSprite)};
  };
  const auto ours = [&] {
    for (int i = 0; i < 60; ++i) Anm_DrawFrame(&dst.surface, &frame, place(i).x, place(i).y);
  };
  const auto sdl = [&] {
    for (int i = 0; i < 60; ++i) SdlBlit(packed, &from, dst.sdl, place(i).x, place(i).y);
  };
  // Both sides must draw the same pixels, or the race means nothing.
  std::fill(dst.pixels.begin(), dst.pixels.end(), uint8_t(255));
  ours();
  const std::vector<uint8_t> drawn = dst.pixels;
  std::fill(dst.pixels.begin(), dst.pixels.end(), uint8_t(255));
  sdl();
  if (dst.pixels != drawn) state.SkipWithError("SDL and the frame draw differ");
  Compare(state, "x_sdl_rle", ours, sdl);
  const char* kind = state.range(0) == kDetailed ? "detailed" : state.range(0) == kFlat ? "flat" : "banded";
  state.SetLabel(std::string(kind) + (clipped ? " clipped" : ""));
  SDL_FreeSurface(packed);
}

}  // namespace

BENCHMARK(BM_CopySurface640);
BENCHMARK(BM_CopySurface640VsSdl);
BENCHMARK(BM_CopySurfaceKeyed640);
BENCHMARK(BM_Sprites64Plain);
BENCHMARK(BM_Sprites64Keyed);
BENCHMARK(BM_RleSprites64)->ArgsProduct({{kDetailed, kFlat, kBanded}, {0, 1}});
