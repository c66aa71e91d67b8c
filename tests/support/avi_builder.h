// Builds small uncompressed AVI movies in memory for tests: 24-bit frames, a movie that is not
// palettised.
#pragma once
#include <cstdint>
#include <vector>

struct AviFrame {
  std::vector<uint32_t> pixels;  // width x height colours 0xRRGGBB, top row first
};

std::vector<uint8_t> BuildAviFile(int width, int height, int millisecondsPerFrame, const std::vector<AviFrame>& frames);
