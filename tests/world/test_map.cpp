/*
 * Checks the map module by loading terrain files built in memory and comparing the resulting map
 * state with values worked out by hand. A TrnDesc describes a terrain, BuildTrnFile turns it into
 * file bytes, the fixture's Load hands these to Map_LoadFromMemory, and the tests then read
 * g_gameState->map or call the Map_ functions. Positions are 16.16 fixed point, a cell is 16
 * pixels wide, and ground is drawn half its height above its own row, which most expected numbers
 * rest on. Save tests write to an OrbaBank, spoil the cells and load them back. The last group
 * goes through Map_Load instead, which needs the content directory and the campaign's map path set
 * up first.
 */
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/view.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/trn_builder.h"

namespace {

// Returns a new value on each call, so a test can change one field without affecting the next.
// With no mission settings given, the expected values come from the file or the loader's defaults.
MapLoadOptions Options() { return MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480}; }

// Gives each test a fresh game state before loading. The feature definitions are added after the
// reset, and the names a TrnDesc lists are "tree" and "rock" because those are the two defined
// here.
class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    Fixture_AddFeatureDefinitions({Fixture_PlainFeature("tree"), Fixture_PlainFeature("rock")});
  }
  void TearDown() override { Map_Free(); }
  // The built file is a temporary that is gone when this call returns, and tests read cells, tiles
  // and the minimap afterwards. The loader must therefore not keep pointers into the bytes it is
  // given.
  void Load(const TrnDesc& d, const MapLoadOptions& o = Options()) { Load(BuildTrnFile(d), o); }
  void Load(const TrnFile& f, const MapLoadOptions& o = Options()) { Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), o); }
  MapState& M() { return g_gameState->map; }
  // Dereferences without a check, so it is for coordinates inside the map; Map_GetPlotCell returns
  // null outside it, as after Map_Free.
  PlotCell& Cell(int x, int z) { return *Map_GetPlotCell(x, z); }
  // A member rather than a local, so it exists from before SetUp until after TearDown. Tests of
  // refused maps catch FatalError.
  FatalTrap trap_;
};

// Turns whole pixels into 16.16. It multiplies because tests pass negative pixels, and shifting a
// negative value left was undefined before C++20.
Vec3i Pixels(int x, int z) { return Vec3i{x * 65536, 0, z * 65536}; }
TrnDesc Flat(uint32_t version, uint32_t w, uint32_t h, int height = 0) {
  return MakeTrnDesc(version, w, h, [=](int, int) { return height; });
}

// --- Header, defaults and the mission's overrides --------------------------------------------

TEST_F(MapTest, WindGravityAndTidesByVersionAndMission) {
  // The file's values matter for 0x1020 and the mission's for 0x2000, except tides, which the
  // mission sets for both. A mission value of -1 means not given, while 0 counts as given for wind
  // and tides. Gravity is scaled so that 900 becomes 65536: 90 x 65536 / 900 = 6553 after
  // truncation. Gravity 0 falls back to the default 8155, the same result as 112.
  struct Case {
    const char* what;
    uint32_t version;
    uint32_t fileMin, fileMax, fileGravity;
    MissionMapSettings mission;
    int32_t minWind, maxWind, gravity;
    float tides;
  } cases[] = {
      {"0x2000 without mission values", 0x2000, 0, 0, 0, kMapSettingsNotGiven, 100, 2000, 8155, 0.5f},
      {"0x2000 with mission values", 0x2000, 0, 0, 0, {-1, 5, 0, 90, 20.0f, -1}, 5, 0, 6553, 20.0f},
      {"0x2000 mission gravity 0", 0x2000, 0, 0, 0, {-1, -1, 3000, 0, 0.0f, -1}, 100, 3000, 8155, 0.0f},
      {"0x2000 mission gravity 900", 0x2000, 0, 0, 0, {-1, -1, -1, 900, -1.0f, -1}, 100, 2000, 65536, 0.5f},
      {"0x1020 keeps its own", 0x1020, 3, 17, 225, {-1, 5, 0, 90, 1.5f, -1}, 3, 17, 16384, 1.5f},
      {"0x1020 gravity 0", 0x1020, 3, 17, 0, kMapSettingsNotGiven, 3, 17, 8155, 0.5f},
      {"0x1020 gravity 112", 0x1020, 0, 0, 112, kMapSettingsNotGiven, 0, 0, 8155, 0.5f},
  };
  // Loads one map over another without Map_Free in between, so values left from the previous case
  // would show up here too.
  for (const Case& c : cases) {
    TrnDesc d = Flat(c.version, 4, 4);
    d.minWind = c.fileMin;
    d.maxWind = c.fileMax;
    d.gravity = c.fileGravity;
    MapLoadOptions o = Options();
    o.settings = c.mission;
    Load(d, o);
    EXPECT_EQ(M().minWindSpeed, c.minWind) << c.what;
    EXPECT_EQ(M().maxWindSpeed, c.maxWind) << c.what;
    EXPECT_EQ(M().gravity, c.gravity) << c.what;
    EXPECT_FLOAT_EQ(M().tidalStrength, c.tides) << c.what;
  }
}

