// The font reader on hostile bytes: a file is refused or read, and a read font measures and
// draws any text, at the surface's edges too, without writing outside the surface.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/text.h"
#include "tests/support/font_builder.h"

namespace {

constexpr int kW = 40, kH = 30, kGuard = 160;
constexpr uint8_t kGuardByte = 0xA5;

void DrawEverywhere(const std::string& text) {
  static std::vector<uint8_t> buffer(size_t(kW) * (kH + 2 * kGuard));
  std::fill(buffer.begin(), buffer.end(), kGuardByte);
  Surface s;
  Gfx_InitSurface(&s, kW, kH, kW, buffer.data() + size_t(kGuard) * kW);
  for (int y : {-200, -1, 0, 3, kH - 5, kH - 1, kH, 200})
    for (int x : {-3, 0, 5, kW - 2}) {
      Gfx_DrawText(&s, text.c_str(), x, y, -1);
      Gfx_DrawText(&s, text.c_str(), x, y, 7);
    }
  Gfx_DrawCentredTextShadowed(&s, text.c_str(), 1, 2, 4);
  for (size_t i = 0; i < size_t(kGuard) * kW; ++i)
    if (buffer[i] != kGuardByte || buffer[buffer.size() - 1 - i] != kGuardByte) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Font* font = Gfx_ReadFont(data, size);
  if (!font) return 0;
  Gfx_SetFont(font);
  Gfx_SetTextColours(7, 9);
  Gfx_SetTextTransparentColour(254);
  // Every code once, then text taken from the input's own bytes.
  std::string all;
  for (int c = 1; c < 256; ++c) all += char(c);
  std::string own(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
  if (Gfx_TextWidth(font, all.c_str()) < 0) std::abort();
  DrawEverywhere(all);
  DrawEverywhere(own);
  Gfx_FreeFont(font);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(BuildFontFile(PatternFont(5, 7)));
  FontDesc d;
  d.height = 3;
  d.verticalOffset = -2;
  d.firstCode = 'A';
  d.lastCode = 'C';
  d.glyphs = {{'A', {"#.#", ".#.", "###"}}, {'C', {"##", "#.", "##"}}};
  seeds->push_back(BuildFontFile(d));
  d.verticalOffset = 9;
  seeds->push_back(BuildFontFile(d));
  return seeds->size();
}
