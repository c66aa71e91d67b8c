// Small 8-bit pictures for the graphics tests: a pixel buffer described by a Surface.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

struct TestPicture {
  std::vector<uint8_t> pixels;
  Surface surface{};
  TestPicture(int width, int height, uint8_t fill = 0, int pitch = 0);
  TestPicture(const TestPicture&) = delete;
  TestPicture& operator=(const TestPicture&) = delete;
  uint8_t& at(int x, int y) { return pixels[size_t(y) * surface.pitch + x]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * surface.pitch + x]; }
};
