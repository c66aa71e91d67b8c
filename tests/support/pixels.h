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

// A picture inside a guard band: `guard` bytes on both sides of every row and `guard` rows
// above and below, all holding kGuardByte, which drawing into the surface must leave alone.
struct GuardedPicture {
  static constexpr uint8_t kGuardByte = 0xA5;
  GuardedPicture(int width, int height, int guard, uint8_t fill = 0);
  GuardedPicture(const GuardedPicture&) = delete;
  GuardedPicture& operator=(const GuardedPicture&) = delete;
  uint8_t& at(int x, int y) { return surface.pixels[ptrdiff_t(y) * surface.pitch + x]; }
  bool GuardsIntact() const;

  std::vector<uint8_t> block;
  Surface surface{};
  int guard;
};
