/*
 * Serialises a FontDesc whose glyphs may come in any order, since each one's code picks its table
 * entry. CellFont draws such a description from a per-pixel rule, which PatternFont returns as it
 * is and BuildBoxFont turns into file bytes.
 */
#include "tests/support/font_builder.h"

namespace {

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}

}  // namespace

std::vector<uint8_t> BuildFontFile(const FontDesc& desc) {
  // A reversed range gives an empty table. Codes 32..126 make 95 entries, so glyph data starts at
  // byte 194.
  const size_t codes = desc.lastCode >= desc.firstCode ? size_t(desc.lastCode - desc.firstCode + 1) : 0;
  std::vector<uint8_t> out(4 + 2 * codes, 0);
  out[0] = desc.height;
  out[2] = uint8_t(desc.verticalOffset);
  out[3] = desc.firstCode;
  for (const FontGlyphArt& g : desc.glyphs) {
    // The offset is taken before the width byte is appended, so it points at that byte. A glyph
    // outside the range is still stored but gets no entry; for a repeated code the last glyph
    // wins.
    if (g.code >= desc.firstCode && size_t(g.code - desc.firstCode) < codes)
      Put16(&out, 4 + 2 * size_t(g.code - desc.firstCode), uint32_t(out.size()));
    const size_t width = g.rows.empty() ? 0 : g.rows[0].size();
    out.push_back(uint8_t(width));
    const size_t bits = width * desc.height;
    const size_t at = out.size();
    out.resize(at + (bits + 7) / 8, 0);
    for (size_t r = 0; r < g.rows.size() && r < desc.height; ++r)
      for (size_t c = 0; c < width && c < g.rows[r].size(); ++c)
        if (g.rows[r][c] == '#') {
          // With width 6, row 2, column 3 is bit 15, the lowest bit of the second byte.
          size_t bit = r * width + c;
          out[at + bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
  }
  return out;
}

namespace {

// A font of the printable codes 32..126 in cells of width x height, a pixel set where set says.
template <class Set>
FontDesc CellFont(uint8_t width, uint8_t height, Set set) {
  FontDesc desc;
  desc.height = height;
  desc.firstCode = 32;
  desc.lastCode = 126;
  for (int code = 32; code <= 126; ++code) {
    FontGlyphArt g{uint8_t(code), {}};
    for (int y = 0; y < height; ++y) {
      std::string row(width, '.');
      for (int x = 0; x < width; ++x)
        if (set(code, y, x)) row[x] = '#';
      g.rows.push_back(row);
    }
    desc.glyphs.push_back(g);
  }
  return desc;
}

}  // namespace

FontDesc PatternFont(uint8_t width, uint8_t height) {
  // Diagonals repeat the seven low bits of the code: 65 has bits 0 and 6 set, so row 0 sets
  // columns 0, 6, 7 and 13 as far as the width reaches.
  return CellFont(width, height, [](int code, int y, int x) { return (code >> ((y + x) % 7)) & 1; });
}

std::vector<uint8_t> BuildBoxFont(uint8_t width, uint8_t height) {
  return BuildFontFile(CellFont(width, height, [&](int code, int y, int x) {
    return code != 32 && x + 1 < width && (y == 0 || y == height - 1 || x == 0 || x == width - 2);
  }));
}