// Sides are 16 pixels per cell: 6 x 16 = 96 and 10 x 16 = 160. The camera limits are the pixel
// sizes less 32 across and 128 down, giving 64 and 32.
TEST_F(MapTest, SizesSeaLevelAndCameraLimits) {
  TrnFile f = BuildTrnFile(Flat(0x2000, 6, 10));
  f.SetWord(9, 0x1234);  // only the low byte is the sea level
  Load(f);
  EXPECT_EQ(M().seaLevel, 0x34);
  EXPECT_EQ(M().widthCells, 6);
  EXPECT_EQ(M().heightCells, 10);
  EXPECT_EQ(M().widthPixels, 96);
  EXPECT_EQ(M().heightPixels, 160);
  EXPECT_EQ(M().cameraLimitX, 64);
  EXPECT_EQ(M().cameraLimitY, 32);
}

TEST_F(MapTest, ViewBuffersAreSizedFromTheView) {
  MapLoadOptions o = Options();
  o.viewWidth = 500;   // 31 cells, 15 tiles, not a multiple of 32
  o.viewHeight = 320;  // 20 cells, 10 tiles
  Load(Flat(0x2000, 4, 4), o);
  EXPECT_EQ(M().viewCellsX, 31);
  EXPECT_EQ(M().viewCellsY, 20);
  EXPECT_EQ(M().viewTilesX, 15);
  EXPECT_EQ(M().viewTilesY, 10);
  // A tile is 32 pixels. Two spare columns are added to the 15 whole tiles, and one more because
  // 500 leaves a remainder of 20 pixels; 320 divides evenly, so the rows get just the two.
  EXPECT_EQ(M().fogColumns, 15 + 2 + 1);
  EXPECT_EQ(M().fogRows, 10 + 2);
  EXPECT_EQ(M().fogEntries, 216u);  // 18 x 12, already a multiple of 8
  ASSERT_NE(M().fogMask, nullptr);
  ASSERT_NE(M().sortUnitList, nullptr);
  EXPECT_EQ(M().mappedBytes, 8u);  // 4 x 4 / 2
}

// --- Cells, tiles and the minimap ------------------------------------------------------------

TEST_F(MapTest, Version1020CellsTakeHeightMetalAndFeatures) {
  // Height 10 x + z differs in every cell, so swapped axes or a wrong row stride would be noticed.
  // Cell i lies at x = i % 4, z = i / 4.
  TrnDesc d = MakeTrnDesc(0x1020, 4, 2, [](int x, int z) { return 10 * x + z; });
  d.metal = {1, 2, 3, 4, 5, 6, 7, 8};
  d.featureNames = {"tree", "rock"};
  d.features = {0, 1, 2, 251, 252, 255, 0xFF, 1};  // 2 and 251 lie past the name list
  MapLoadOptions o = Options();
  o.settings.surfaceMetal = 9;  // read by version 0x2000 maps only
  Load(d, o);
  const uint16_t want[8] = {0, 1, kCellFree, kCellFree, kCellFree, kCellFree, kCellFree, 1};
  for (int i = 0; i < 8; ++i) {
    const PlotCell& c = M().cells[i];
    EXPECT_EQ(c.height, 10 * (i % 4) + i / 4) << i;
    EXPECT_EQ(c.metal, i + 1) << i;
    // A freshly loaded cell has owner 10, one past the last player number, 9.
    EXPECT_EQ(PlotCell_GetOwner(&c), 10) << i;
    EXPECT_EQ(c.flags & ~kCellOwnerMask, 0) << i;
    EXPECT_EQ(c.groundOccupant | c.airOccupant, 0) << i;
    // The two rightmost columns are blocked map edges unless a feature stands there.
    const uint16_t code = (i % 4 >= 2 && want[i] == kCellFree) ? kCellBlocked : want[i];
    EXPECT_EQ(c.featureCode, code) << i;
  }
}

TEST_F(MapTest, Version2000CellsTakeSurfaceMetalVoidsAndFeatures) {
  // A raised, two-row map still leaves cells 4 and 5 free: nothing lies below the bottom row to
  // block it, and at height 20 it is drawn at 16 - 10 = 6, inside the map.
  TrnDesc d = Flat(0x2000, 4, 2, 20);
  d.featureNames = {"tree"};
  // Index 1 is past the single name, so it places no feature, and cell 2 then becomes blocked as
  // part of the right edge. Cells 0 and 7 keep their tree, the latter although it stands in that
  // edge.
  d.features = {0, kTrn2000Void, 1, 0xFFFB, 0xFFFF, 0xFFFD, 0xFFFA, 0};
  MapLoadOptions o = Options();
  o.settings.surfaceMetal = 0x107;  // cut to the metal byte
  Load(d, o);
  const uint16_t want[8] = {0, kCellVoid, kCellBlocked, kCellBlocked, kCellFree, kCellFree, kCellBlocked, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(M().cells[i].featureCode, want[i]) << i;
    EXPECT_EQ(M().cells[i].metal, 7) << i;
    EXPECT_EQ(PlotCell_GetOwner(&M().cells[i]), 10) << i;
  }
}

