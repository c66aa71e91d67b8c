// Frames for the frame rasteriser: plain pixels and, when asked, a second plane of depth bytes,
// each block between guard bands that drawing must leave alone. Without a plane the frame
// serves as a texture too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/anm.h"

struct DepthFrame {
  static constexpr size_t kGuard = 256;
  static constexpr uint8_t kGuardByte = 0x5A;
  DepthFrame(int width, int height, bool withPlane, uint8_t fill = 0, uint8_t depth = 0);
  DepthFrame(const DepthFrame&) = delete;
  DepthFrame& operator=(const DepthFrame&) = delete;
  uint8_t& pixel(int x, int y) { return frame.pixels[size_t(y) * frame.width + x]; }
  uint8_t& depth(int x, int y) { return frame.plane[size_t(y) * frame.width + x]; }
  // Sets pixel (x, y) to fill(x, y) everywhere.
  template <class Fill>
  void Paint(Fill fill) {
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) pixel(x, y) = uint8_t(fill(x, y));
  }
  bool GuardsIntact() const;

  AnmFrame frame{};

 private:
  std::vector<uint8_t> pixelBlock_, planeBlock_;
};
