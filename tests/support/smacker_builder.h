// Builds small Smacker movies in memory for tests and the demo data: every 4 x 4 block of a frame
// is one colour (a fill block), taken from the block's top-left pixel, and a frame may bring a
// new palette. Palette channels are Smacker's 6-bit values (0..63), which a player shows as
// value x 4 + value / 16 (0 as 0, 16 as 65, 63 as 255). A movie may carry one sound track of
// uncompressed samples, a piece of it with each frame.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie.h"

struct SmackerFrame {
  std::vector<uint8_t> pixels;  // width x height colour indices, top row first
  bool newPalette = false;
  std::array<uint8_t, 768> palette{};  // red, green, blue of each entry, 6-bit
  // The frame's piece of the sound track, none when empty: samples of the track's format,
  // padded with silence to a multiple of 4 bytes (a player needs at least 4).
  std::vector<uint8_t> sound;
};

struct SmackerSound {
  uint32_t rate = 0;  // frames per second, below 1 << 24; 0: no sound track
  bool sixteenBit = false;  // 16-bit signed little-endian, else 8-bit unsigned
  bool stereo = false;      // left and right interleaved
};

struct SmackerMovie {
  int width = 0;   // a multiple of 4
  int height = 0;  // a multiple of 4
  int32_t millisecondsPerFrame = 1;
  SmackerSound sound;
  std::vector<SmackerFrame> frames;
};

std::vector<uint8_t> BuildSmackerFile(const SmackerMovie& movie);
// A frame of one colour, with a new palette when given.
SmackerFrame SmackerSolidFrame(int width, int height, uint8_t colour, const std::array<uint8_t, 768>* palette = nullptr);

// A movie library source over bytes in memory, read from the start.
struct MovieBytes {
  std::vector<uint8_t> data;
  size_t at = 0;
  MovieSource Source();
};
