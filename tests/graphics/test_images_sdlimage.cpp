// Our PCX files as another decoder sees them: SDL_image must find the same pixels and palette.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/images.h"
#include "tests/support/picture_builder.h"

namespace {

// Rows are packed without padding: pixel (x, y) is at y * width + x, which lets the width serve as
// the pitch.
struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
};

// runChance is the percent chance that a pixel draws a new value, so higher means shorter runs:
// 100 gives noise, 5 gives runs of about 20 pixels, and 0 leaves the whole picture at 0.
Picture Make(int width, int height, int runChance, uint32_t seed) {
  Picture p{width, height, std::vector<uint8_t>(size_t(width) * height)};
  std::mt19937 rng(seed);
  uint8_t v = 0;
  for (auto& px : p.pixels) {
    if (int(rng() % 100) < runChance) v = uint8_t(rng());
    px = v;
  }
  return p;
}

TEST(PcxInSdlImage, DecodesToTheSamePixelsAndPalette) {
  const std::vector<uint8_t> rgb = RampPaletteRgb();
  // The 64 by 5 picture is all zeros, so each row needs a run of 63 and one more pixel.
  const Picture pictures[] = {Make(1, 1, 100, 1), Make(37, 23, 40, 2), Make(64, 5, 0, 3), Make(640, 480, 100, 4),
                              Make(200, 130, 5, 5)};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height);
    const std::vector<uint8_t> file = Pcx_Encode(p.pixels.data(), p.width, p.height, uint32_t(p.width), rgb.data());
    ASSERT_FALSE(file.empty());
    SDL_Surface* s = IMG_LoadPCX_RW(SDL_RWFromConstMem(file.data(), int(file.size())));
    ASSERT_NE(s, nullptr) << IMG_GetError();
    ASSERT_EQ(s->w, p.width);
    ASSERT_EQ(s->h, p.height);
    ASSERT_EQ(s->format->BitsPerPixel, 8);
    ASSERT_NE(s->format->palette, nullptr);
    ASSERT_GE(s->format->palette->ncolors, 256);
    for (int i = 0; i < 256; ++i) {
      const SDL_Color c = s->format->palette->colors[i];
      ASSERT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]})) << i;
    }
    for (int y = 0; y < p.height; ++y) {
      // SDL may pad its rows, so they are stepped by its pitch and not by the width.
      const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < p.width; ++x) ASSERT_EQ(row[x], p.pixels[size_t(y) * p.width + x]) << x << "," << y;
    }
    SDL_FreeSurface(s);
  }
}

}  // namespace
