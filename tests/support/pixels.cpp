/*
 * Backs surfaces with vectors that the pictures own, plain or surrounded by guard bytes. The
 * surface points into the vector, so the vector must not be resized while the surface is in use.
 */
#include "tests/support/pixels.h"

#include <algorithm>
#include <cstring>

TestPicture::TestPicture(int width, int height, uint8_t fill, int pitch) {
  if (pitch < width) pitch = width;
  pixels.assign(size_t(pitch) * height, fill);
  Gfx_InitSurface(&surface, width, height, uint32_t(pitch), pixels.data());
}

GuardedPicture::GuardedPicture(int width, int height, int guardBytes, uint8_t fill) : guard(guardBytes) {
  const int pitch = width + 2 * guard;
  block.assign(size_t(pitch) * (height + 2 * guard), kGuardByte);
  // With width 10 and guard 4 the pitch is 18, and the first pixel lies at 4 * 18 + 4 = 76.
  uint8_t* first = block.data() + size_t(guard) * pitch + guard;
  for (int y = 0; y < height; ++y) std::memset(first + size_t(y) * pitch, fill, size_t(width));
  Gfx_InitSurface(&surface, width, height, uint32_t(pitch), first);
}

bool GuardedPicture::GuardsIntact() const {
  const auto guarded = [](const uint8_t* from, size_t n) {
    return std::all_of(from, from + n, [](uint8_t b) { return b == kGuardByte; });
  };
  const size_t pitch = surface.pitch, band = size_t(guard) * pitch;
  const uint8_t* first = block.data() + band;
  // The full rows above and below are checked first, then the strips at both ends of each picture
  // row.
  if (!guarded(block.data(), band) || !guarded(block.data() + block.size() - band, band)) return false;
  for (int y = 0; y < surface.height; ++y) {
    const uint8_t* row = first + size_t(y) * pitch;
    if (!guarded(row, size_t(guard)) || !guarded(row + guard + surface.width, size_t(guard))) return false;
  }
  return true;
}
