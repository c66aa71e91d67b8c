/*
 * Checks the Gfx text routines: parsing a font from bytes or a file, measuring strings, and
 * drawing them pixel by pixel inside a clip rectangle. Fonts are mostly described as '#' art,
 * which BuildFontFile turns into file bytes and Gfx_ReadFont parses, so expected pixels follow
 * from the same art. The current font, the text colours and the draw target are global state that
 * the drawing calls share. The Text fixture sets font and colours before each of its tests; the
 * FontRead and FontLoad tests run without it and set up what they need themselves.
 */
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/font_builder.h"
#include "tests/support/pixels.h"
#include "tests/support/tempdir.h"

namespace {

// Codes 'A'..'D'; 'C' has no glyph. Height 3.
FontDesc SmallFont(int8_t verticalOffset = 0) {
  FontDesc d;
  d.height = 3;
  d.verticalOffset = verticalOffset;
  d.firstCode = 'A';
  d.lastCode = 'D';
  d.glyphs = {{'A', {"#.#", ".#.", "###"}}, {'B', {"##", "#.", "##"}}, {'D', {"#", "#", "#"}}};
  return d;
}

// The caller owns the result and hands it to Gfx_FreeFont; null means the bytes were refused.
Font* Read(const std::vector<uint8_t>& bytes) { return Gfx_ReadFont(bytes.data(), bytes.size()); }

// Starts each test with the small font current, foreground 5, and background 254 equal to the
// transparent colour, so clear bits leave the surface alone until a test picks another background.
class Text : public testing::Test {
 protected:
  void SetUp() override {
    Env_Get()->font = nullptr;
    font_ = Read(BuildFontFile(SmallFont()));
    ASSERT_NE(font_, nullptr);
    Gfx_SetFont(font_);
    Gfx_SetTextTransparentColour(254);
    Gfx_SetTextColours(5, 254);
  }
  void TearDown() override { Gfx_FreeFont(font_); }
  // Compares a picture against art: '5' the foreground, '7' the background, '.' untouched (1).
  static void ExpectArt(const TestPicture& p, const std::vector<std::string>& art) {
    for (int y = 0; y < p.surface.height; ++y)
      for (int x = 0; x < p.surface.width; ++x) {
        // The art is indexed without a bounds check, so it needs a row for each surface row and a
        // character for each column. '3' and '9' stand for those colours as well, and the picture
        // must have been filled with 1 beforehand.
        const char c = art[y][x];
        EXPECT_EQ(p.at(x, y), c == '5' ? 5 : c == '7' ? 7 : c == '3' ? 3 : c == '9' ? 9 : 1) << x << "," << y;
      }
  }
  static bool Untouched(const TestPicture& p) {
    for (uint8_t v : p.pixels)
      if (v != 1) return false;
    return true;
  }
  Font* font_ = nullptr;
};

TEST_F(Text, WidthSumsGlyphsUpToNulOrNewline) {
  // The glyph widths are A 3, B 2 and D 1, so "AB\nD" gives 3 + 2 = 5. Codes before 'A', after 'D'
  // or without a glyph add nothing; "\xff" also covers a char that is negative where char is
  // signed.
  struct Case {
    const char* text;
    int32_t width;
  } cases[] = {{"ABD", 6}, {"AB\nD", 5}, {"", 0}, {"\nA", 0}, {"@A", 3}, {"C", 0}, {"ACA", 6}, {"AZ\xff", 3}};
  for (const Case& c : cases) EXPECT_EQ(Gfx_TextWidth(font_, c.text), c.width) << c.text;
  EXPECT_EQ(Gfx_TextWidth(nullptr, "A"), 0);
  EXPECT_EQ(Gfx_TextWidth(font_, nullptr), 0);
}

TEST_F(Text, StateKeepsFontAndColours) {
  EXPECT_EQ(Gfx_GetFont(), font_);
  Gfx_SetFont(nullptr);
  EXPECT_EQ(Gfx_GetFont(), font_) << "null is ignored";
  EXPECT_EQ(Gfx_GetFontHeight(), 3);
  EXPECT_EQ(Gfx_FontHeight(font_), 3);
  // A colour of -1 keeps the current one, so either colour can be changed alone.
  Gfx_SetTextColours(-1, 17);
  EXPECT_EQ(Gfx_GetTextForeground(), 5);
  EXPECT_EQ(Gfx_GetTextBackground(), 17);
  Gfx_SetTextColours(9, -1);
  EXPECT_EQ(Gfx_GetTextForeground(), 9);
  EXPECT_EQ(Gfx_GetTextBackground(), 17);
  Gfx_SetTextTransparentColour(200);
  EXPECT_EQ(Gfx_GetTextTransparentColour(), 200);
}

TEST_F(Text, DrawsSetBitsOnlyOverATransparentBackgroundAndStopsAtANewline) {
  TestPicture p(12, 5, 1);
  // '@' lies before the first code and takes no room, so A starts at x = 1 and B at 1 + 3 = 4. The
  // last argument, -1, sets no width limit.
  Gfx_DrawText(&p.surface, "@AB\nD", 1, 1, -1);
  ExpectArt(p, {"............", ".5.555......", "..5.5.......", ".55555......", "............"});
}

TEST_F(Text, AnotherBackgroundPaintsTheWholeGlyphBox) {
  TestPicture p(6, 5, 1);
  Gfx_SetTextColours(5, 7);
  Gfx_DrawText(&p.surface, "AB", 0, 1, -1);
  ExpectArt(p, {"......", "57555.", "75757.", "55555.", "......"});
}

TEST_F(Text, WidthLimitDropsCharactersFromTheEnd) {
  // Whole characters go until the rest fits: "ABD" is 6 wide, so a limit of 5 drops D, and a limit
  // of 4 drops B too because "AB" still needs 5.
  struct Case {
    int32_t maxWidth;
    std::vector<std::string> art;
  } cases[] = {
      {6, {"#.####.", ".#.#.#.", "######.", "......."}},
      {5, {"#.###..", ".#.#...", "#####..", "......."}},
      {4, {"#.#....", ".#.....", "###....", "......."}},
      {2, {".......", ".......", ".......", "......."}},  // narrower than the first glyph: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxWidth);
    TestPicture p(7, 4, 1);  // the text box reaches one column and one row past the glyphs
    Gfx_DrawText(&p.surface, "ABD", 0, 0, c.maxWidth);
    std::vector<std::string> art;
    for (auto row : c.art) {
      for (char& ch : row) ch = ch == '#' ? '5' : '.';
      art.push_back(row);
    }
    ExpectArt(p, art);
  }
}

TEST_F(Text, WidthLimitCutsALongTextTo299Characters) {
  TestPicture p(402, 4, 1);
  const std::string text(400, 'D');
  // All glyphs are one pixel wide, so 350 of them would fit the limit; the cut to 299 characters
  // is what ends the line. The surface is 402 wide so that the unlimited text's box, 0..400, also
  // passes the clip test.
  Gfx_DrawText(&p.surface, text.c_str(), 0, 0, 350);
  for (int x = 0; x < 402; ++x) EXPECT_EQ(p.at(x, 1), x < 299 ? 5 : 1) << x;
  TestPicture whole(402, 4, 1);
  Gfx_DrawText(&whole.surface, text.c_str(), 0, 0, -1);
  EXPECT_EQ(whole.at(399, 1), 5) << "without a limit the text is drawn whole";
}

TEST_F(Text, TextBoxOnePixelPastTheClipRectangleIsNotDrawn) {
  // The box of "A" at (x, y) is x..x + 3 by y..y + 3, inclusive.
  struct Case {
    // The clip rectangle here is 0..11 by 0..5. At x = 8 the box ends on column 11 and passes; at
    // x = 9 it ends on 12 and the whole text is dropped, not just the part outside.
    int32_t x, y;
    bool drawn;
  } cases[] = {{8, 2, true}, {9, 2, false}, {8, 3, false}, {0, 0, true}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    TestPicture p(12, 6, 1);
    Gfx_DrawText(&p.surface, "A", c.x, c.y, -1);
    EXPECT_EQ(!Untouched(p), c.drawn);
  }
  TestPicture p(12, 6, 1);
  Gfx_SetClipRect(&p.surface, 2, 0, 7, 5);
  Gfx_DrawText(&p.surface, "A", 5, 0, -1);
  EXPECT_TRUE(Untouched(p)) << "the clip rectangle, not the surface, bounds the box";
  Gfx_DrawText(&p.surface, "A", 4, 0, -1);
  EXPECT_EQ(p.at(4, 0), 5);
}

TEST_F(Text, GlyphRowsMoveByTheVerticalOffsetAndMustStayInsideTheSurface) {
  // The first glyph row is y minus the offset. Offset -2 at y = 2 passes the box test with rows
  // 2..5, yet its glyph rows 4..6 leave the six-row surface, so nothing is drawn. With offset 0 at
  // y = 3 the glyph rows 3..5 would fit, but the box reaches row 6.
  struct Case {
    int8_t offset;
    int32_t y;
    int32_t firstRow;  // -1 when nothing may be drawn
  } cases[] = {{2, 0, -1}, {2, 1, -1}, {2, 2, 0}, {-2, 1, 3}, {-2, 2, -1}, {0, 2, 2}, {0, 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << int(c.offset) << " y " << c.y);
    Font* font = Read(BuildFontFile(SmallFont(c.offset)));
    ASSERT_NE(font, nullptr);
    Gfx_SetFont(font);
    // Six rows of the surface between two guard rows of 3 on either side.
    std::vector<uint8_t> buffer(12 * 12, 1);
    Surface s;
    Gfx_InitSurface(&s, 12, 6, 12, buffer.data() + 3 * 12);
    Gfx_DrawText(&s, "D", 4, c.y, -1);
    // Runs over the guard rows too, so a write above or below the surface shows up as a failure
    // instead of going unnoticed.
    for (int row = -3; row < 9; ++row) {
      const bool lit = c.firstRow >= 0 && row >= c.firstRow && row < c.firstRow + 3;
      EXPECT_EQ(buffer[size_t(row + 3) * 12 + 4], lit ? 5 : 1) << "row " << row;
    }
    // The fixture's font becomes current again before this one is freed, since freeing the current
    // font leaves none set.
    Gfx_SetFont(font_);
    Gfx_FreeFont(font);
  }
}

TEST_F(Text, CentredTextStartsHalfTheSpareWidthIn) {
  TestPicture p(12, 4, 1);
  Gfx_DrawCentredText(&p.surface, "AB", 0);  // width 5: x = 7 >> 1 = 3
  ExpectArt(p, {"...5.555....", "....5.5.....", "...55555....", "............"});
}

TEST_F(Text, ShadowedTextIsOutlinedAndLeavesTheTextColours) {
  TestPicture p(11, 6, 1);
  Gfx_SetTextColours(5, 7);
  // The shadow colour 3 lands one pixel left, right, above and below the text, not diagonally, and
  // the text in 9 goes on top. The call leaves 9 and the transparent 254 as the text colours, so a
  // caller that needs its earlier pair must set it again.
  Gfx_DrawCentredTextShadowed(&p.surface, "D", 3, 9, 1);  // x = 10 >> 1 = 5
  ExpectArt(p, {".....3.....", "....393....", "....393....", "....393....", ".....3.....", "..........."});
  EXPECT_EQ(Gfx_GetTextForeground(), 9);
  EXPECT_EQ(Gfx_GetTextBackground(), 254);
}

TEST_F(Text, NullSurfaceDrawsIntoTheDrawTarget) {
  TestPicture p(4, 4, 1);
  Gfx_SetDrawTarget(&p.surface);
  Gfx_DrawText(nullptr, "D", 1, 0, -1);
  // The target is global and points at a local picture, so it has to be reset before that picture
  // goes out of scope.
  Gfx_ResetDrawTarget();
  ExpectArt(p, {".5..", ".5..", ".5..", "...."});
}

TEST_F(Text, WideGlyphsDrawEveryColumn) {
  // Widths across the eight-pixel groups and past 56 columns, rows not byte-aligned.
  std::mt19937 rng(5);
  FontDesc d;
  d.height = 3;
  d.firstCode = 'a';
  d.lastCode = 'c';
  for (int i = 0; i < 3; ++i) {
    // The widths add up to 13 + 70 + 9 = 92, so the box drawn from x = 2 ends at column 94, inside
    // the 100-pixel surface.
    const int width = i == 0 ? 13 : i == 1 ? 70 : 9;
    FontGlyphArt g{uint8_t('a' + i), {}};
    for (int r = 0; r < 3; ++r) {
      std::string row;
      for (int c = 0; c < width; ++c) row += rng() % 2 ? '#' : '.';
      g.rows.push_back(row);
    }
    d.glyphs.push_back(g);
  }
  Font* font = Read(BuildFontFile(d));
  ASSERT_NE(font, nullptr);
  Gfx_SetFont(font);
  // 254 is the transparent colour: set bits, clear bits or both may leave the surface alone.
  for (auto [foreground, background] : {std::pair{5, 254}, std::pair{5, 7}, std::pair{254, 7}}) {
    SCOPED_TRACE(testing::Message() << foreground << " on " << background);
    Gfx_SetTextColours(foreground, background);
    TestPicture p(100, 5, 1);
    Gfx_DrawText(&p.surface, "abc", 2, 1, -1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 100; ++x) {
        int col = x - 2, want = 1;
        // Finds the glyph under x by taking off each width in turn: x = 20 gives col 18, past the
        // first glyph's 13 columns, so it is column 5 of the second. Pixels outside the text keep
        // want at 1.
        for (const FontGlyphArt& g : d.glyphs) {
          const int w = int(g.rows[0].size());
          if (y >= 1 && y <= 3 && col >= 0 && col < w) want = g.rows[y - 1][col] == '#' ? foreground : background;
          col -= w;
        }
        ASSERT_EQ(p.at(x, y), want == 254 ? 1 : want) << x << "," << y;
      }
  }
  Gfx_SetFont(font_);
  Gfx_FreeFont(font);
}

TEST(FontRead, CodesPastTheFilesTableHaveNoGlyph) {
  // One glyph 'A' of width 6 and height 1 right after a one-entry table. Read as a table
  // entry, the glyph's own bytes (6, 0) would name offset 6, a glyph of width 6, for 'B'.
  const std::vector<uint8_t> bytes = {1, 0, 0, 'A', 6, 0, 6, 0x00};
  Font* font = Read(bytes);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(Gfx_TextWidth(font, "A"), 6);
  EXPECT_EQ(Gfx_TextWidth(font, "B"), 0);
  EXPECT_EQ(Gfx_TextWidth(font, "\xff"), 0);
  Env_Get()->font = nullptr;
  Gfx_SetFont(font);
  Gfx_SetTextColours(5, 7);
  Gfx_SetTextTransparentColour(254);
  TestPicture p(8, 2, 1);
  // B draws nothing and does not advance, so A starts at x = 0. Its bits are all clear, which
  // paints its six columns in background 7.
  Gfx_DrawText(&p.surface, "BA", 0, 0, -1);  // box 0..6 by 0..1
  for (int x = 0; x < 8; ++x) EXPECT_EQ(p.at(x, 0), x < 6 ? 7 : 1) << x;
  Gfx_FreeFont(font);
  EXPECT_EQ(Gfx_GetFont(), nullptr) << "a freed font is no longer current";
}

TEST(FontRead, RefusesGlyphsOutsideTheFile) {
  std::vector<uint8_t> good = BuildFontFile(SmallFont());
  // Bytes 0 and 3 are the height and first code, followed by two-byte offsets, low byte first,
  // from byte 4. An offset must point past the table and inside the file, and the bits must fit:
  // width 200 by height 8 needs 200 bytes where only 2 follow. Width 0 needs none and is accepted.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
  } cases[] = {
      {"valid", good, true},
      {"header only", {3, 0, 0, 'A'}, true},
      {"shorter than the header", {3, 0, 0}, false},
      {"offset into the header", {3, 0, 0, 'A', 2, 0}, false},
      {"offset into its own table", {3, 0, 0, 'A', 0, 0, 5, 0, 0, 0}, false},
      {"offset at the end of the file", {1, 0, 0, 'A', 6, 0}, false},
      {"bits past the end", {8, 0, 0, 'A', 6, 0, 200, 0xFF, 0xFF}, false},
      {"width 0", {8, 0, 0, 'A', 6, 0, 0}, true},
  };
  for (const Case& c : cases) {
    Font* font = Read(c.bytes);
    EXPECT_EQ(font != nullptr, c.accepted) << c.name;
    Gfx_FreeFont(font);
  }
  EXPECT_EQ(Gfx_ReadFont(nullptr, 10), nullptr);
}

