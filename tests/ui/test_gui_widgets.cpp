/*
 * Calls the widget functions directly and checks their results: key editing, paste, wrapping,
 * shortening, boxes, palette blending, the colour grid and blinking texts. Where a manager is
 * needed, a GuiTestPanel supplies it with the header as gadget 0 and the gadget under test as
 * gadget 1. Expected widths rest on the fixture's font, in which n letters are 6 * n pixels wide.
 * Font, key ring and clipboard are global, so they are reset at the end.
 */
#include "ui/gui/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "graphics/text.h"
#include "platform/clipboard.h"
#include "tests/support/font_builder.h"
#include "tests/support/gui_layout_fixture.h"
#include "tests/support/pixels.h"
#include "tests/support/session_fixture.h"
#include "foundation/timers.h"

namespace {

// Text in a graphics font whose every printable glyph is 6 pixels wide.
class GuiWidgets : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> file = BuildBoxFont(6, 8);
    font_ = Gfx_ReadFont(file.data(), file.size());
    ASSERT_NE(font_, nullptr);
    // The font in use is remembered before it is replaced; read later it would be font_ itself,
    // and TearDown would bring back the font it is about to free.
    previous_ = Gfx_GetFont();
    Gfx_SetFont(font_);
    Input_InitKeys(32);
    Input_ClearKeys();
  }
  void TearDown() override {
    Input_ClearKeys();
    if (previous_) Gfx_SetFont(previous_);
    Gfx_FreeFont(font_);
  }
  Font* font_ = nullptr;
  const Font* previous_ = nullptr;
};

// The limit counts the ending zero, so maxchars 10 leaves room for nine characters. Attribute bit
// 0x2 makes the input take only name characters.
Gadget Input(int maxchars, int width, uint32_t attribs = 0) {
  Gadget g = Fixture_Gadget(GADGET_TEXTINPUT, "INPUT", 0, 0, width, 12);
  g.input.maxchars = int16_t(maxchars);
  g.attribs = attribs;
  return g;
}

// One editing run: the first key is handed to the step as the frame's key and the others wait in
// the key ring. The step returns the last key it read, even one that changed nothing. Both cursors
// are offsets into the text.
struct EditCase {
  const char* start;
  int cursor;
  std::vector<uint32_t> keys;
  const char* text;
  int cursorAfter;
};

// Traced for {246, 'x'} on "abc" at 1: Right moves the cursor to 2, 'x' goes in there and gives
// "abxc", and the cursor ends behind it at 3.
TEST_F(GuiWidgets, EditingKeys) {
  const EditCase cases[] = {
      {"abc", 0, {8}, "abc", 0},            // Backspace at the start
      {"abc", 3, {239}, "abc", 3},          // Delete at the end
      {"abc", 3, {8}, "ab", 2},
      {"abc", 1, {239}, "ac", 1},
      {"abc", 1, {240, 'x'}, "xabc", 1},    // Home
      {"abc", 1, {241, 'x'}, "abcx", 4},    // End
      {"abc", 0, {244, 'x'}, "xabc", 1},    // Left stops at 0
      {"abc", 3, {246, 'x'}, "abcx", 4},    // Right stops at the end
      {"abc", 1, {246, 'x'}, "abxc", 3},
      {"abcde", 5, {'f'}, "abcde", 5},      // full at maxchars 5
      {"ab", 2, {13, 31, 200, 'c'}, "abc", 3},  // control and high codes are not taken
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.start);
    GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50), Input(5, 100)});
    p.top->takesKeys = 1;
    std::strcpy(p.At(1).input.text, c.start);
    p.manager.textCursor = c.cursor;
    for (size_t i = 1; i < c.keys.size(); ++i) Input_PushKey(c.keys[i]);
    EXPECT_EQ(Gui_EditTextStep(&p.manager, 1, c.keys[0]), c.keys.back());
    EXPECT_STREQ(p.At(1).input.text, c.text);
    EXPECT_EQ(p.manager.textCursor, c.cursorAfter);
  }
}

// The '!' is refused as a character, and "a_ B" takes 24 of the 26 pixels. A fifth character would
// need 30, so the rest find no room, but they are still read and the last one is returned.
TEST_F(GuiWidgets, NameInputsTakeOnlyNameCharactersAndNothingWiderThanTheInput) {
  // 30 pixels less 4 holds four characters of 6.
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50), Input(20, 30, 0x2)});
  p.top->takesKeys = 1;
  for (uint32_t k : {'!', '_', ' ', 'B', '7', '\'', 'z'}) Input_PushKey(k);
  EXPECT_EQ(Gui_EditTextStep(&p.manager, 1, 'a'), uint32_t('z'));
  EXPECT_STREQ(p.At(1).input.text, "a_ B");
}

