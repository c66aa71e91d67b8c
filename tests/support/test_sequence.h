// A small ANM sequence built in memory: frames of one pixel colour each.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/anm.h"

// Frames of one pixel colour each, w x h with the origin at their centre, each lasting one tick.
struct TestSequence {
  TestSequence(const std::vector<uint8_t>& colours, int w = 1, int h = 1) {
    pixels.resize(colours.size());
    frames.resize(colours.size());
    entries.resize(colours.size());
    for (size_t k = 0; k < colours.size(); ++k) {
      pixels[k].assign(size_t(w * h), colours[k]);
      frames[k] = AnmFrame{uint16_t(w), uint16_t(h), int16_t(w / 2), int16_t(h / 2), 1, 0, 0, 0, pixels[k].data(),
                           nullptr, nullptr};
      entries[k] = {&frames[k], 1};
    }
    sequence = AnmSequence{uint16_t(colours.size()), 0, "test", entries.data()};
  }
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<AnmFrame> frames;
  std::vector<AnmSequenceEntry> entries;
  AnmSequence sequence{};
};
