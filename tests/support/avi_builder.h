// Builds small uncompressed AVI movies in memory for tests: 24-bit frames, a movie that is not
// palettised, and optionally a sound stream of PCM, a piece of it before each frame.
#pragma once
#include <cstdint>
#include <vector>

struct AviFrame {
  std::vector<uint32_t> pixels;  // width x height colours 0xRRGGBB, top row first
  std::vector<uint8_t> sound;    // the frame's piece of the sound stream, whole sample frames
};

struct AviSound {
  int rate = 0;  // 0: no sound stream
  int channels = 1;
  int bits = 16;  // 8 (unsigned) or 16 (signed little-endian)
};

std::vector<uint8_t> BuildAviFile(int width, int height, int millisecondsPerFrame, const std::vector<AviFrame>& frames,
                                  const AviSound& sound = {});