// With loadingSave set the file's features are left out but its voids still apply. Loading the
// same description again with the flag cleared shows that the features were there to be placed.
TEST_F(MapTest, LoadingASaveKeepsVoidsAndPlacesNoFeatures) {
  for (uint32_t version : {0x1020u, 0x2000u}) {
    TrnDesc d = Flat(version, 4, 12);  // tall enough that the top rows stay free
    d.featureNames = {"tree"};
    d.features.assign(48, Trn_NoFeature(version));
    // Index 5 is cell (1, 1) of a map 4 wide. Both features stand in columns 0 and 1 and in the
    // top rows, which edge blocking leaves alone here.
    d.features[0] = d.features[5] = 0;
    if (version == 0x2000) d.features[1] = kTrn2000Void;
    MapLoadOptions o = Options();
    o.loadingSave = 1;
    Load(d, o);
    EXPECT_EQ(Cell(0, 0).featureCode, kCellFree) << version;
    EXPECT_EQ(Cell(1, 1).featureCode, kCellFree) << version;
    EXPECT_EQ(Cell(1, 0).featureCode, version == 0x2000 ? kCellVoid : kCellFree) << version;
    o.loadingSave = 0;
    Load(d, o);
    EXPECT_EQ(Cell(0, 0).featureCode, 0) << version;
    EXPECT_EQ(Cell(1, 1).featureCode, 0) << version;
  }
}

TEST_F(MapTest, TileNumbersPastTheSetBecomeTileZero) {
  TrnDesc d = Flat(0x2000, 5, 5);  // 2 x 2 tiles: the odd last row and column have none
  d.tileCount = 3;
  // With three tiles the valid numbers are 0 to 2, so both 3, the first one past the set, and
  // 0xFFFF turn into 0.
  d.tileMap = {2, 3, 0xFFFF, 1};
  Load(d);
  ASSERT_EQ(M().tilesX, 2);
  ASSERT_EQ(M().tilesY, 2);
  EXPECT_EQ(std::vector<uint16_t>(M().tileMap, M().tileMap + 4), (std::vector<uint16_t>{2, 0, 0, 1}));
  ASSERT_EQ(M().tileSet->count, 3u);
  EXPECT_EQ(M().tileSet->graphics[0], 0);
  // Each tile takes 1024 bytes, 32 x 32 pixels, and the expected bytes equal the tile's number.
  // Offset 1029 falls in tile 1, and 3 x 1024 - 1 is the last byte of tile 2.
  EXPECT_EQ(M().tileSet->graphics[1024 + 5], 1);
  EXPECT_EQ(M().tileSet->graphics[3 * 1024 - 1], 2);
}

TEST_F(MapTest, MinimapIsReadFromEachVersionsWords) {
  for (uint32_t version : {0x1020u, 0x2000u}) {
    TrnDesc d = Flat(version, 4, 4);
    d.maxWind = 1;  // in a 0x1020 header this is word 11, never the minimap flag
    d.minimap = true;
    d.minimapWidth = 3;
    d.minimapHeight = 2;
    d.minimapPixels = {9, 8, 7, 6, 5, 4};
    Load(d);
    ASSERT_NE(M().minimap, nullptr) << version;
    EXPECT_EQ(M().minimap->width, 3);
    EXPECT_EQ(M().minimap->height, 2);
    EXPECT_EQ(std::vector<uint8_t>(M().minimap->pixels, M().minimap->pixels + 6), d.minimapPixels);
    // Loading again without a minimap must clear the pointer, or the previous map's picture would
    // remain.
    d.minimap = false;
    Load(d);
    EXPECT_EQ(M().minimap, nullptr) << version;
  }
}

TEST_F(MapTest, MinimapUsesTheLowHalvesOfItsSize) {
  TrnDesc d = Flat(0x2000, 4, 4);
  d.minimap = true;
  d.minimapWidth = 2;
  d.minimapHeight = 2;
  TrnFile f = BuildTrnFile(d);
  // Sets the third byte of each little-endian size word, adding 0x10000 to the 2 already there.
  // The pixels in the file remain enough for 2 x 2.
  for (int i = 0; i < 2; ++i) f.bytes[f.minimapAt + 4 * i + 2] = 0x01;  // 0x10002 x 0x10002
  Load(f);
  ASSERT_NE(M().minimap, nullptr);
  EXPECT_EQ(M().minimap->width, 2);
  EXPECT_EQ(M().minimap->height, 2);
}

// --- Refused maps ----------------------------------------------------------------------------

TEST_F(MapTest, UnknownVersionIsFatal) {
  TrnFile f = BuildTrnFile(Flat(0x2000, 4, 4));
  // Word 0 holds the version. The message prints it as eight hexadecimal digits, padded with
  // zeros.
  f.SetWord(0, 0x1234);
  try {
    Load(f);
    FAIL() << "loaded";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Unknown TRN version:  0x00001234");
  }
}

