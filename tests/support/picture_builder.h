// PCX files made by hand (valid and hostile) and a small reader of the 8-bit BMP files the
// program writes, for tests, fuzz seeds and the demo data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/palette.h"

struct PcxDesc {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  std::vector<uint8_t> body;  // the coded rows exactly as stored
  bool marker = true;         // the byte 12 before the palette
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);  // as stored; may be cut short
};

// Header (only the fields above, the rest zero), body, marker and palette.
std::vector<uint8_t> BuildPcxBytes(const PcxDesc& desc);
// Body bytes that store each of the rows' pixels raw or as a one-pixel run, no packing at all.
std::vector<uint8_t> PlainPcxBody(const std::vector<uint8_t>& pixels);
// A palette whose entry i is (i, 255 - i, i * 7), as 768 bytes and as entries.
std::vector<uint8_t> RampPaletteRgb();
std::vector<PaletteEntry> RgbToEntries(const std::vector<uint8_t>& rgb);

struct BmpImage {
  uint32_t pixelOffset = 0;
  int32_t width = 0;
  int32_t height = 0;  // as stored: positive means bottom row first
  std::vector<PaletteEntry> palette;
  std::vector<uint8_t> pixels;  // width x height, top row first
};
// False unless it is an uncompressed 8-bit BMP with a 40-byte info header and every row present.
bool ReadBmp(const std::string& bytes, BmpImage* out);
