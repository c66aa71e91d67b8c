/*
 * Exercises how GUI panels are placed, built and freed, how nine-part frames are tiled, how
 * palettes are remapped, and how fonts and common art load. The helpers build small ANM art in
 * memory whose colours are single digits, so a drawn surface can be compared as rows of text.
 * ParsedArt owns the parsed file, and a manager is merely lent its pointer. Tests that need a
 * screen use a fixture that pins the global environment to 640 x 480, the size behind the expected
 * positions.
 */
#include "ui/gui/art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/environment.h"
#include "graphics/anm.h"
#include "tests/support/anm_builder.h"
#include "tests/support/data_folder.h"
#include "tests/support/gui_layout_fixture.h"
#include "tests/support/pixels.h"

namespace {

AnmFrameDesc Solid(uint16_t w, uint16_t h, uint8_t colour, int16_t origin = 0) {
  AnmFrameDesc f = MakeFrameDesc(w, h, 0, [&](int, int) { return colour; });
  f.originX = f.originY = origin;
  return f;
}

// Nine 2 x 2 frames, frame k of colour k + 1: corners, edges and the middle.
AnmSequenceDesc NinePart(const std::string& name, int16_t origin = 0) {
  AnmSequenceDesc s{name, false, {}, {}};
  for (uint8_t k = 0; k < 9; ++k) s.frames.push_back(Solid(2, 2, uint8_t(k + 1), origin));
  s.durations.assign(9, 1);
  return s;
}

// The source bytes are gone once the constructor returns, so the parsed file has to stand without
// them.
struct ParsedArt {
  explicit ParsedArt(const std::vector<AnmSequenceDesc>& sequences) {
    const std::vector<uint8_t> bytes = BuildAnmFile(sequences);
    file = Anm_ParseFile(bytes.data(), bytes.size());
  }
  ~ParsedArt() { Anm_FreeFile(file); }
  AnmFile* file;
};

// One digit a pixel works for colours 0 to 9 only; a 0 in the expected rows is a pixel nothing
// drew on.
std::vector<std::string> Rows(const TestPicture& pic) {
  std::vector<std::string> rows;
  for (int y = 0; y < pic.surface.height; ++y) {
    std::string row;
    for (int x = 0; x < pic.surface.width; ++x) row += char('0' + pic.at(x, y));
    rows.push_back(row);
  }
  return rows;
}

// The environment is global, so its size is saved and put back; later tests would otherwise run
// with 640 x 480.
class GuiScreen : public testing::Test {
 protected:
  void SetUp() override {
    width_ = Env_Get()->width;
    height_ = Env_Get()->height;
    Env_Get()->width = 640;
    Env_Get()->height = 480;
  }
  void TearDown() override {
    Env_Get()->width = width_;
    Env_Get()->height = height_;
  }
  int32_t width_ = 0, height_ = 0;
};

// Plain centring halves what is left over: (640 - 300) / 2 = 170 and (480 - 100) / 2 = 190. Right
// of the bar is 64 further, 234. For the odd width 301 the division rounds down, 339 / 2 = 169,
// and 169 + 64 = 233.
TEST_F(GuiScreen, HeadersArePlacedOnTheScreen) {
  struct Case {
    int x, y, width, height;
    uint32_t flags;
    int placedX, placedY;
  } cases[] = {
      {-2, 0, 300, 100, 0, 234, 190},               // centred right of the side bar
      {-1, 7, 300, 100, 0, 170, 190},               // centred
      {5, 9, 300, 100, GUI_CENTRE | GUI_BUILD, 170, 190},
      {5, 9, 300, 100, GUI_CENTRE, 5, 9},           // without the build the flag does nothing
      {5, 9, 301, 101, GUI_CENTRE_RIGHT_OF_BAR | GUI_BUILD, 233, 189},
      {400, 400, 300, 100, 0, 170, 190},            // past the right and bottom edges
      {10, -50, 100, 100, 0, 10, -50},              // a negative y is taken at the build
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // A build of a panel taller than the screen fails once it is placed: only its x is looked at.
    const bool build = c.flags & GUI_BUILD;
    GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "PANEL", c.x, c.y, c.width, build ? 481 : c.height)});
    // Without GUI_BUILD the call places the panel and returns 1. With it, the height 481 exceeds
    // the screen's 480 and the result is 0, although xpos is already set.
    EXPECT_EQ(Gui_BuildPanel(&p.manager, c.flags), build ? 0 : 1);
    EXPECT_EQ(p.At(0).xpos, c.placedX);
    if (!build) {
      EXPECT_EQ(p.At(0).ypos, c.placedY);
    }
  }
  GuiManager none{};
  EXPECT_EQ(Gui_BuildPanel(&none, GUI_BUILD), 0);  // no panel
}