// takesKeys stays unset here, so 'x' is ignored and 'q' comes from the ring. Once the ring is
// empty, a step without a key returns 0.
TEST_F(GuiWidgets, EscapeEndsTheStepAndAPanelWithoutKeysReadsTheRing) {
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50), Input(20, 100)});
  Input_PushKey('q');
  Input_PushKey(27);
  Input_PushKey('r');
  EXPECT_EQ(Gui_EditTextStep(&p.manager, 1, 'x'), 27u);  // the frame's key is not the panel's
  EXPECT_STREQ(p.At(1).input.text, "q");
  EXPECT_EQ(Input_GetKey(), uint32_t('r'));  // left in the ring
  EXPECT_EQ(Gui_EditTextStep(&p.manager, 1, 0), 0u);
}

// Nine letters need 54 of the 96 pixels, so maxchars stops the first paste. Narrowed to 40, the
// input has 36 pixels for text, and the nine letters already there are cut to six with the cursor
// kept inside them.
TEST_F(GuiWidgets, PasteKeepsWhatFitsTheLimitAndTheWidth) {
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50), Input(10, 100)});
  p.top->takesKeys = 1;
  Clipboard_SetText("abcdefghijklmnop");
  p.manager.textCursor = 0;
  Gui_EditTextStep(&p.manager, 1, 191);  // Ctrl+V
  EXPECT_STREQ(p.At(1).input.text, "abcdefghi");  // maxchars - 1
  p.At(1).width = 40;  // 6 characters of 6
  Gui_EditTextStep(&p.manager, 1, 238);  // Insert
  EXPECT_STREQ(p.At(1).input.text, "abcdef");
  EXPECT_LE(p.manager.textCursor, 6);
  Clipboard_SetText("");
}

// The limit is the argument, not the gadget's own: the input keeps maxchars 4, yet "abc" is
// dropped when 2 is passed. A last argument of 1 empties even a text that fits.
TEST_F(GuiWidgets, BeginningAnEditPlacesTheCursor) {
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50), Input(4, 100)});
  char text[16] = "abc";
  Gui_BeginTextEdit(&p.manager, 1, text, 4, 0);
  EXPECT_EQ(p.manager.textCursor, 3);
  Gui_BeginTextEdit(&p.manager, 1, text, 2, 0);  // longer than maxchars: emptied
  EXPECT_STREQ(text, "");
  EXPECT_EQ(p.manager.textCursor, 0);
  std::strcpy(text, "ab");
  Gui_BeginTextEdit(&p.manager, 1, text, 4, 1);
  EXPECT_STREQ(text, "");
}

// The space or hyphen at a break is replaced by the line end. The last line stays whole even when
// it reaches the width, as "cc dd" and "ef gh" do at 30. The caller owns the returned text.
TEST_F(GuiWidgets, WordWrapBreaksAtSpacesAndHyphens) {
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50)});
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
  } cases[] = {
      // "aa bb" is 30 wide, at least the width: broken at its space; "bb-cc" at its hyphen.
      {"aa bb-cc dd", 30, "aa\r\nbb\r\ncc dd"},
      {"aa bb-cc dd", 31, "aa bb\r\ncc dd"},
      {"abcdefgh ij", 12, "abcdefgh ij"},  // a line without a space is not broken
      {"ab\ncd ef gh", 30, "ab\ncd\r\nef gh"},  // a newline starts a line
      {"ab cd\xFFzz", 6, "ab cd"},  // 0xFF ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char* wrapped = Gui_WordWrap(&p.manager, c.text, c.width, -1);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_STREQ(wrapped, c.wrapped);
    Mem_Free(wrapped);
  }
}

// The dots count toward the width: they take 18 pixels, so 30 leaves room for two letters and 20
// for none. The text is changed in place, hence the writable copy.
TEST_F(GuiWidgets, TruncatingShortensToTheWidth) {
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50)});
  struct Case {
    const char* text;
    int width, ellipsis;
    const char* after;
  } cases[] = {
      {"abcdefgh", 30, 0, "abcde"},
      {"abcdefgh", 30, 1, "ab..."},  // 12 + 18 fits 30
      {"abc", 30, 1, "abc"},         // fits: unchanged
      {"abcde", 30, 0, "abcde"},     // as wide as the width: nothing to remove
      {"abcd", 20, 1, "..."},        // down to nothing, then the dots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[32];
    std::strcpy(text, c.text);
    Gui_TruncateText(&p.manager, text, c.width, -1, c.ellipsis);
    EXPECT_STREQ(text, c.after);
  }
}