// Each case damages one thing in an otherwise good file, either one header word or the length. A
// refused load must throw before it touches the current map.
TEST_F(MapTest, DamagedMapsAreRefusedAndTheOldMapStays) {
  TrnDesc base = Flat(0x2000, 4, 4, 9);
  base.featureNames = {"tree"};
  base.minimap = true;
  base.minimapWidth = base.minimapHeight = 2;
  TrnDesc old = base;
  old.version = 0x1020;
  old.minimap = true;
  const TrnFile good = BuildTrnFile(base), goodOld = BuildTrnFile(old);
  struct Case {
    const char* what;
    const TrnFile* file;
    int word;  // -1: the file is cut to size bytes instead
    uint32_t value;
  } cases[] = {
      {"no version", &good, -1, 3},
      {"short header", &good, -1, 40},
      {"width 1", &good, 1, 1},
      {"height 0", &good, 2, 0},
      {"width 2001", &good, 1, 2001},
      {"height 0xFFFFFFFF", &good, 2, 0xFFFFFFFF},
      {"wider than the file", &good, 1, 2000},
      {"tile map past the end", &good, 3, uint32_t(good.bytes.size()) - 2},
      {"tile map offset 0xFFFFFFFF", &good, 3, 0xFFFFFFFF},
      {"cells past the end", &good, 4, uint32_t(good.bytes.size()) - 10},
      {"tiles past the end", &good, 5, uint32_t(good.bytes.size()) - 1000},
      {"tile count 0x00400000", &good, 6, 0x00400000},
      {"no tiles", &good, 6, 0},
      {"name count 0xFFFFFFFF", &good, 7, 0xFFFFFFFF},
      {"names past the end", &good, 8, uint32_t(good.bytes.size())},
      {"minimap size past the end", &good, 10, uint32_t(good.bytes.size()) - 4},
      {"0x1020 minimap size past the end", &goodOld, 14, uint32_t(goodOld.bytes.size()) - 4},
      {"0x1020 cells of 8 bytes past the end", &goodOld, 4, uint32_t(goodOld.bytes.size()) - 8 * 16 + 4},
      {"cut in the minimap pixels", &good, -1, uint32_t(good.bytes.size()) - 1},
  };
  for (const Case& c : cases) {
    // Loads a map unlike the damaged ones, 3 x 3 at height 77, so that a partial replacement shows
    // in its width, its heights or its cell pointer.
    Load(BuildTrnFile(Flat(0x2000, 3, 3, 77)));
    PlotCell* before = M().cells;
    TrnFile f = *c.file;
    // Cutting the file leaves its header words as they were, so offsets and sizes may now point
    // past the end. For example, dropping one byte cuts into the minimap's pixels.
    if (c.word < 0) f.bytes.resize(c.value);
    else f.SetWord(c.word, c.value);
    EXPECT_THROW(Load(f), FatalError) << c.what;
    EXPECT_EQ(M().cells, before) << c.what;
    EXPECT_EQ(M().widthCells, 3) << c.what;
    EXPECT_EQ(Map_GetCellHeightAt(1, 1), 77) << c.what;
  }
  // The undamaged files load, which shows that the refusals above come from the damage and not
  // from the base descriptions.
  for (const TrnFile* f : {&good, &goodOld}) EXPECT_NO_THROW(Load(*f));
}

// Sides of 2 and 2000 are the limits, as 1 and 2001 are refused above. The largest position, 31999
// x 65536 = 2,097,086,464, still fits in a signed 32-bit integer.
TEST_F(MapTest, LargestAndSmallestSidesAreAccepted) {
  Load(Flat(0x2000, 2, 2000, 3));
  EXPECT_EQ(Map_GetCellHeightAt(1, 1999), 3);
  Load(Flat(0x1020, 2000, 2, 4));
  EXPECT_EQ(Map_GetCellHeightAt(1999, 1), 4);
  Vec3i far = Pixels(31999, 31);
  EXPECT_EQ(Map_GetGroundHeight(&far), -1);
  Vec3i g;
  // Both coordinates lie outside the 32000 x 32 pixel map and are clamped to its last pixels
  // before the ground is looked up.
  Map_ScreenToGround(40000, 40000, &g);
  EXPECT_EQ(g.x, 31999 * 65536);
  EXPECT_EQ(g.y, 0);  // the last column has no ground height: the sea level
}

// --- Queries ---------------------------------------------------------------------------------

//   z0: 10  0 20
//   z1:  0 30  5
//   z2:  7  7  7
TrnDesc Grid3() {
  // Stored row by row, so (x, z) is h[3 * z + x]. The uneven corners make slopes fall as well as
  // rise, which is needed to tell truncation from rounding down.
  const int h[9] = {10, 0, 20, 0, 30, 5, 7, 7, 7};
  return MakeTrnDesc(0x2000, 3, 3, [&](int x, int z) { return h[3 * z + x]; });
}

// Interpolates along the top and bottom edges of the cell first, then between the two results,
// dividing by 16 at each step. Rounding down would turn -30 / 16 into -2 and give 8 in the first
// case instead of 9. Positions without a neighbour to the right or below return -1.
TEST_F(MapTest, GroundHeightIsBilinearAndTruncatesTowardZero) {
  Load(Grid3());
  struct Case {
    int32_t x, z;  // 16.16
    int32_t want;
  } cases[] = {
      {3 << 16, 0, 9},                      // 10 + (-30 / 16 = -1)
      {3 << 16, 5 << 16, 8},                // top 9, bottom 90 / 16 = 5, 9 + (-20 / 16 = -1)
      {(3 << 16) + 0xFFFF, 5 << 16, 8},     // the fraction of a pixel is not used
      {31 << 16, 31 << 16, 7},              // 30 + (-375 / 16 = -23) = 7, bottom 7
      {24 << 16, 8 << 16, 14},              // top 10, bottom 30 - 12 = 18, 10 + 4
      {0, 0, 10},
      {32 << 16, 0, -1},                    // the last column
      {0, 32 << 16, -1},                    // the last row
      {-1, 0, -1},
      {0, -1, -1},
  };
  for (const Case& c : cases) {
    Vec3i p{c.x, 0, c.z};
    EXPECT_EQ(Map_GetGroundHeight(&p), c.want) << c.x / 65536.0 << ", " << c.z / 65536.0;
  }
  EXPECT_EQ(Map_GetCellHeightAt(2, 0), 20);  // in the last column, where the ground height is -1
  EXPECT_EQ(Map_GetCellHeightAt(1, 2), 7);
  EXPECT_EQ(Map_GetCellHeightAt(3, 0), 0);
  EXPECT_EQ(Map_GetCellHeightAt(-1, 0), 0);
}

