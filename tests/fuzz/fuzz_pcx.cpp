// The PCX reader on hostile bytes: a file is refused or decoded; a decoded picture written
// again decodes to the same pixels and palette.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/images.h"
#include "tests/support/picture_builder.h"

// Decodes the input and, if a surface comes back, encodes it and decodes the result, so that size,
// pixels and palette can be compared. Both surfaces are freed here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PaletteEntry palette[256];
  Surface* s = Image_DecodePcx(data, size, "FUZZ PCX", palette);
  if (!s) return 0;
  uint8_t rgb[768];
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = palette[i].red;
    rgb[3 * i + 1] = palette[i].green;
    rgb[3 * i + 2] = palette[i].blue;
  }
  // The colours were copied to rgb first because the second decode writes into the same palette
  // array.
  std::vector<uint8_t> again = Pcx_Encode(s->pixels, s->width, s->height, s->pitch, rgb);
  Surface* t = Image_DecodePcx(again.data(), again.size(), "FUZZ PCX", palette);
  if (!t || t->width != s->width || t->height != s->height ||
      std::memcmp(t->pixels, s->pixels, size_t(s->width) * s->height) != 0 ||
      std::memcmp(again.data() + again.size() - 768, data + size - 768, 768) != 0)
    std::abort();
  Gfx_FreeSurface(t);
  Gfx_FreeSurface(s);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  PcxDesc d;
  d.xmax = 6, d.ymax = 3;
  d.body = {1, 0xC6, 2, 0xC3, 200, 0xC4, 9, 3, 4, 0xC0, 5, 0xFF, 7, 0xC7, 8};
  d.palette = RampPaletteRgb();
  seeds->push_back(BuildPcxBytes(d));
  std::vector<uint8_t> pixels(33 * 9);
  // Makes runs of five equal bytes, wrapping at 256: bytes 35 to 39 are 7 * 37 = 259, stored as 3.
  // As 33 is not a multiple of five, runs also cross row ends.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i / 5 * 37);
  std::vector<uint8_t> rgb = RampPaletteRgb();
  seeds->push_back(Pcx_Encode(pixels.data(), 33, 9, 33, rgb.data()));
  return seeds->size();
}