// Dots one pixel wide and letters six: "abcdefgh" (48) in 45 with the dots (3) would keep seven
// letters and end ten characters long; at least three letters go, so "abcde..." (33).
TEST_F(GuiWidgets, TheDotsNeverMakeATextLongerThanItWas) {
  FontDesc desc = PatternFont(6, 8);
  for (FontGlyphArt& glyph : desc.glyphs)
    if (glyph.code == '.') glyph.rows = {"#"};
  const std::vector<uint8_t> file = BuildFontFile(desc);
  Font* narrowDots = Gfx_ReadFont(file.data(), file.size());
  ASSERT_NE(narrowDots, nullptr);
  Gfx_SetFont(narrowDots);
  ASSERT_EQ(Gfx_TextWidth(narrowDots, "..."), 3);
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 200, 50)});
  // The array holds exactly eight letters and the ending zero, so a result of ten characters would
  // be written past its end.
  char text[9] = "abcdefgh";
  Gui_TruncateText(&p.manager, text, 45, -1, 1);
  EXPECT_STREQ(text, "abcde...");
  Gfx_SetFont(font_);
  Gfx_FreeFont(narrowDots);
}

// Rows of the picture, '.' for colour 0, 'a' and 'b' for the two edge colours and 'f' the fill.
std::vector<std::string> Rows(const TestPicture& pic) {
  std::vector<std::string> rows;
  for (int y = 0; y < pic.surface.height; ++y) {
    std::string row;
    for (int x = 0; x < pic.surface.width; ++x) {
      const uint8_t c = pic.at(x, y);
      row += c == 0 ? '.' : c == 1 ? 'a' : c == 2 ? 'b' : c == 3 ? 'f' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The rectangle lies one pixel inside the picture, so drawing outside it would show in the border
// of dots. Two pixel edges leave a fill of (6 - 4) x (5 - 4), one pixel edges leave 4 x 3.
TEST_F(GuiWidgets, BoxesWithTwoAndOnePixelEdges) {
  TestPicture pic(8, 7);
  const GfxRect r{1, 1, 6, 5};
  Gui_DrawBox2(&pic.surface, &r, 1, 2, 3);
  EXPECT_EQ(Rows(pic), (std::vector<std::string>{
                           "........",
                           ".aaaaaa.",
                           ".aaaaab.",
                           ".aaffbb.",
                           ".aabbbb.",
                           ".abbbbb.",
                           "........",
                       }));
  TestPicture inverse(8, 7);
  Gui_DrawBox2Inverse(&inverse.surface, &r, 1, 2, 3);
  EXPECT_EQ(Rows(inverse)[1], ".bbbbbb.");
  EXPECT_EQ(Rows(inverse)[5], ".baaaaa.");
  TestPicture one(8, 7);
  Gui_DrawBox1(&one.surface, &r, 1, 2, 3);
  EXPECT_EQ(Rows(one), (std::vector<std::string>{
                           "........",
                           ".aaaaaa.",
                           ".affffb.",
                           ".affffb.",
                           ".affffb.",
                           ".abbbbb.",
                           "........",
                       }));
}

// Entry n starts at byte n * 3. From 10 to 14 there are four steps, so the first component rises
// by 40 / 4 = 10 and the second falls by 100 / 4 = 25; the third has equal ends and stays 7.
TEST_F(GuiWidgets, PaletteRangesBlendBetweenTheirEnds) {
  std::vector<uint8_t> palette(256 * 3, 0);
  palette[10 * 3] = 0, palette[10 * 3 + 1] = 100, palette[10 * 3 + 2] = 7;
  palette[14 * 3] = 40, palette[14 * 3 + 1] = 0, palette[14 * 3 + 2] = 7;
  Gui_BlendPaletteRange(palette.data(), 14, 10);  // either order
  EXPECT_EQ(palette[11 * 3], 10);
  EXPECT_EQ(palette[11 * 3 + 1], 75);
  EXPECT_EQ(palette[12 * 3 + 1], 50);
  EXPECT_EQ(palette[13 * 3], 30);
  EXPECT_EQ(palette[13 * 3 + 1], 25);
  EXPECT_EQ(palette[13 * 3 + 2], 7);
  EXPECT_EQ(palette[14 * 3], 40);
}

// The 128 pixel area holds 16 x 16 cells of 8 pixels, and a cell's colour is column + 16 * row.
// Points are screen coordinates, so the grid starts at (110, 70).
TEST_F(GuiWidgets, TheColourGridMapsPointsToCells) {
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 100, 50, 200, 150), Fixture_Gadget(GADGET_HOTAREA, "COLS", 10, 20, 128, 128)});
  EXPECT_EQ(Gui_ColourAtPoint(&p.manager, 110, 70), 0);
  // x is 31 pixels into the grid, the last pixel of column 3, and y is 16, the first of row 2,
  // which gives 35.
  EXPECT_EQ(Gui_ColourAtPoint(&p.manager, 110 + 8 * 3 + 7, 70 + 8 * 2), 3 + 2 * 16);
  EXPECT_EQ(Gui_ColourAtPoint(&p.manager, 0, 0), 0);         // kept within the grid
  EXPECT_EQ(Gui_ColourAtPoint(&p.manager, 1000, 1000), 255);
  TestPicture surface(200, 150, 200);
  p.At(0).header.surface = &surface.surface;
  Gui_DrawColourGrid(&p.manager);
  EXPECT_EQ(surface.at(10, 20), 0);
  EXPECT_EQ(surface.at(10 + 8 * 5 + 3, 20 + 8 * 1 + 7), 16 + 5);
  EXPECT_EQ(surface.at(10 + 127, 20 + 127), 255);
  EXPECT_EQ(surface.at(9, 20), 200);
  Gui_OutlineColourCell(&p.manager, 17, 9);  // cell (1, 1) at 18, 28
  EXPECT_EQ(surface.at(17, 27), 9);
  EXPECT_EQ(surface.at(26, 36), 9);
  EXPECT_EQ(surface.at(18, 28), 17);
  // The picture is declared after the panel and so destroyed before it; the header must not keep
  // pointing at it.
  p.At(0).header.surface = nullptr;
}