// A cell's range covers its own height and those of its right, lower and diagonal neighbours. At
// (2, 0) the right ones are missing, so just 20 and 5 count.
TEST_F(MapTest, HeightRangesTakeOnlyCornersInsideTheMap) {
  Load(Grid3());
  struct Case {
    int x, z, hi, lo;
  } cases[] = {{0, 0, 30, 0}, {1, 0, 30, 0}, {2, 0, 20, 5}, {1, 1, 30, 5}, {0, 2, 7, 7}, {2, 2, 7, 7}, {2, 1, 7, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cell(c.x, c.z).highestCorner, c.hi) << c.x << "," << c.z;
    EXPECT_EQ(Cell(c.x, c.z).lowestCorner, c.lo) << c.x << "," << c.z;
  }
  // A rectangle reaching outside is clipped; only its cells inside change.
  Cell(2, 2).height = 90;
  // A false value used as a marker: it must survive the first call, whose rectangle does not reach
  // this cell, and be replaced by the second.
  Cell(0, 0).highestCorner = 0;
  Map_ComputeHeightRanges(1 | 1 << 16, 5 | 5 << 16);
  EXPECT_EQ(Cell(1, 1).highestCorner, 90);
  EXPECT_EQ(Cell(2, 2).lowestCorner, 90);
  EXPECT_EQ(Cell(0, 0).highestCorner, 0);
  // Two signed 16-bit numbers are packed in each argument. The cast keeps the sign bits of -2 out
  // of the upper half, which would otherwise turn the other number into -1. The result is 30, the
  // highest of the corners 10, 0, 0 and 30.
  Map_ComputeHeightRanges(int32_t(uint16_t(-2) | 0u << 16), 3 | 1 << 16);
  EXPECT_EQ(Cell(0, 0).highestCorner, 30);
}

// The mid height is the average of a cell's highest and lowest corner. Pixel -5 / 16 truncates to
// column 0 and gets a height, while the cell lookup for the same position returns null; from -16
// on the column is -1 and both are outside.
TEST_F(MapTest, MidHeightDividesTowardZeroWhereCellsDoNot) {
  Load(Grid3());
  Vec3i minus5 = Pixels(-5, 0);
  EXPECT_EQ(Map_GetCellMidHeight(&minus5), 15);  // column 0: (30 + 0) / 2
  EXPECT_EQ(Map_GetPlotCellAt(&minus5), nullptr);
  Vec3i minus16 = Pixels(-16, 0);
  EXPECT_EQ(Map_GetCellMidHeight(&minus16), -1);
  Vec3i last = Pixels(47, 47);
  EXPECT_EQ(Map_GetCellMidHeight(&last), 7);
  Vec3i past = Pixels(48, 0);
  EXPECT_EQ(Map_GetCellMidHeight(&past), -1);
}

TEST_F(MapTest, CellLookups) {
  Load(Grid3());
  EXPECT_EQ(Map_GetPlotCell(2, 2), &M().cells[8]);
  EXPECT_EQ(Map_GetPlotCell(3, 0), nullptr);
  EXPECT_EQ(Map_GetPlotCell(0, -1), nullptr);
  // Pixel (17, 47) is in column 1, row 2, so the index is 2 x 3 + 1 = 7.
  Vec3i p = Pixels(17, 47);
  EXPECT_EQ(Map_GetPlotCellAt(&p), &M().cells[7]);
  Vec3i out = Pixels(0, 48);
  EXPECT_EQ(Map_GetPlotCellAt(&out), nullptr);
  // A further cell of a feature leads to its origin; one whose origin lies outside to none.
  Cell(2, 1).featureCode = kCellFeaturePart;
  // The distances are subtracted from the cell's own place: (2 - 2, 1 - 1) is cell (0, 0). For
  // cell (1, 2) below, 1 - 2 = -1 lies outside the map, so that lookup must return null.
  Cell(2, 1).originXDistance = 2;
  Cell(2, 1).originZDistance = 1;
  Cell(1, 2).featureCode = kCellFeaturePart;
  Cell(1, 2).originXDistance = 2;
  Vec3i part = Pixels(40, 20), broken = Pixels(20, 40), plain = Pixels(20, 20);
  EXPECT_EQ(Map_GetFeatureOriginCell(&part), &Cell(0, 0));
  EXPECT_EQ(Map_GetFeatureOriginCell(&broken), nullptr);
  EXPECT_EQ(Map_GetFeatureOriginCell(&plain), &Cell(1, 1));
  Vec3i corner;
  Map_GetCellPosition(1, 1, &corner);
  EXPECT_EQ(corner.x, 16 << 16);
  EXPECT_EQ(corner.y, 30 << 16);
  EXPECT_EQ(corner.z, 16 << 16);
  // The -7 is a raw 16.16 value, a small fraction of a pixel below 0. The far side is clamped to
  // the start of the last pixel, 47, not to the map's size of 48.
  Vec3i clamp{-7, 0, 90 << 16};
  Map_ClampPosition(&clamp);
  EXPECT_EQ(clamp.x, 0);
  EXPECT_EQ(clamp.z, 47 << 16);
}

// The z distance is the low byte of the word and the x distance the high byte.
TEST_F(MapTest, OriginWordJoinsTheDistanceBytes) {
  PlotCell c{};
  PlotCell_SetOriginWord(&c, 0x1234);
  EXPECT_EQ(c.originZDistance, 0x34);
  EXPECT_EQ(c.originXDistance, 0x12);
  EXPECT_EQ(PlotCell_GetOriginWord(&c), 0x1234);
}

