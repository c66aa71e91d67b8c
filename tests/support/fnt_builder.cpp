/*
 * Packs glyph art into a four-byte header, a table of two-byte offsets and the glyphs, each a
 * width byte followed by its bits. Table entries are filled in as the glyphs are appended.
 */
#include "tests/support/fnt_builder.h"

std::vector<uint8_t> BuildFntFile(uint8_t height, int8_t verticalOffset, uint8_t firstCode,
                                  const std::vector<FntGlyph>& glyphs) {
  std::vector<uint8_t> out = {height, 0, uint8_t(verticalOffset), firstCode};
  // The new bytes are zero, which leaves offset 0 for a glyph that is skipped below.
  out.resize(4 + 2 * glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const FntGlyph& g = glyphs[i];
    if (!g.present) continue;
    const size_t at = out.size();
    out[4 + 2 * i] = uint8_t(at);
    out[5 + 2 * i] = uint8_t(at >> 8);
    const size_t width = g.rows.empty() ? 0 : g.rows[0].size();
    out.push_back(uint8_t(width));
    // Rows follow each other without padding: a 5 x 7 glyph has 35 bits in 5 bytes, and row 1,
    // column 3 is bit 8, the top bit of the second byte.
    std::vector<uint8_t> bits((width * height + 7) / 8, 0);
    size_t bit = 0;
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x, ++bit)
        if (y < g.rows.size() && x < g.rows[y].size() && g.rows[y][x] == '#') bits[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    out.insert(out.end(), bits.begin(), bits.end());
  }
  return out;
}

std::vector<uint8_t> BuildBoxFont(uint8_t width, uint8_t height) {
  std::vector<FntGlyph> glyphs;
  for (int code = 32; code <= 126; ++code) {
    FntGlyph g;
    for (int y = 0; y < height; ++y) {
      std::string row(width, '.');
      // The last column stays clear as a gap between letters.
      for (int x = 0; x + 1 < width; ++x)
        if (code != 32 && (y == 0 || y == height - 1 || x == 0 || x == width - 2)) row[x] = '#';
      g.rows.push_back(row);
    }
    glyphs.push_back(g);
  }
  return BuildFntFile(height, 0, 32, glyphs);
}
