#include "tests/support/smacker_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// Bits as the format reads them: the lowest bit of each byte first, values lowest bit first.
class BitWriter {
 public:
  void Bit(int bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= uint8_t(1u << (count_ % 8));
    ++count_;
  }
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit(int(value >> i & 1));
  }
  void Path(const std::string& path) {
    for (char c : path) Bit(c == '1');
  }
  std::vector<uint8_t> Bytes(size_t multiple) const {
    std::vector<uint8_t> out = bytes_;
    while (out.empty() || out.size() % multiple) out.push_back(0);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A balanced tree over the sorted values: each value's path (0 the first half, 1 the second).
void Paths(const std::vector<uint32_t>& values, size_t lo, size_t hi, const std::string& prefix,
           std::map<uint32_t, std::string>* paths) {
  if (hi - lo == 1) {
    (*paths)[values[lo]] = prefix;
    return;
  }
  const size_t mid = lo + (hi - lo) / 2;
  Paths(values, lo, mid, prefix + "0", paths);
  Paths(values, mid, hi, prefix + "1", paths);
}

// The shape of the tree: 1 a node (its two halves follow), 0 a leaf and what leaf() writes.
template <class Leaf>
void WriteTree(BitWriter* w, const std::vector<uint32_t>& values, size_t lo, size_t hi, Leaf leaf) {
  if (hi - lo == 1) {
    w->Bit(0);
    leaf(values[lo]);
    return;
  }
  const size_t mid = lo + (hi - lo) / 2;
  w->Bit(1);
  WriteTree(w, values, lo, mid, leaf);
  WriteTree(w, values, mid, hi, leaf);
}

// The block types used: a fill block of one colour, run 1.
uint32_t FillType(uint8_t colour) { return 3u | uint32_t(colour) << 8; }

uint8_t BlockColour(const SmackerMovie& m, const SmackerFrame& f, int block) {
  const int perRow = m.width / 4;
  const size_t at = size_t(block / perRow) * 4 * size_t(m.width) + size_t(block % perRow) * 4;
  return at < f.pixels.size() ? f.pixels[at] : 0;
}

}  // namespace