// --- Screen to ground ------------------------------------------------------------------------

TEST_F(MapTest, ScreenToGroundOnFlatGroundIsTheSameRow) {
  Load(Flat(0x2000, 8, 20));
  for (int y : {0, 1, 15, 16, 37, 200, 319}) {
    Vec3i g;
    Map_ScreenToGround(50, y, &g);
    EXPECT_EQ(g.x, 50 << 16) << y;
    EXPECT_EQ(g.y, 0) << y;
    EXPECT_EQ(g.z, y << 16) << y;
  }
  Vec3i g;
  Map_ScreenToGround(-10, 400, &g);  // clamped to the map
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.z, 319 << 16);
  Map_ScreenToGround(500, 3, &g);
  EXPECT_EQ(g.x, 127 << 16);
}

// A point at height h and row z is drawn at z - h / 2, and the search must undo that. Sea level 40
// lifts the surface by 20 pixels, so row 37 shows z = 57. With 16 height per cell, h equals z and
// the drawn row is z / 2, so row 40 shows z = 80.
TEST_F(MapTest, ScreenToGroundOverTheSeaAndASlope) {
  struct Case {
    const char* what;
    int rise;  // height per row of cells
    uint8_t sea;
    int y;
    int32_t height, z;  // 16.16
  } cases[] = {
      {"sea 40 over flat ground", 0, 40, 37, 40 << 16, 57 << 16},
      {"slope on a row", 16, 0, 40, 80 << 16, 80 << 16},
      {"slope between rows", 16, 0, 45, 90 << 16, 90 << 16},
      // 64 + 2 x 16 / 12 pixels = 4,194,304 + 174,762 (truncated); ground 32 + 8 x 2 / 16
      {"gentle slope, fractional", 8, 0, 50, 33 << 16, 4369066},
  };
  for (const Case& c : cases) {
    TrnDesc d = MakeTrnDesc(0x2000, 4, 16, [&](int, int z) { return c.rise * z; });
    d.seaLevel = c.sea;
    Load(d);
    Vec3i g;
    Map_ScreenToGround(20, c.y, &g);
    EXPECT_EQ(g.y, c.height) << c.what;
    EXPECT_EQ(g.z, c.z) << c.what;
  }
}

// --- Edge blocking ---------------------------------------------------------------------------

std::string Codes() {
  std::string s;
  const MapState& m = g_gameState->map;
  for (int z = 0; z < m.heightCells; ++z) {
    for (int x = 0; x < m.widthCells; ++x) {
      const uint16_t c = Map_GetPlotCell(x, z)->featureCode;
      s += c == kCellBlocked ? '#' : c == kCellFree ? '.' : c == kCellVoid ? 'v' : c == kCellFeaturePart ? '+' : 'f';
    }
    s += '\n';
  }
  return s;
}

TEST_F(MapTest, EdgesAreBlockedAtTheRightTheTopAndTheBottom) {
  // 6 x 12 cells: the camera's lower limit is 192 - 128 = 64. From the bottom each cell drawn
  // below row 64 blocks the one above it: rows 11 .. 5 block rows 10 .. 4. Column 0 has two
  // high cells at the top (drawn at -20 and -4); row 2 is drawn at 32.
  TrnDesc d = Flat(0x2000, 6, 12);
  // Indexes 0 and 6 are cells (0, 0) and (0, 1), as the map is 6 wide.
  d.heights[0] = 40;
  d.heights[6] = 40;
  Load(d);
  EXPECT_EQ(Codes(),
            "#...##\n"
            "#...##\n"
            "....##\n"
            "....##\n"
            "######\n"
            "######\n"
            "######\n"
            "######\n"
            "######\n"
            "######\n"
            "######\n"
            "....##\n");
}

