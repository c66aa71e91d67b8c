// Builds ".FNT" font files from glyphs drawn as text, for tests, fuzz seeds and the demo data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One glyph: rows of equal length, '#' a set bit and any other character a clear one.
struct FontGlyphArt {
  uint8_t code;
  std::vector<std::string> rows;
};

struct FontDesc {
  uint8_t height = 0;
  int8_t verticalOffset = 0;
  uint8_t firstCode = 0;
  uint8_t lastCode = 0;  // the table covers firstCode..lastCode; codes without art get offset 0
  std::vector<FontGlyphArt> glyphs;
};

// The file: header, table, then the glyphs in the order given. A glyph whose rows are fewer
// than the height is padded with clear rows.
std::vector<uint8_t> BuildFontFile(const FontDesc& desc);

// A complete font for codes 32..126 of the given cell size: each glyph is drawn from the
// code's bits, so that every glyph differs (used where the shapes do not matter).
FontDesc PatternFont(uint8_t width, uint8_t height);

// A font of the printable codes 32..126, each glyph a box outline one column narrower than the
// cell (the space blank), so text of it is easy to see and to measure.
std::vector<uint8_t> BuildBoxFont(uint8_t width, uint8_t height);
