#include "tests/support/pixels.h"

TestPicture::TestPicture(int width, int height, uint8_t fill, int pitch) {
  if (pitch < width) pitch = width;
  pixels.assign(size_t(pitch) * height, fill);
  Gfx_InitSurface(&surface, width, height, uint32_t(pitch), pixels.data());
}
