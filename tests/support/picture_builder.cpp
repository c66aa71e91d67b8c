/*
 * Writes PCX files field by field and reads 8-bit BMP files back into pixels with the top row
 * first. The writer stores whatever the description holds without checking it, so broken files can
 * be made as easily as good ones. Both formats are little-endian, which the small helpers take
 * care of.
 */
#include "tests/support/picture_builder.h"

namespace {

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}

uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down. The cast to uint8_t matters because a plain char of 0x80 or
  // more could be negative and would spoil the upper bits.
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
  return v;
}
uint32_t Get16(const std::string& b, size_t at) { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }

}  // namespace

std::vector<uint8_t> BuildPcxBytes(const PcxDesc& desc) {
  std::vector<uint8_t> out(128, 0);
  out[0] = desc.manufacturer;
  out[1] = desc.version;
  Put16(&out, 4, desc.xmin);
  Put16(&out, 6, desc.ymin);
  Put16(&out, 8, desc.xmax);
  Put16(&out, 10, desc.ymax);
  out.insert(out.end(), desc.body.begin(), desc.body.end());
  if (desc.marker) out.push_back(12);
  out.insert(out.end(), desc.palette.begin(), desc.palette.end());
  return out;
}

std::vector<uint8_t> PlainPcxBody(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> body;
  for (uint8_t p : pixels) {
    // A byte with both top bits set reads as a run count, so such a pixel needs a count of one
    // before it: 200 is stored as C1 C8, while 100 is stored as it is.
    if (p >= 192) body.push_back(0xC1);
    body.push_back(p);
  }
  return body;
}

std::vector<uint8_t> RampPaletteRgb() {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 256; ++i) {
    rgb.push_back(uint8_t(i));
    rgb.push_back(uint8_t(255 - i));
    // Wraps at 256: entry 40 gets 280 - 256 = 24.
    rgb.push_back(uint8_t(i * 7));
  }
  return rgb;
}

std::vector<PaletteEntry> RgbToEntries(const std::vector<uint8_t>& rgb) {
  std::vector<PaletteEntry> out;
  // An incomplete triple at the end is dropped.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.push_back(PaletteEntry{rgb[i], rgb[i + 1], rgb[i + 2], 0});
  return out;
}

bool ReadBmp(const std::string& b, BmpImage* out) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Get32(b, 14) != 40) return false;
  if (Get16(b, 28) != 8 || Get32(b, 30) != 0) return false;
  out->pixelOffset = Get32(b, 10);
  out->width = int32_t(Get32(b, 18));
  out->height = int32_t(Get32(b, 22));
  if (out->width <= 0 || out->height <= 0 || out->pixelOffset < 54 + 1024) return false;
  out->palette.clear();
  for (int i = 0; i < 256; ++i) {
    size_t at = 54 + 4 * size_t(i);
    out->palette.push_back(PaletteEntry{uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at]), uint8_t(b[at + 3])});
  }
  // BMP rows are padded to a multiple of four bytes: width 5 takes 8.
  const size_t row = (size_t(out->width) + 3) & ~size_t(3);
  if (b.size() < out->pixelOffset + row * size_t(out->height)) return false;
  out->pixels.assign(size_t(out->width) * size_t(out->height), 0);
  for (int32_t y = 0; y < out->height; ++y) {
    // Stored rows run from the bottom up: with height 3, output row 0 comes from stored row 2.
    const size_t from = out->pixelOffset + row * size_t(out->height - 1 - y);
    for (int32_t x = 0; x < out->width; ++x) out->pixels[size_t(y) * out->width + x] = uint8_t(b[from + x]);
  }
  return true;
}
