/*
 * Lays out a TRN map in one growing byte vector: a 64-byte header, then tile map, cells, feature
 * names, tiles and an optional minimap. Each region's offset is kept in the TrnFile as it is
 * appended, and the header is filled last from those offsets. The version decides the cell record
 * and the header's later words.
 */
#include "tests/support/trn_builder.h"

#include <algorithm>
#include <cstring>

namespace {
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}
// Returns an offset, not a pointer, because a later resize may move the bytes. The new bytes are
// zero, so fields left unwritten read as 0.
size_t Grow(std::vector<uint8_t>* out, size_t n) {
  const size_t at = out->size();
  out->resize(at + n);
  return at;
}
// Lists may be empty or too short: each missing element takes the default.
template <class T>
T At(const std::vector<T>& v, size_t i, T def) {
  return i < v.size() ? v[i] : def;
}
}  // namespace

uint32_t TrnFile::Word(int index) const {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[4 * index + i]) << (8 * i);
  return v;
}

void TrnFile::SetWord(int index, uint32_t value) { Put32(&bytes, 4 * size_t(index), value); }

uint16_t Trn_NoFeature(uint32_t version) { return version == 0x1020 ? 0xFF : 0xFFFF; }

TrnFile BuildTrnFile(const TrnDesc& d) {
  TrnFile f;
  const bool old = d.version == 0x1020;
  std::vector<uint8_t>& b = f.bytes;
  b.resize(64);
  // Two by two cells share one tile map entry, and odd sizes round down: 5 x 4 cells give 2 x 2
  // entries.
  const size_t cells = size_t(d.width) * d.height, tiles = size_t(d.width / 2) * (d.height / 2);

  f.tileMapAt = Grow(&b, 2 * tiles);
  for (size_t i = 0; i < tiles; ++i) Put16(&b, f.tileMapAt + 2 * i, At<uint16_t>(d.tileMap, i, 0));

  const size_t record = old ? 8 : 4;
  f.cellsAt = Grow(&b, record * cells);
  for (size_t i = 0; i < cells; ++i) {
    const size_t at = f.cellsAt + record * i;
    b[at] = At<uint8_t>(d.heights, i, 0);
    // The default depends on the version because version 0x1020 keeps just the low byte, at offset
    // 2 of 8, while the other layout keeps both bytes at offsets 1 and 2 of 4.
    const uint16_t feature = At<uint16_t>(d.features, i, Trn_NoFeature(d.version));
    if (old) {
      b[at + 2] = uint8_t(feature);
      b[at + 6] = At<uint8_t>(d.metal, i, 0);
    } else {
      Put16(&b, at + 1, feature);
    }
  }

  f.namesAt = Grow(&b, 132 * d.featureNames.size());
  // The name starts at byte 4 of its 132-byte record; the cap of 127 leaves the last byte zero as
  // a terminator.
  for (size_t i = 0; i < d.featureNames.size(); ++i)
    std::memcpy(&b[f.namesAt + 132 * i + 4], d.featureNames[i].data(), std::min<size_t>(d.featureNames[i].size(), 127));

  f.tilesAt = Grow(&b, 1024 * size_t(d.tileCount));
  // Bytes 1024 to 2047 default to 1, and the tile number wraps after 255.
  for (size_t i = 0; i < 1024 * size_t(d.tileCount); ++i) b[f.tilesAt + i] = At<uint8_t>(d.tiles, i, uint8_t(i / 1024));

  if (d.minimap) {
    const size_t n = size_t(d.minimapWidth) * d.minimapHeight;
    f.minimapAt = Grow(&b, 8 + n);
    Put32(&b, f.minimapAt, d.minimapWidth);
    Put32(&b, f.minimapAt + 4, d.minimapHeight);
    for (size_t i = 0; i < n; ++i) b[f.minimapAt + 8 + i] = At<uint8_t>(d.minimapPixels, i, uint8_t(i));
  }

  const uint32_t words[16] = {d.version, d.width, d.height, uint32_t(f.tileMapAt), uint32_t(f.cellsAt),
                              uint32_t(f.tilesAt), d.tileCount, uint32_t(d.featureNames.size()),
                              uint32_t(f.namesAt), d.seaLevel};
  // The first ten words are common to both versions; the words from 10 on differ, and those not
  // set stay 0.
  for (int i = 0; i < 10; ++i) f.SetWord(i, words[i]);
  if (old) {
    f.SetWord(10, d.minWind);
    f.SetWord(11, d.maxWind);
    f.SetWord(13, d.gravity);
    f.SetWord(14, uint32_t(f.minimapAt));
    f.SetWord(15, d.minimap ? 1 : 0);
  } else {
    f.SetWord(10, uint32_t(f.minimapAt));
    f.SetWord(11, d.minimap ? 1 : 0);
  }
  return f;
}
