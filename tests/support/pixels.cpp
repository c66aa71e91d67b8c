#include "tests/support/pixels.h"

TestPicture::TestPicture(int width, int height, uint8_t fill, int pitch) {
  if (pitch < width) pitch = width;
  pixels.assign(size_t(pitch) * height, fill);
  Gfx_InitSurface(&surface, width, height, uint32_t(pitch), pixels.data());
}

std::vector<uint8_t> TestPicture::Rows() const {
  std::vector<uint8_t> out;
  for (int y = 0; y < surface.height; ++y)
    for (int x = 0; x < surface.width; ++x) out.push_back(at(x, y));
  return out;
}
