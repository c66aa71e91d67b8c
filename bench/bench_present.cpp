// Display_Present of a 640 x 480 frame to a window (SDL's dummy video driver unless another is
// chosen: the software renderer) against SDL's own 8-bit to 32-bit surface blit of the same
// frame through the same palette, side by side (bench/side_by_side.h). The window's pixels
// are read back and compared with the blit's before timing.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/side_by_side.h"
#include "platform/display.h"
#include "platform/sdlwindow.h"
#include "platform/window.h"

namespace {

constexpr int kW = 640, kH = 480;

void BM_PresentVsSdlBlit(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (!Win_Create("bench", kW, kH, false) || !Display_Open(kW, kH, false))
    return state.SkipWithError("no window or display");
  std::mt19937 rng(7);
  DisplayColour palette[256];
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) {
    palette[i] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    colours[i] = {palette[i].red, palette[i].green, palette[i].blue, 255};
  }
  Display_SetPalette(palette, 0, 256);
  std::vector<uint8_t> frame(size_t(kW) * kH);
  for (auto& p : frame) p = uint8_t(rng());
  DisplayPixels front;
  if (!Display_Lock(DISPLAY_FRONT, &front)) return state.SkipWithError("no front buffer");
  for (int y = 0; y < kH; ++y) std::memcpy(front.pixels + y * front.pitch, &frame[size_t(y) * kW], kW);
  Display_Unlock(DISPLAY_FRONT);

  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kW, kH, 8, kW, SDL_PIXELFORMAT_INDEX8);
  SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  const auto present = [] { return Display_Present(); };
  const auto blit = [&] { return SDL_BlitSurface(src, nullptr, dst, nullptr); };

  std::vector<uint32_t> shown(size_t(kW) * kH);
  if (!present() || blit() != 0 ||
      SDL_RenderReadPixels(Display_SdlRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), kW * 4) != 0)
    return state.SkipWithError("a side did not draw");
  for (int y = 0; y < kH; ++y)
    if (std::memcmp(&shown[size_t(y) * kW], static_cast<uint8_t*>(dst->pixels) + y * dst->pitch, kW * 4) != 0)
      return state.SkipWithError("the window and the blit differ");
  bench::SideBySide(state, present, blit);
  SDL_FreeSurface(dst);
  SDL_FreeSurface(src);
  Win_Destroy();
}

}  // namespace

BENCHMARK(BM_PresentVsSdlBlit)->Unit(benchmark::kMicrosecond);
