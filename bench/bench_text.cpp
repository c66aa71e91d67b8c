// Text in an 8 x 12 font, 80 characters a line, against SDL's colour-keyed blit of the same
// glyphs as 8-bit surfaces placed at the same pens. "x_sdl" is SDL's time over ours; the
// items are glyphs.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "graphics/text.h"
#include "tests/support/font_builder.h"

namespace {

// Draws the same 36 lines of text twice, once through Gfx_DrawText and once as one SDL blit per
// glyph, into two buffers of equal size and fill. Both sides take their glyphs from one FontDesc,
// and they are timed only after one pass of each has left identical buffers.
constexpr int kGlyphW = 8, kGlyphH = 12, kLine = 80, kLines = 36;
// One spare pixel on each axis: 641 x 469, and the last line starts at 35 * 13 = 455 and ends at
// row 466.
constexpr int kW = kLine * kGlyphW + 1, kH = kLines * (kGlyphH + 1) + 1;
constexpr uint8_t kInk = 15, kKey = 254;

// Both surfaces wrap the one pixel vector, so it must not be resized while they live. SDL does not
// free pixels it was handed, so the destructor releases only the surface.
struct Target {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kW) * kH, 3);
  Surface surface{};
  SDL_Surface* sdl;
  Target() {
    Gfx_InitSurface(&surface, kW, kH, kW, pixels.data());
    sdl = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kW, kH, 8, kW, SDL_PIXELFORMAT_INDEX8);
  }
  ~Target() { SDL_FreeSurface(sdl); }
};

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    std::string line;
    for (int c = 0; c < kLine; ++c) line += char(32 + (i * 7 + c * 13) % 95);
    lines.push_back(line);
  }
  return lines;
}

void BM_Text80(benchmark::State& state) {
  const FontDesc desc = PatternFont(kGlyphW, kGlyphH);
  const std::vector<uint8_t> bytes = BuildFontFile(desc);
  Font* font = Gfx_ReadFont(bytes.data(), bytes.size());
  Gfx_SetFont(font);
  Gfx_SetTextTransparentColour(kKey);
  Gfx_SetTextColours(kInk, kKey);
  // The glyphs as colour-keyed 8-bit surfaces: ink where a bit is set, the key elsewhere.
  std::vector<SDL_Surface*> glyphs(128, nullptr);
  for (const FontGlyphArt& g : desc.glyphs) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kGlyphW, kGlyphH, 8, SDL_PIXELFORMAT_INDEX8);
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x)
        static_cast<uint8_t*>(s->pixels)[y * s->pitch + x] = g.rows[y][x] == '#' ? kInk : kKey;
    SDL_SetColorKey(s, SDL_TRUE, kKey);
    glyphs[g.code] = s;
  }
  const std::vector<std::string> lines = Lines();
  Target ours, theirs;
  auto mine = [&] {
    for (int i = 0; i < kLines; ++i) Gfx_DrawText(&ours.surface, lines[i].c_str(), 0, i * (kGlyphH + 1), -1);
  };
  auto peer = [&] {
    for (int i = 0; i < kLines; ++i)
      for (int c = 0; c < kLine; ++c) {
        // Built afresh for each glyph because SDL writes the clipped rectangle back into it.
        SDL_Rect to{c * kGlyphW, i * (kGlyphH + 1), kGlyphW, kGlyphH};
        SDL_BlitSurface(glyphs[uint8_t(lines[i][c])], nullptr, theirs.sdl, &to);
      }
  };
  mine();
  peer();
  if (ours.pixels != theirs.pixels) {
    state.SkipWithError("the two ways draw different pixels");
  } else {
    bench::SideBySide(state, mine, peer);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kLine);
  }
  // Codes without a glyph are still null, which SDL_FreeSurface accepts.
  for (SDL_Surface* s : glyphs) SDL_FreeSurface(s);
  Gfx_FreeFont(font);
}

}  // namespace

BENCHMARK(BM_Text80)->Unit(benchmark::kMicrosecond);