// Blocking replaces free cells and feature parts but leaves features and voids as they are, so of
// the top row just cell 1 changes.
TEST_F(MapTest, EdgeBlockingTakesOnlyFreeCellsAndFeatureParts) {
  TrnDesc d = Flat(0x2000, 4, 4);
  d.featureNames = {"rock"};
  d.features = {0, 0xFFFF, kTrn2000Void, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  Load(d);
  // Lower limit 64 - 128 < 0: every row below the top blocks the row above it.
  EXPECT_EQ(Codes(), "f#vf\n####\n####\n..##\n");
  Cell(0, 3).featureCode = kCellFeaturePart;
  // Runs the blocking again on the loaded map, so the changed cell is judged by the same rules
  // without a reload.
  Map_BlockEdges(0);
  EXPECT_EQ(Cell(0, 3).featureCode, kCellFeaturePart);  // row 3 is blocked by nothing below it
  Cell(0, 2).featureCode = kCellFeaturePart;
  Map_BlockEdges(0);
  EXPECT_EQ(Cell(0, 2).featureCode, kCellBlocked);
}

// On a map two cells wide the two blocked right columns are the whole map. The lower camera limit
// turns negative, 2 x 16 - 128 = -96, and the pass must still stay inside the cells.
TEST_F(MapTest, SmallestMapBlocksNothingOutsideItself) {
  Load(Flat(0x2000, 2, 2, 200));  // every row is drawn above 0 and below the camera's reach
  EXPECT_EQ(Codes(), "##\n##\n");
  EXPECT_EQ(M().cameraLimitX, 0);
  EXPECT_EQ(M().cameraLimitY, -96);
}

// A cell is lava when its lowest corner is at or below the sea level, so row 3, at exactly 30, is
// blocked and row 4, at 40, is free. The first load without lavaWorld shows that these cells are
// not blocked by the edges.
TEST_F(MapTest, LavaWorldBlocksEveryCellAtOrBelowTheSea) {
  // 4 x 20: the edges leave rows 0..16 of column 0 and rows 2..12 of column 1 free.
  TrnDesc d = MakeTrnDesc(0x2000, 4, 20, [](int x, int z) { return x == 0 ? 10 * z : 50; });
  d.seaLevel = 30;
  MapLoadOptions o = Options();
  Load(d, o);
  EXPECT_EQ(Cell(0, 2).featureCode, kCellFree);
  o.settings.lavaWorld = 1;
  Load(d, o);
  // Column 0's lowest corner at row z is 10 z (its right neighbour is 50): rows 0..3 are lava.
  for (int z = 0; z < 6; ++z) EXPECT_EQ(Cell(0, z).featureCode, z <= 3 ? kCellBlocked : kCellFree) << z;
  EXPECT_EQ(Cell(1, 4).featureCode, kCellFree);
}

// --- Saved games -----------------------------------------------------------------------------

TEST_F(MapTest, MetalRoundTripAndWrongSizes) {
  TrnDesc d = Flat(0x1020, 3, 3);
  d.metal = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Load(d);
  OrbaBank bank;
  Map_SaveMetal(&bank);
  // Clears the metal so that the values read afterwards can come from the bank alone.
  for (int i = 0; i < 9; ++i) M().cells[i].metal = 0;
  Map_LoadMetal(&bank);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(M().cells[i].metal, i + 1);

  ASSERT_TRUE(bank.SelectAccount("Metal"));
  bank.SelectBoxByName("Plotmap");
  bank.SeekBoxEnd();
  const uint8_t extra = 99;
  // Makes the saved box 10 bytes long for a map of 9 cells. A box of the wrong size is ignored as
  // a whole, so the first cell keeps 50; a bank without the account changes nothing either.
  bank.WriteBox(&extra, 1);
  for (int i = 0; i < 9; ++i) M().cells[i].metal = 50;
  Map_LoadMetal(&bank);
  EXPECT_EQ(M().cells[0].metal, 50);
  OrbaBank empty;
  Map_LoadMetal(&empty);
  EXPECT_EQ(M().cells[8].metal, 50);
}

TEST_F(MapTest, PlayerFeaturesKeepOnlyTheOwnerNibble) {
  Load(Flat(0x2000, 4, 2));
  // Gives cell i the owner i and adds other flag bits in two patterns. These bits lie outside the
  // owner's and must not reach the saved nibbles.
  for (int i = 0; i < 8; ++i) M().cells[i].flags = uint8_t((i << kCellOwnerShift) | (i & 1 ? 0x87 : 0x02));
  OrbaBank bank;
  Map_SavePlayerFeatures(&bank);
  ASSERT_TRUE(bank.SelectAccount("PlayerFeatures"));
  bank.SelectBoxByName("Plotmap");
  ASSERT_EQ(bank.GetBoxSize(), 4);
  uint8_t saved[4];
  bank.SeekBox(0);
  bank.ReadBox(saved, 4);
  // Two cells share a byte, the first one in the high nibble: owners 2 and 3 become 0x23.
  EXPECT_EQ(std::vector<uint8_t>(saved, saved + 4), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67}));
  // Sets every owner bit beforehand, so loading has to replace the owner and not merely add bits,
  // while the animation flag must survive.
  for (int i = 0; i < 8; ++i) M().cells[i].flags = uint8_t(kCellOwnerMask | kCellFlagAnimSlot);
  Map_LoadPlayerFeatures(&bank);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(PlotCell_GetOwner(&M().cells[i]), i) << i;
    EXPECT_EQ(M().cells[i].flags & ~kCellOwnerMask, kCellFlagAnimSlot) << i;
  }
}

// Nine cells give 9 / 2 = 4 bytes, which cover cells 0 to 7. Cell 8 is neither saved nor loaded
// and keeps the owner 5 set in between.
TEST_F(MapTest, PlayerFeaturesOfAnOddCellCountDropTheLastCell) {
  Load(Flat(0x2000, 3, 3));
  for (int i = 0; i < 9; ++i) M().cells[i].flags = uint8_t(3 << kCellOwnerShift);
  OrbaBank bank;
  Map_SavePlayerFeatures(&bank);
  bank.SelectAccount("PlayerFeatures");
  bank.SelectBoxByName("Plotmap");
  EXPECT_EQ(bank.GetBoxSize(), 4);
  for (int i = 0; i < 9; ++i) M().cells[i].flags = uint8_t(5 << kCellOwnerShift);
  Map_LoadPlayerFeatures(&bank);
  EXPECT_EQ(PlotCell_GetOwner(&M().cells[7]), 3);
  EXPECT_EQ(PlotCell_GetOwner(&M().cells[8]), 5);
}

