/*
 * Checks the text form of a map on its way to a loaded world. Source text is parsed into a
 * TrnDesc, built into TRN bytes and loaded from memory into g_gameState->map, where heights,
 * metal, features, tiles and minimap are compared with fixed numbers. Two tests stop earlier, at
 * the parsed description or at the parser's error message. The last one runs map_tool as a
 * separate process and holds its output file against the bytes built in this process, so both
 * routes must agree byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/map_source.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/trn_builder.h"
#include "world/features.h"
#include "world/map.h"

namespace {

const std::string kDemoSource = std::string(KELVANE_SOURCE_DIR) + "/demo/src/maps/greenvale.txt";

// EXPECT rather than ASSERT, since gtest's ASSERT macros need a void function; after a parse
// failure the caller still gets the description as the parser left it.
TrnDesc Parse(const std::string& text) {
  TrnDesc d;
  std::string error;
  EXPECT_TRUE(MapSource_Parse(text, &d, &error)) << error;
  return d;
}

void LoadDesc(const TrnDesc& d) {
  const TrnFile f = BuildTrnFile(d);
  Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
}

// Map_Free also runs after the tests that only parse, so it has to cope with a fresh state that
// holds no map.
class MapSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { Fixture_FreshGameState(); }
  void TearDown() override { Map_Free(); }
};

TEST_F(MapSourceTest, DemoMapHasItsHillLakeAndMetalPatch) {
  const FixtureBytes text = Fixture_ReadHostFile(kDemoSource);
  ASSERT_FALSE(text.empty());
  // Must exist before the feature definitions are loaded, and they in turn are loaded before the
  // map that places features.
  DemoDataFolder data;
  Feature_LoadDefinitions();
  LoadDesc(Parse(std::string(text.begin(), text.end())));
  const MapState& m = g_gameState->map;
  EXPECT_EQ(m.widthCells, 64);
  EXPECT_EQ(m.heightCells, 64);
  EXPECT_EQ(m.seaLevel, 30);
  EXPECT_EQ(m.minWindSpeed, 200);
  EXPECT_EQ(m.maxWindSpeed, 1800);
  EXPECT_EQ(m.gravity, 8155);
  // The hill: 40 + 110 at its centre, 40 + 110 x 147 / 196 = 40 + 82 seven cells away, plain
  // ground at its radius.
  EXPECT_EQ(Map_GetCellHeightAt(18, 18), 150);
  // The fall is quadratic: the radius is 14, so at 7 cells 1 - 49 / 196 of the 110 is left, 82.5,
  // cut to 82.
  EXPECT_EQ(Map_GetCellHeightAt(25, 18), 122);
  EXPECT_EQ(Map_GetCellHeightAt(32, 18), 40);
  // The lake: 40 - 38 at its centre, under the sea.
  EXPECT_EQ(Map_GetCellHeightAt(44, 44), 2);
  // The metal patch: radius 3 around (32, 30).
  EXPECT_EQ(Map_GetPlotCell(32, 30)->metal, 24);
  EXPECT_EQ(Map_GetPlotCell(35, 30)->metal, 24);
  // The edge counts as inside: (35, 30) lies at 3^2 = 9, while (35, 31) lies at 9 + 1 = 10 and
  // gets no metal.
  EXPECT_EQ(Map_GetPlotCell(35, 31)->metal, 0);
  EXPECT_EQ(Map_GetPlotCell(32, 30)->featureCode, 0);  // "metalrock", the first name
  EXPECT_EQ(Map_GetPlotCell(12, 42)->featureCode, 1);  // "tree"
  // Tiles by mean height: grass on the plain, snow on the top (mean 149), sand in the lake
  // (mean 11 / 4); the minimap shows each tile's colour.
  EXPECT_EQ(m.tileSet->count, 5u);
  // A tile covers 2 x 2 cells, so 64 cells make rows of 32 tiles: entry 9 * 32 + 9 holds the
  // hill's centre cell (18, 18), and 22 * 32 + 22 the lake's (44, 44).
  EXPECT_EQ(m.tileMap[0], 2);
  EXPECT_EQ(m.tileMap[9 * 32 + 9], 4);
  EXPECT_EQ(m.tileMap[22 * 32 + 22], 0);
  ASSERT_NE(m.minimap, nullptr);
  EXPECT_EQ(m.minimap->width, 32);
  EXPECT_EQ(m.minimap->pixels[0], 84);  // grass green
  EXPECT_EQ(m.minimap->pixels[22 * 32 + 22], 144);  // sand yellow
}

TEST_F(MapSourceTest, HeightGridAndRulesAreCutToAByte) {
  const TrnDesc d = Parse(
      "version 0x2000\n"
      "size 3 2\n"
      "heights\n"
      "  10 20 250   # the first row\n"
      "  0x10 5 0\n"
      "hill 2 0 1 9  # 250 + 9 passes 255\n"
      "lake 0 1 1 20 # 16 - 20 goes below 0\n"
      "tile 7\n");
  EXPECT_EQ(d.version, 0x2000u);
  // With radius 1 the change has fallen to nothing one cell away, so only the two centre cells
  // differ from the grid.
  EXPECT_EQ(d.heights, (std::vector<uint8_t>{10, 20, 255, 0, 5, 0}));
  // Three cells by two give a single tile, as the odd column is left over; its entry is the index
  // of the only tile declared.
  EXPECT_EQ(d.tileMap, (std::vector<uint16_t>{0}));
  EXPECT_FALSE(d.minimap);
}

// Blank lines count towards the line number, and a grid cut short is reported on the line after
// the last one. Faults that show only once the whole text is read, such as a missing tile, carry
// no line.
TEST_F(MapSourceTest, BadSourcesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no size"},
      {"size 4 4\n", "no tile"},
      {"size 1 5\n", "line 1: size takes two sides of 2..2000, once"},
      {"size 4 4\nsize 4 4\n", "line 2: size takes two sides of 2..2000, once"},
      {"ground 3\n", "line 1: the size must come first"},
      {"version 0x1234\nsize 4 4\n", "line 1: version is 0x1020 or 0x2000, before the size"},
      {"size 4 4\nversion 0x1020\n", "line 2: version is 0x1020 or 0x2000, before the size"},
      {"size 4 4\nmetal 1 1 1 9\n", "line 2: only version 0x1020 cells hold metal"},
      {"size 4 4\nbogus 1\n", "line 2: unknown statement \"bogus\""},
      {"size 4 4\n\nheights\n1 2 3 4\n1 2 3\n", "line 5: a grid row holds width heights of 0..255"},
      {"size 2 2\nheights\n1 2\n", "line 4: the height grid ends early"},
      {"size 2 2\nheights\n1 2\n1 256\n", "line 4: a grid row holds width heights of 0..255"},
      {"size 4 4\ntile 3\ntilerule 10 1\n", "a tile rule names a tile past the set"},
      {"size 4 4\nhill 4 0 2 10\n", "line 2: hill takes a cell, a radius of at least 1 and an amount of 0..255"},
      {"size 4 4\nlake 1 1 0 10\n", "line 2: lake takes a cell, a radius of at least 1 and an amount of 0..255"},
      {"size 4 4\nfeature tree 1\n", "line 2: feature takes a name of at most 127 characters and a cell"},
      {"size 4 4\nsealevel 256\n", "line 2: sealevel takes a height of 0..255"},
  };
  for (const Case& c : cases) {
    TrnDesc d;
    std::string error;
    EXPECT_FALSE(MapSource_Parse(c.text, &d, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(MapTool, WritesTheDemoMapAndKeepsTheOldFileOnFailure) {
  TempDir dir;
  const std::string tool = std::string(KELVANE_BINARY_DIR) + "/map_tool";
  const std::string target = dir.File("greenvale.trn");
  ASSERT_EQ(std::system((tool + " " + kDemoSource + " " + target + " >/dev/null").c_str()), 0);
  const FixtureBytes written = Fixture_ReadHostFile(target);
  const FixtureBytes text = Fixture_ReadHostFile(kDemoSource);
  TrnDesc d;
  std::string error;
  ASSERT_TRUE(MapSource_Parse(std::string(text.begin(), text.end()), &d, &error));
  // Holds only while BuildTrnFile gives the same bytes for the same description.
  EXPECT_EQ(written, BuildTrnFile(d).bytes);

  ASSERT_TRUE(Fixture_WriteHostFile(dir.File("bad.txt"), Fixture_Text("size 4 4\nbogus\n")));
  // Aimed at the file the first run wrote, so the checks below can show that a failed run leaves
  // it unchanged and no .tmp file beside it.
  EXPECT_NE(std::system((tool + " " + dir.File("bad.txt") + " " + target + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(Fixture_ReadHostFile(target), written);
  EXPECT_FALSE(FileExists(target + ".tmp"));
}

}  // namespace
