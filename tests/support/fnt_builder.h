// Builds FNT bitmap font files: a height, a vertical offset, the first code and one glyph per
// code (a glyph of width 0 has no bits; a code without a glyph has offset 0).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FntGlyph {
  bool present = true;
  std::vector<std::string> rows;  // height rows of width characters, '#' a set bit
};

std::vector<uint8_t> BuildFntFile(uint8_t height, int8_t verticalOffset, uint8_t firstCode,
                                  const std::vector<FntGlyph>& glyphs);
// A font of the printable codes 32..126, each glyph a width x height box outline (space blank).
std::vector<uint8_t> BuildBoxFont(uint8_t width, uint8_t height);