TEST_F(MapTest, MappingRoundTripShareAndWrongSize) {
  Load(Flat(0x2000, 4, 4));
  ASSERT_EQ(M().mappedBytes, 8u);
  const uint16_t words[4] = {0x0001, 0x0004, 0x0005, 0x0200};
  std::memcpy(M().mappedBits, words, 8);
  // Each word holds one bit per player. Words with player 0's bit gain player 9's, so 0x0001
  // becomes 0x0201. It works one way: 0x0200 does not gain bit 0.
  Map_ShareMapping(0, 9);
  const uint16_t shared[4] = {0x0201, 0x0004, 0x0205, 0x0200};
  EXPECT_EQ(std::memcmp(M().mappedBits, shared, 8), 0);
  Map_ShareMapping(2, 10);  // no such player: nothing changes
  Map_ShareMapping(-1, 3);
  EXPECT_EQ(std::memcmp(M().mappedBits, shared, 8), 0);

  OrbaBank bank;
  Map_SaveMapping(&bank);
  std::memset(M().mappedBits, 0, 8);
  Map_LoadMapping(&bank);
  EXPECT_EQ(std::memcmp(M().mappedBits, shared, 8), 0);

  Load(Flat(0x2000, 4, 6));  // 12 bytes: the saved 8 do not fit
  Map_LoadMapping(&bank);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(M().mappedBits[i], 0) << i;
}

// Freeing resets the map's fields and leaves the queries usable: without a map they give null or
// -1, as they do for positions outside one.
TEST_F(MapTest, FreeClearsEveryField) {
  TrnDesc d = Flat(0x2000, 4, 4);
  d.minimap = true;
  d.minimapWidth = d.minimapHeight = 1;
  Load(d);
  // Set after loading, so that the value checked below is known to have passed through Map_Free.
  M().flags = 0x7;
  Map_Free();
  EXPECT_EQ(M().cells, nullptr);
  EXPECT_EQ(M().minimap, nullptr);
  EXPECT_EQ(M().widthCells, 0);
  EXPECT_EQ(M().gravity, 0);
  EXPECT_EQ(M().flags, 0x7);  // the game's sight rules outlive the map
  EXPECT_EQ(Map_GetPlotCell(0, 0), nullptr);
  Vec3i p = Pixels(1, 1);
  EXPECT_EQ(Map_GetGroundHeight(&p), -1);
}

// --- The mission's map file ------------------------------------------------------------------

class MapFileTest : public MapTest {
 protected:
  void SetUp() override {
    // Must come first, since it resets the game state that the campaign and its map path are then
    // stored in.
    MapTest::SetUp();
    std::filesystem::create_directories(dir_.File("content/Maps"));
    std::filesystem::create_directories(dir_.File("user"));
    Fixture_SetUserDir(dir_.File("user"));
    Files_SetContentRoot(dir_.File("content"));
    Campaign_Create(kGameTypeSkirmish);
    // Written after Campaign_Create, because the path lives in the campaign. It has a backslash
    // and lower case while the tests write Maps/HILL.TRN, so the lookup must cope with both
    // differences.
    std::snprintf(g_gameState->campaign->filePaths[kCampaignSlotMap], 256, "maps\\hill.trn");
  }
  TempDir dir_;
};

TEST_F(MapFileTest, LoadsTheMissionsMapWithItsSettings) {
  TrnDesc d = Flat(0x2000, 4, 4, 12);
  ASSERT_TRUE(Fixture_WriteHostFile(dir_.File("content/Maps/HILL.TRN"), BuildTrnFile(d).bytes));
  // Changes one setting: the maximum must come from the campaign, while the minimum, not given,
  // takes the default of 100.
  g_gameState->campaign->mapSettings.maxWindSpeed = 700;
  Map_Load();
  EXPECT_EQ(Map_GetCellHeightAt(3, 3), 12);
  EXPECT_EQ(M().maxWindSpeed, 700);
  EXPECT_EQ(M().minWindSpeed, 100);
}

// The loading screen's terrain bar reads 100 once the whole map is built, not just read.
TEST_F(MapFileTest, TerrainProgressReadsOneHundredOnceTheMapIsBuilt) {
  ASSERT_TRUE(Fixture_WriteHostFile(dir_.File("content/Maps/HILL.TRN"), BuildTrnFile(Flat(0x2000, 4, 4)).bytes));
  g_gameState->gameData.mapLoadProgress = 0;
  Map_Load();
  EXPECT_EQ(g_gameState->gameData.mapLoadProgress, 100);
}

// The view the map keeps its sizes for is the game view on a 640 x 480 screen: 512 x 416
// pixels right of the side panel and between the bars, not the whole screen.
TEST_F(MapFileTest, TheViewSizesAreTheGameViewsOnceItIsSet) {
  ASSERT_TRUE(Fixture_WriteHostFile(dir_.File("content/Maps/HILL.TRN"), BuildTrnFile(Flat(0x2000, 64, 64, 12)).bytes));
  // Must precede Map_Load, which derives the map's view and fog sizes from the view as it is at
  // that moment.
  View_SetViewport(640, 480);
  Map_Load();
  EXPECT_EQ(M().viewCellsX, 32);  // 512 / 16
  EXPECT_EQ(M().viewCellsY, 26);  // 416 / 16
  EXPECT_EQ(M().viewTilesX, 16);
  EXPECT_EQ(M().viewTilesY, 13);
  // 512 and 416 are both multiples of 32, so no extra column or row is added to the two spare
  // ones.
  EXPECT_EQ(M().fogColumns, 16 + 2);
  EXPECT_EQ(M().fogRows, 13 + 2);
}

// No map file is written here. The message is the path as the campaign holds it, not a path on the
// host.
TEST_F(MapFileTest, MissingMapFileIsFatalWithItsPath) {
  try {
    Map_Load();
    FAIL() << "loaded";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "maps\\hill.trn");
  }
}

}  // namespace