TEST_F(GuiScreen, APanelOfTheScreensSizeBuildsAndOneMorePixelDoesNot) {
  for (auto [w, h, built] : {std::tuple{640, 480, 1}, std::tuple{641, 480, 0}, std::tuple{640, 481, 0}}) {
    GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "PANEL", 0, 0, w, h)});
    EXPECT_EQ(Gui_BuildPanel(&p.manager, GUI_BUILD), built);
    EXPECT_EQ(p.At(0).header.surface != nullptr, built == 1);
    EXPECT_EQ(p.At(0).header.saveUnder != nullptr, built == 1);
    // Runs after the refused sizes too, where both pointers are already null, so freeing must cope
    // with an unbuilt panel.
    Gui_BuildPanel(&p.manager, GUI_FREE);
    EXPECT_EQ(p.At(0).header.surface, nullptr);
    EXPECT_EQ(p.At(0).header.saveUnder, nullptr);
  }
}

TEST(GuiPanelFrame, TheFrameIsTiledThreeByThreeWithTheLastRowAndColumnFlush) {
  ParsedArt art({NinePart("FRAME")});
  ASSERT_NE(art.file, nullptr);
  TestPicture pic(5, 5);
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 5, 5)});
  p.At(0).header.surface = &pic.surface;
  Gui_DrawPanelFrame(&p.manager, 0, Anm_FindSequence(art.file, "FRAME"));
  // Tiles are 2 wide: the first covers 0 and 1, the middle 2 and 3, and the last is pushed back to
  // 3 so that it ends at 4. It hides the middle's second column, which gives 1 1 2 3 3; rows work
  // the same way.
  EXPECT_EQ(Rows(pic), (std::vector<std::string>{"11233", "11233", "44566", "77899", "77899"}));
}

// A 4 x 4 rectangle has only a first and a last row and column.
TEST(GuiPanelFrame, AGadgetsFrameCountsFromItsRectangle) {
  ParsedArt art({NinePart("FRAME")});
  TestPicture pic(7, 6);
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 7, 6), Fixture_Gadget(GADGET_PANELFRAME, "F", 2, 1, 4, 4)});
  p.At(0).header.surface = &pic.surface;
  // Index 1 picks the gadget, so the tiles start at column 2, row 1. In 4 pixels the first tile
  // and the flush last one leave no room for a middle, so only the corner colours appear.
  Gui_DrawPanelFrame(&p.manager, 1, Anm_FindSequence(art.file, "FRAME"));
  EXPECT_EQ(Rows(pic), (std::vector<std::string>{"0000000", "0011330", "0011330", "0077990", "0077990", "0000000"}));
}

TEST(GuiPanelFrame, AOneFrameSequenceIsDrawnOnceAtTheOrigin) {
  AnmSequenceDesc one{"ONE", false, {Solid(2, 2, 5)}, {1}};
  ParsedArt art({one});
  TestPicture pic(5, 4);
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 5, 4), Fixture_Gadget(GADGET_PANELFRAME, "F", 2, 1, 3, 3)});
  p.At(0).header.surface = &pic.surface;
  Gui_DrawPanelFrame(&p.manager, 1, Anm_FindSequence(art.file, "ONE"));
  EXPECT_EQ(Rows(pic), (std::vector<std::string>{"55000", "55000", "00000", "00000"}));
}

TEST(GuiPanelFrame, WithoutASequenceTheCommonListboxFramesTheGadgetThreePixelsWider) {
  ParsedArt art({NinePart("Listbox")});
  TestPicture pic(9, 9);
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "P", 0, 0, 9, 9), Fixture_Gadget(GADGET_LISTBOX, "L", 4, 4, 1, 1)});
  p.At(0).header.surface = &pic.surface;
  Gui_DrawPanelFrame(&p.manager, 1, nullptr);  // no common art: nothing
  EXPECT_EQ(Rows(pic)[4], "000000000");
  // Lent to the manager for the next draw and taken back below, as ParsedArt is what frees it.
  p.manager.commonArt = art.file;
  // The rectangle 1..7 both ways: tiles at offsets 0, 2 and 4, then the last flush at 5.
  Gui_DrawPanelFrame(&p.manager, 1, nullptr);
  EXPECT_EQ(Rows(pic), (std::vector<std::string>{"000000000", "011222330", "011222330", "044555660", "044555660",
                                                 "044555660", "077888990", "077888990", "000000000"}));
  p.manager.commonArt = nullptr;
}