int CountColour(const TestPicture& pic, uint8_t colour) {
  int n = 0;
  for (int y = 0; y < pic.surface.height; ++y)
    for (int x = 0; x < pic.surface.width; ++x) n += pic.at(x, y) == colour;
  return n;
}

// Adding returns 0 when there is no table or no free entry. A removed entry is taken again, here
// by 200 letters that are cut to 127 and the ending zero. It is then removed so that only "ab" is
// drawn.
TEST_F(GuiWidgets, BlinkingTextsTakeFreeEntriesAndChangeColourAfterTheirPeriods) {
  FakeClock_Install();
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 40, 20)});
  GuiManager* m = &p.manager;
  EXPECT_EQ(Gui_AddBlinkWord(m, "x", 0, 0, 1, 2, 1.0f, 1.0f), 0);  // no table
  Gui_InitBlinkWords(m, 2);
  EXPECT_EQ(m->blinkEnabled, 1);
  EXPECT_EQ(m->blinkWords[0].blinkFontGadget, -1);
  EXPECT_EQ(Gui_AddBlinkWord(m, "ab", 2, 2, 7, 9, 1.0f, 2.0f), 1);
  EXPECT_EQ(Gui_AddBlinkWord(m, "cd", 2, 12, 7, 9, 1.0f, 2.0f), 1);
  EXPECT_EQ(Gui_AddBlinkWord(m, "ef", 0, 0, 7, 9, 1.0f, 2.0f), 0);  // full
  Gui_RemoveBlinkWord(m, 1);
  EXPECT_EQ(Gui_AddBlinkWord(m, std::string(200, 'g').c_str(), 2, 12, 7, 9, 1.0f, 2.0f), 1);
  EXPECT_EQ(std::string(m->blinkWords[1].blinkText), std::string(127, 'g'));
  Gui_RemoveBlinkWord(m, 1);
  TestPicture surface(40, 20, 0);
  p.At(0).header.surface = &surface.surface;
  Gui_DrawBlinkWords(m);
  EXPECT_GT(CountColour(surface, 7), 0);  // phase 0: colour A
  EXPECT_EQ(CountColour(surface, 9), 0);
  FakeClock_AdvanceUnits(Env_GetTickRate() + 1);  // past period A
  Gui_DrawBlinkWords(m);
  EXPECT_EQ(CountColour(surface, 7), 0);
  EXPECT_GT(CountColour(surface, 9), 0);
  EXPECT_EQ(m->blinkWords[0].blinkPhase, 1);
  Gui_PauseBlink(m);
  // This is longer than the second colour's period of 2.0, so without the pause the next draw
  // would change the phase.
  FakeClock_AdvanceUnits(3 * Env_GetTickRate());
  Gui_DrawBlinkWords(m);
  EXPECT_EQ(m->blinkWords[0].blinkPhase, 1);  // paused: nothing changes
  // The clock does not move after this, yet the next draw already goes back to phase 0.
  Gui_ResumeBlink(m);
  Gui_DrawBlinkWords(m);
  EXPECT_EQ(m->blinkWords[0].blinkPhase, 0);
  Gui_ClearBlinkWords(m);
  EXPECT_EQ(m->blinkWords[0].blinkText[0], '\0');
  Gui_FreeBlinkWords(m);
  EXPECT_EQ(m->blinkWords, nullptr);
  EXPECT_EQ(m->blinkEnabled, 0);
  p.At(0).header.surface = nullptr;
  FakeClock_Remove();
}

}  // namespace
