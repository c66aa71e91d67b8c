// Builds ANM animation files in memory for tests, fuzz seeds and the demo data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AnmFrameDesc {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  uint8_t transparent = 0;
  bool compress = false;  // store the pixels as run-length rows
  uint8_t translucent = 0;
  std::vector<uint8_t> pixels;          // width x height, top row first
  std::vector<uint8_t> rle;             // when not empty, written as the compressed rows as they are
  std::vector<AnmFrameDesc> subFrames;  // when not empty the frame has no pixels of its own
};

struct AnmSequenceDesc {
  std::string name;
  bool loop = false;
  std::vector<AnmFrameDesc> frames;
  std::vector<uint16_t> durations;  // one per frame
};

std::vector<uint8_t> BuildAnmFile(const std::vector<AnmSequenceDesc>& sequences);

// A frame of width x height whose pixel (x, y) is fill(x, y).
template <class Fill>
AnmFrameDesc MakeFrameDesc(uint16_t width, uint16_t height, uint8_t transparent, Fill fill) {
  AnmFrameDesc f;
  f.width = width;
  f.height = height;
  f.transparent = transparent;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.pixels.push_back(uint8_t(fill(x, y)));
  return f;
}
