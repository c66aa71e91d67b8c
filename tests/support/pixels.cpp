#include "tests/support/pixels.h"

#include <cstring>

TestPicture::TestPicture(int width, int height, uint8_t fill, int pitch) {
  if (pitch < width) pitch = width;
  pixels.assign(size_t(pitch) * height, fill);
  Gfx_InitSurface(&surface, width, height, uint32_t(pitch), pixels.data());
}

GuardedPicture::GuardedPicture(int width, int height, int guardBytes, uint8_t fill) : guard(guardBytes) {
  const int pitch = width + 2 * guard;
  block.assign(size_t(pitch) * (height + 2 * guard), kGuardByte);
  uint8_t* first = block.data() + size_t(guard) * pitch + guard;
  for (int y = 0; y < height; ++y) std::memset(first + size_t(y) * pitch, fill, size_t(width));
  Gfx_InitSurface(&surface, width, height, uint32_t(pitch), first);
}

bool GuardedPicture::GuardsIntact() const {
  const int pitch = int(surface.pitch);
  for (size_t i = 0; i < block.size(); ++i) {
    const int x = int(i % pitch) - guard, y = int(i / pitch) - guard;
    const bool inside = x >= 0 && y >= 0 && x < surface.width && y < surface.height;
    if (!inside && block[i] != kGuardByte) return false;
  }
  return true;
}