std::vector<uint8_t> BuildSmackerFile(const SmackerMovie& m) {
  const int blocks = (m.width / 4) * (m.height / 4);
  std::vector<uint32_t> types, colours;
  for (const SmackerFrame& f : m.frames)
    for (int b = 0; b < blocks; ++b) {
      colours.push_back(BlockColour(m, f, b));
      types.push_back(FillType(BlockColour(m, f, b)));
    }
  if (types.empty()) types.push_back(FillType(0)), colours.push_back(0);
  for (std::vector<uint32_t>* v : {&types, &colours}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  std::map<uint32_t, std::string> colourPaths, typePaths;
  Paths(colours, 0, colours.size(), "", &colourPaths);
  Paths(types, 0, types.size(), "", &typePaths);

  // The trees: no mono-map, colour or full-block tree; the type tree from its low-byte tree
  // (one value, 3), its high-byte tree (the colours), three unused escape values and the tree
  // of the type values.
  BitWriter trees;
  trees.Bits(0, 3);
  trees.Bit(1);
  trees.Bit(1);
  WriteTree(&trees, {3}, 0, 1, [&](uint32_t v) { trees.Bits(v, 8); });
  trees.Bit(0);
  trees.Bit(1);
  WriteTree(&trees, colours, 0, colours.size(), [&](uint32_t v) { trees.Bits(v, 8); });
  trees.Bit(0);
  for (uint32_t escape : {0u, 1u, 2u}) trees.Bits(escape, 16);
  WriteTree(&trees, types, 0, types.size(), [&](uint32_t v) { trees.Path(colourPaths[v >> 8]); });
  trees.Bit(0);
  const std::vector<uint8_t> treeBytes = trees.Bytes(4);

  std::vector<std::vector<uint8_t>> frames;
  uint32_t largestSound = 0;
  for (const SmackerFrame& f : m.frames) {
    std::vector<uint8_t> data;
    if (f.newPalette) {
      data.push_back(uint8_t((1 + 768 + 3) / 4));  // the chunk's length in 4-byte units
      for (uint8_t channel : f.palette) data.push_back(uint8_t(channel & 0x3F));
      while (data.size() % 4) data.push_back(0);
    }
    if (!f.sound.empty() && m.sound.rate) {
      std::vector<uint8_t> piece = f.sound;
      while (piece.size() % 4) piece.push_back(m.sound.sixteenBit ? 0 : 0x80);
      Put32(&data, uint32_t(4 + piece.size()));  // the chunk's length with its own four bytes
      data.insert(data.end(), piece.begin(), piece.end());
      largestSound = std::max(largestSound, uint32_t(4 + piece.size()));
    }
    BitWriter video;
    for (int b = 0; b < blocks; ++b) video.Path(typePaths[FillType(BlockColour(m, f, b))]);
    video.Bits(0, 32);  // room past the last block's bits
    const std::vector<uint8_t> bytes = video.Bytes(4);
    data.insert(data.end(), bytes.begin(), bytes.end());
    frames.push_back(std::move(data));
  }

  std::vector<uint8_t> out = {'S', 'M', 'K', '2'};
  Put32(&out, uint32_t(m.width));
  Put32(&out, uint32_t(m.height));
  Put32(&out, uint32_t(m.frames.size()));
  Put32(&out, uint32_t(m.millisecondsPerFrame));
  Put32(&out, 0);                              // flags
  Put32(&out, largestSound);                   // audio sizes: the largest piece of each track
  for (int i = 1; i < 7; ++i) Put32(&out, 0);
  Put32(&out, uint32_t(treeBytes.size()));
  Put32(&out, 0);                                    // mono-map tree size
  Put32(&out, 0);                                    // colour tree size
  Put32(&out, 0);                                    // full-block tree size
  Put32(&out, uint32_t(4 * (2 * types.size() + 4)));  // type tree size: room for its nodes
  // Audio rates, each with its flags in the top byte: data present, 16 bits, stereo.
  const uint32_t soundFlags = 0x40u | (m.sound.sixteenBit ? 0x20u : 0) | (m.sound.stereo ? 0x10u : 0);
  Put32(&out, m.sound.rate ? (m.sound.rate & 0xFFFFFF) | soundFlags << 24 : 0);
  for (int i = 1; i < 7; ++i) Put32(&out, 0);
  Put32(&out, 0);
  for (size_t i = 0; i < frames.size(); ++i) Put32(&out, uint32_t(frames[i].size()) | (i == 0 ? 1u : 0u));
  // Frame types: bit 0 a new palette, bit 1 a piece of the first sound track.
  for (const SmackerFrame& f : m.frames)
    out.push_back(uint8_t((f.newPalette ? 1 : 0) | (!f.sound.empty() && m.sound.rate ? 2 : 0)));
  out.insert(out.end(), treeBytes.begin(), treeBytes.end());
  for (const std::vector<uint8_t>& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

SmackerFrame SmackerSolidFrame(int width, int height, uint8_t colour, const std::array<uint8_t, 768>* palette) {
  SmackerFrame f;
  f.pixels.assign(size_t(width) * size_t(height), colour);
  if (palette) {
    f.newPalette = true;
    f.palette = *palette;
  }
  return f;
}

MovieSource MovieBytes::Source() {
  auto read = [](void* user, uint8_t* buffer, int64_t count) -> int64_t {
    MovieBytes* b = static_cast<MovieBytes*>(user);
    const size_t n = std::min(size_t(count), b->data.size() - b->at);
    std::memcpy(buffer, b->data.data() + b->at, n);
    b->at += n;
    return int64_t(n);
  };
  auto seek = [](void* user, int64_t position) {
    MovieBytes* b = static_cast<MovieBytes*>(user);
    if (position < 0 || size_t(position) > b->data.size()) return 0;
    b->at = size_t(position);
    return 1;
  };
  return {this, read, seek, int64_t(data.size())};
}
