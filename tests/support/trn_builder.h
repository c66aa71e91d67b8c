// TRN map files built in code, in both versions, for the tests, the fuzz seeds, the benchmark
// and the map tool. The built file keeps the offset of each region so that a test can damage
// exactly one of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TrnDesc {
  uint32_t version = 0x2000;
  uint32_t width = 0;   // in plot cells
  uint32_t height = 0;
  std::vector<uint8_t> heights;    // width x height, row by row; empty: all 0
  std::vector<uint16_t> features;  // per cell, raw as stored (low byte for 0x1020); empty: none
  std::vector<uint8_t> metal;      // per cell, stored by version 0x1020 only; empty: all 0
  std::vector<std::string> featureNames;
  uint32_t tileCount = 1;
  std::vector<uint8_t> tiles;      // tileCount x 1,024 bytes; empty: tile n filled with n
  std::vector<uint16_t> tileMap;   // (width / 2) x (height / 2); empty: all 0
  uint8_t seaLevel = 0;
  uint32_t minWind = 0, maxWind = 0, gravity = 0;  // stored by version 0x1020 only
  bool minimap = false;
  uint16_t minimapWidth = 0, minimapHeight = 0;
  std::vector<uint8_t> minimapPixels;  // empty: pixel i is i
};

struct TrnFile {
  std::vector<uint8_t> bytes;
  size_t tileMapAt = 0, cellsAt = 0, namesAt = 0, tilesAt = 0, minimapAt = 0;
  uint32_t Word(int index) const;
  void SetWord(int index, uint32_t value);
};

// The "no feature" number of a version's cell data.
uint16_t Trn_NoFeature(uint32_t version);
TrnFile BuildTrnFile(const TrnDesc& desc);
// A map of the given size whose cell (x, z) has height heightAt(x, z).
template <class HeightAt>
TrnDesc MakeTrnDesc(uint32_t version, uint32_t width, uint32_t height, HeightAt heightAt) {
  TrnDesc d;
  d.version = version;
  d.width = width;
  d.height = height;
  for (uint32_t z = 0; z < height; ++z)
    for (uint32_t x = 0; x < width; ++x) d.heights.push_back(uint8_t(heightAt(int(x), int(z))));
  return d;
}