TEST(FontRead, AFontOfTheWholeCodeRangeKeepsEveryGlyph) {
  FontDesc d;
  d.height = 2;
  d.firstCode = 0;
  d.lastCode = 255;
  // Code 0 gets no glyph because NUL ends a text. With 256 two-byte entries after the four-byte
  // header, glyphs start at byte 516 or later, so both bytes of an offset matter.
  for (int c = 1; c < 256; ++c) d.glyphs.push_back({uint8_t(c), {std::string(c % 5 + 1, '#'), "."}});
  Font* font = Read(BuildFontFile(d));
  ASSERT_NE(font, nullptr);
  for (int c = 1; c < 256; ++c) {
    // A newline ends the measuring, so its width would come out as 0 even though the font has a
    // glyph for it.
    if (c == '\n') continue;
    const char text[2] = {char(c), 0};
    EXPECT_EQ(Gfx_TextWidth(font, text), c % 5 + 1) << c;
  }
  Gfx_FreeFont(font);
}

TEST(FontLoad, ReadsAFileThroughTheFileLayer) {
  TempDir dir;
  Fixture_SetUserDir(dir.Path() + "/user");
  Files_SetContentRoot(dir.Path());
  std::filesystem::create_directories(dir.Path() + "/fonts");
  ASSERT_TRUE(Fixture_WriteHostFile(dir.File("fonts/small.fnt"), BuildFontFile(SmallFont())));
  // The name differs from the file on disk in case and separator, so this also checks that the
  // file layer resolves both under the content root.
  Font* font = Gfx_LoadFont("fonts\\SMALL.FNT");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(Gfx_TextWidth(font, "ABD"), 6);
  Gfx_FreeFont(font);
  EXPECT_EQ(Gfx_LoadFont("fonts\\missing.fnt"), nullptr);
  // The content root is global and would otherwise still name the temporary directory in later
  // tests.
  Files_SetContentRoot(".");
}

}  // namespace