TEST_F(GuiScreen, AMissingBackgroundFallsBackToTheCommonBackTileWithItsOriginsZeroed) {
  ParsedArt art({NinePart("BackTile", 3)});
  GuiTestPanel p({Fixture_Gadget(GADGET_HEADER, "PANEL", 10, 10, 4, 4)});
  std::strcpy(p.At(0).header.panel, "NOWHERE");
  p.manager.commonArt = art.file;
  ASSERT_EQ(Gui_BuildPanel(&p.manager, GUI_BUILD | GUI_NO_SAVE_UNDER), 1);
  AnmSequence* tile = Anm_FindSequence(art.file, "BackTile");
  EXPECT_EQ(p.At(0).header.backgroundArt, tile);
  EXPECT_EQ(p.At(0).header.saveUnder, nullptr);
  // The frames started with origin 3. The zeros are written into the common art itself, so they
  // stay there for whatever draws BackTile next.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Anm_SequenceFrame(tile, i)->originX, 0);
    EXPECT_EQ(Anm_SequenceFrame(tile, i)->originY, 0);
  }
  const Surface* s = p.At(0).header.surface;
  ASSERT_NE(s, nullptr);
  // A 4 x 4 panel: two rows and two columns, first and last.
  const uint8_t expected[4][4] = {{1, 1, 3, 3}, {1, 1, 3, 3}, {7, 7, 9, 9}, {7, 7, 9, 9}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s->pixels[y * s->pitch + x], expected[y][x]) << x << "," << y;
  Gui_BuildPanel(&p.manager, GUI_FREE);
  p.manager.commonArt = nullptr;
}

// The GUI palette is a ramp of reds from 0 to 255, while the display palette offers black at 7,
// one red at both 8 and 9, and white elsewhere, so the map has few possible targets.
TEST(GuiPalette, TheGuiPaletteIsKeptAndEachColourMapsToTheNearest) {
  PaletteEntry display[256], gui[256];
  for (int i = 0; i < 256; ++i) {
    display[i] = {255, 255, 255, 0};
    gui[i] = {uint8_t(i), 0, 0, 0};
  }
  display[7] = {0, 0, 0, 0};
  display[8] = {100, 0, 0, 0};
  display[9] = {100, 0, 0, 0};  // as near as entry 8: the first wins
  GuiManager m{};
  Gui_SetPaletteRemap(&m, display, gui);
  EXPECT_EQ(m.remap[0], 7);
  EXPECT_EQ(m.remap[49], 7);   // 49 from black, 51 from entry 8
  EXPECT_EQ(m.remap[51], 8);
  EXPECT_EQ(m.remap[100], 8);
  EXPECT_EQ(m.remap[200], 8);  // 100 from entry 8, 310 from white
  uint8_t copy[1024];
  Gui_GetGuiPalette(&m, copy);
  EXPECT_EQ(std::memcmp(copy, gui, sizeof copy), 0);
  uint8_t map[256];
  // Mapping a palette to itself is not the identity: a repeated colour goes to its lowest index,
  // so 9 becomes 8.
  Gui_BuildNearestColourMap(display, display, map);
  EXPECT_EQ(map[9], 8);
  EXPECT_EQ(map[255], 0);  // the first white
}

class GuiFonts : public DataFolderTest {};

TEST_F(GuiFonts, GlyphsAreLoweredByTheHeightOfI) {
  AnmSequenceDesc glyphs{"font", false, {}, {}};
  // Frames are indexed by character code, so 80 of them reach past 'A' (65) and 'I' (73). Only 'I'
  // is 9 high and the others are 4, which shows whose height is used: 2 - 9 = -7 for 'A' as well.
  for (int code = 0; code < 80; ++code) glyphs.frames.push_back(Solid(3, code == 'I' ? 9 : 4, 1, 2));
  glyphs.durations.assign(80, 1);
  const std::vector<uint8_t> bytes = BuildAnmFile({glyphs});
  Content("art/textfont.ANM", FixtureBytes(bytes.begin(), bytes.end()));
  GuiManager m{};
  std::strcpy(m.artFolder, "art\\");
  Gui_LoadFont(&m, "textfont", 1);
  ASSERT_NE(m.fonts[1], nullptr);
  EXPECT_EQ(m.currentFont, m.fonts[1]);
  const AnmSequence* s = &m.fonts[1]->sequences[0];
  EXPECT_EQ(Anm_SequenceFrame(s, 'A')->originY, 2 - 9);
  EXPECT_EQ(Anm_SequenceFrame(s, 'I')->originY, 2 - 9);
  // The freed font is also the current one, so both pointers have to be cleared.
  Gui_FreeFont(&m, 1);
  EXPECT_EQ(m.fonts[1], nullptr);
  EXPECT_EQ(m.currentFont, nullptr);
  Gui_LoadFont(&m, "nofont", 0);  // a missing file leaves the slot empty
  EXPECT_EQ(m.fonts[0], nullptr);
  Gui_LoadCommonArt(&m, "textfont");
  EXPECT_NE(m.commonArt, nullptr);
  // The sequence is found by its name inside the file, font, not by the file name textfont.
  EXPECT_NE(Gui_FindArtSequence(&m, "font"), nullptr);
  Gui_FreeCommonArt(&m);
  EXPECT_EQ(m.commonArt, nullptr);
}

}  // namespace
