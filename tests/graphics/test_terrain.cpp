#include "graphics/terrain.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "graphics/camera.h"
#include "tests/support/session_fixture.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"

namespace {

constexpr uint8_t kBackground = 100;
constexpr uint8_t kFogFill = 7;  // GUI colour 0 in these tests

// The map region and the views of the tests, put back afterwards.
class TerrainTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    GameState& gs = *g_gameState;
    savedMap = gs.map;
    savedOptions = gs.settings.displayOptions;
    const Player& p = gs.players[0];
    savedPlayer = {p.playerNumber, p.losBuffer, p.losWidth, p.losHeight, p.losSize};
    savedRemap0 = gs.gui.remap[0];
    gs.map = MapState{};
    gs.settings.displayOptions = 0;
    gs.focusPlayer = 0;
    gs.gui.remap[0] = kFogFill;
    gs.players[0].playerNumber = 0;
    gs.players[0].losBuffer = nullptr;
    gs.players[0].losWidth = gs.players[0].losHeight = 0;
    for (AnmSequence*& s : gs.gameData.sequences.fog) savedFog.push_back(s), s = nullptr;
    g_gameState->camera = CameraState{};
    InstallArithmeticTables();  // gray c / 2
  }
  void TearDown() override {
    GameState& gs = *g_gameState;
    gs.map = savedMap;
    gs.settings.displayOptions = savedOptions;
    Player& p = gs.players[0];
    p.playerNumber = savedPlayer.number, p.losBuffer = savedPlayer.buffer;
    p.losWidth = savedPlayer.width, p.losHeight = savedPlayer.height, p.losSize = savedPlayer.size;
    gs.gui.remap[0] = savedRemap0;
    for (int i = 0; i < kFogSequenceCount; ++i) gs.gameData.sequences.fog[i] = savedFog[size_t(i)];
    RemoveColourTables();
  }
  static void Expect(const TestPicture& p, const std::function<uint8_t(int, int)>& expected) {
    for (int y = 0; y < p.surface.height; ++y)
      for (int x = 0; x < p.surface.width; ++x) ASSERT_EQ(p.at(x, y), expected(x, y)) << x << "," << y;
  }

  MapState savedMap{};
  struct {
    uint8_t number;
    uint16_t* buffer;
    int32_t width, height, size;
  } savedPlayer{};
  uint16_t savedOptions = 0;
  uint8_t savedRemap0 = 0;
  std::vector<AnmSequence*> savedFog;
};

// ---- Terrain ----------------------------------------------------------------------------------

// Tile t's pixel (x, y) is t x 100 + x x 3 + y, cut to a byte: distinct within a tile row.
uint8_t TilePixel(int t, int x, int y) { return uint8_t(t * 100 + x * 3 + y); }

class TerrainTiles : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    MapState& m = g_gameState->map;
    m.tilesX = 2, m.tilesY = 1;  // a 4 x 2 cell map: two tiles side by side
    m.widthCells = 4, m.heightCells = 2;
    tileMap = {1, 0};  // the right-hand tile first in the set
    for (int t = 0; t < 2; ++t)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) graphics[size_t(t) * 1024 + size_t(y) * 32 + x] = TilePixel(t, x, y);
    set.count = 2;
    set.graphics = graphics.data();
    m.tileMap = tileMap.data();
    m.tileSet = &set;
  }
  // The tile pixel of map pixel (mx, my), or the background past the map.
  uint8_t MapPixel(int mx, int my) const {
    if (mx < 0 || my < 0 || mx >= 64 || my >= 32) return kBackground;
    return TilePixel(tileMap[size_t(mx / 32)], mx % 32, my % 32);
  }
  std::vector<uint16_t> tileMap;
  std::vector<uint8_t> graphics = std::vector<uint8_t>(2048);
  TileSet set{};
};

TEST_F(TerrainTiles, TwoTilesAtAScrollOffset) {
  const struct {
    int32_t viewX, viewY;
    GfxRect viewport;
  } cases[] = {
      {16, 8, {128, 32, 175, 55}},   // a 48 x 24 view: half of the first tile, all of the second across
      {0, 0, {128, 32, 191, 63}},    // exactly the two whole tiles
      {48, 0, {128, 32, 159, 63}},   // the right half of the second tile, then past the map
      {5, 3, {130, 40, 200, 70}},    // an odd viewport corner
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewX << "," << c.viewY);
    g_gameState->camera.viewX = c.viewX, g_gameState->camera.viewY = c.viewY;
    g_gameState->view.viewport = c.viewport;
    TestPicture s(256, 128, kBackground);
    Map_DrawTerrain(&s.surface);
    Expect(s, [&](int x, int y) {
      const GfxRect& v = c.viewport;
      if (x < v.left || x > v.right || y < v.top || y > v.bottom) return kBackground;
      return MapPixel(x - v.left + c.viewX, y - v.top + c.viewY);
    });
    // The clip rectangle is the surface's own again.
    EXPECT_EQ(s.surface.clipRight, 255);
    EXPECT_EQ(s.surface.clipBottom, 127);
  }
}

TEST_F(TerrainTiles, TileNumbersPastTheSetAreNotDrawn) {
  tileMap[0] = 7;
  g_gameState->view.viewport = GfxRect{128, 32, 191, 63};
  TestPicture s(256, 128, kBackground);
  Map_DrawTerrain(&s.surface);
  Expect(s, [&](int x, int y) {
    if (x < 160 || x > 191 || y < 32 || y > 63) return kBackground;
    return TilePixel(0, x - 160, y - 32);
  });
}

// ---- Fog of war -------------------------------------------------------------------------------

// An 8 x 8 sight-cell map (16 x 16 plot cells); the focus player has explored the left half
// (sight columns 0..3) and, with sight buffers, sees sight columns 0..1.
class FogTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    MapState& m = g_gameState->map;
    m.widthCells = m.heightCells = 16;
    m.mappedBytes = 8 * 8 * 2;
    mapped.assign(64, 0);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 4; ++c) mapped[size_t(r) * 8 + c] = 1;  // player 0's bit
    m.mappedBits = mapped.data();
    m.fogColumns = m.fogRows = 5;
    m.fogEntries = 32;
    mask.assign(32, 0xEEEE);
    m.fogMask = mask.data();
    Player& p = g_gameState->players[0];
    sight.assign(64, 0);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 2; ++c) sight[size_t(r) * 8 + c] = 1;
    p.losBuffer = sight.data();
    p.losWidth = p.losHeight = 8;
    p.losSize = 64;
    g_gameState->camera.viewX = g_gameState->camera.viewY = 32;
    g_gameState->view.viewport = GfxRect{128, 32, 255, 159};
  }
  uint8_t Black(int col, int row) const { return Fog_Black(mask[size_t(row) * 5 + col]); }
  uint8_t Grey(int col, int row) const { return Fog_Grey(mask[size_t(row) * 5 + col]); }
  std::vector<uint16_t> mapped, mask, sight;
};

TEST_F(FogTest, MaskOverAHalfExploredMap) {
  // View (32, 32): 32 mod 32 < 16, so the span starts one sight cell up and left, at (0, 0).
  // Mask cell (m, n) has the sight cells m, m + 1 as its left and right corners: cell 3 meets
  // the unexplored column 4 on its right (2 | 8), cell 4 lies wholly in it (15).
  Map_BuildFogMask();
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    const uint8_t black[5] = {0, 0, 0, 10, 15};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(Black(col, row), black[col]) << col;
    // Without sight buffers there is no grey.
    for (int col = 0; col < 5; ++col) EXPECT_EQ(Grey(col, row), 0) << col;
  }
  // With them, sight columns 2.. are out of sight: cell 1 meets them on its right.
  g_gameState->map.flags = kMapFlagLineOfSight;
  Map_BuildFogMask();
  for (int row = 0; row < 5; ++row) {
    const uint8_t grey[5] = {0, 10, 15, 15, 15};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(Grey(col, row), grey[col]) << col << "," << row;
  }
  // Entries past the mask's cells are cleared too.
  for (size_t i = 25; i < mask.size(); ++i) EXPECT_EQ(mask[i], 0) << i;
}

TEST_F(FogTest, OutsideTheMapTheEdgeRowAndColumnContinue) {
  // View (0, 0) starts the span at sight cell (-1, -1): the first mask row and column have
  // their outer corners outside the map and take them from their inner ones.
  g_gameState->camera.viewX = g_gameState->camera.viewY = 0;
  Map_BuildFogMask();
  // Mask column m now meets sight columns m - 1 and m: column 4 meets 3 (explored) and 4 (not).
  for (int row = 0; row < 5; ++row) {
    const uint8_t black[5] = {0, 0, 0, 0, 10};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(Black(col, row), black[col]) << col << "," << row;
  }
  // Everything unexplored: the whole mask is black, the outer corners included.
  std::fill(mapped.begin(), mapped.end(), uint16_t(0));
  Map_BuildFogMask();
  for (int i = 0; i < 25; ++i) EXPECT_EQ(Fog_Black(mask[size_t(i)]), 15) << i;
  // At the far side: view (112, 112) with a 5 x 5 mask spans sight cells 3..8; the last mask
  // row and column straddle the map's edge and continue its last sight row and column.
  g_gameState->camera.viewX = g_gameState->camera.viewY = 112;  // 112 mod 32 = 16: no cell back
  Map_BuildFogMask();
  for (int i = 0; i < 25; ++i) EXPECT_EQ(Fog_Black(mask[size_t(i)]), 15) << i;
}

TEST_F(FogTest, DrawingFillsBlackAndGreysOutOfSight) {
  g_gameState->map.flags = kMapFlagLineOfSight;  // not current: the mask is built first
  TestPicture s(256, 192, kBackground);
  Map_DrawFog(&s.surface);
  EXPECT_TRUE(g_gameState->map.flags & kMapFlagFogPictureCurrent);
  // Offsets: 32 mod 32 = 0 < 16 gives -16; cell j spans x 112 + 32 j .. 143 + 32 j, row i
  // y 16 + 32 i .. 47 + 32 i, all clipped to the view (128..255, 32..159). Cells 2 and 3 are
  // wholly grey (halved by the GRAY TABLE), cell 4 wholly black; cell 1's partial grey and
  // cell 3's partial black need frames, which these tests do not load.
  Expect(s, [](int x, int y) {
    if (x < 128 || x > 255 || y < 32 || y > 159) return kBackground;
    if (x >= 240) return kFogFill;
    if (x >= 176) return uint8_t(kBackground / 2);
    return kBackground;
  });
}

TEST_F(FogTest, DitheredFogIsACheckerboardAndACurrentMaskIsKept) {
  g_gameState->settings.displayOptions = kDisplayDitheredFog;
  g_gameState->map.flags = kMapFlagFogPictureCurrent;  // the mask as it stands is drawn
  std::fill(mask.begin(), mask.end(), uint16_t(0));
  mask[0] = 15 << 8;  // cell (0, 0) wholly grey
  // View (48, 40): x offset 16 - 16 = 0, y offset -16 - 8 = -24; phase (48 + 40) mod 2 = 0.
  g_gameState->camera.viewX = 48, g_gameState->camera.viewY = 40;
  TestPicture s(256, 192, kBackground);
  Map_DrawFog(&s.surface);
  Expect(s, [](int x, int y) {
    const bool cell = x >= 128 && x <= 159 && y >= 32 && y <= 39;  // rows 8..39 clipped to the view
    return cell && (x + y) % 2 == 0 ? uint8_t(0) : kBackground;
  });
}

TEST_F(FogTest, PartialCellsDrawTheirFrames) {
  // "Gray1" and "Black1" with 15 frames each; frame k is 2 x 2 of colour 10 + k. Cell (0, 0)
  // has grey 3 (frame 2, grey-under: GRAY TABLE of what is under it where the frame is not
  // transparent) and black 6 (frame 5, drawn normally); variant (0 + 0 + v) mod 4 with
  // v = (48 + 16) / 32 + (48 + 16) / 32 = 4 picks the first sequences.
  std::vector<std::vector<uint8_t>> pixels(15);
  std::vector<AnmFrame> frames(15);
  std::vector<AnmSequenceEntry> entries(15);
  for (int k = 0; k < 15; ++k) {
    pixels[size_t(k)].assign(4, uint8_t(10 + k));
    frames[size_t(k)] = AnmFrame{2, 2, 0, 0, 0, 0, 0, 0, pixels[size_t(k)].data(), nullptr, nullptr};
    entries[size_t(k)] = {&frames[size_t(k)], 1};
  }
  AnmSequence seq{15, 0, "x", entries.data()};
  g_gameState->gameData.sequences.fog[kFogGray1] = &seq;
  g_gameState->gameData.sequences.fog[kFogBlack1] = &seq;
  g_gameState->map.flags = kMapFlagFogPictureCurrent;
  std::fill(mask.begin(), mask.end(), uint16_t(0));
  mask[0] = uint16_t(3 << 8 | 6);
  g_gameState->camera.viewX = g_gameState->camera.viewY = 48;  // offsets 0, 0: the cell at (128, 32)
  TestPicture s(256, 192, kBackground);
  Map_DrawFog(&s.surface);
  // The black frame is drawn over the grey one at the same place.
  Expect(s, [](int x, int y) { return x >= 128 && x <= 129 && y >= 32 && y <= 33 ? uint8_t(15) : kBackground; });
  mask[0] = uint16_t(3 << 8);
  TestPicture grey(256, 192, kBackground);
  Map_DrawFog(&grey.surface);
  Expect(grey, [](int x, int y) {
    return x >= 128 && x <= 129 && y >= 32 && y <= 33 ? uint8_t(kBackground / 2) : kBackground;
  });
}

// ---- Units in view ----------------------------------------------------------------------------

class HotUnitsTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    GameState& gs = *g_gameState;
    savedUnits = gs.units, savedCount = gs.unitCount, savedArray = gs.unitArray;
    gs.units = units;
    gs.unitCount = 8;
    gs.unitArray.unitsPerPlayer = 1;  // room for 10
    gs.unitArray.hotUnits = reinterpret_cast<uint8_t*>(hot);
    type.box.minX = type.box.minZ = -5 << 16;
    type.box.maxX = type.box.maxZ = 5 << 16;
    type.box.minY = 0, type.box.maxY = 10 << 16;
    MapState& m = gs.map;
    m.widthCells = m.heightCells = 16;
    cells.assign(256, PlotCell{});
    m.cells = cells.data();
    g_gameState->view.viewport = GfxRect{128, 32, 255, 159};  // map pixels 0..127, 0..127
    Fixture_SeeWithoutMap(16, 16);
  }
  void TearDown() override {
    Fixture_FreeSight();
    GameState& gs = *g_gameState;
    gs.units = savedUnits, gs.unitCount = savedCount, gs.unitArray = savedArray;
    TerrainTest::TearDown();
  }
  Unit& Place(int n, int32_t x, int32_t y, int32_t z, int player = 0, uint32_t layer = kUnitLayerGround) {
    Unit& u = units[n];
    u.typeIndex = 1, u.type = &type, u.unitNumber = uint16_t(n);
    u.owner = &g_gameState->players[player];
    u.position = {x << 16, y << 16, z << 16};
    u.flags = layer;
    return u;
  }
  std::vector<uint16_t> Listed() const {
    return std::vector<uint16_t>(hot, hot + g_gameState->unitArray.hotUnitCount);
  }
  Unit units[8]{};
  uint16_t hot[10] = {};
  UnitType type{};
  std::vector<PlotCell> cells;
  Unit* savedUnits = nullptr;
  uint32_t savedCount = 0;
  UnitArray savedArray{};
};

TEST_F(HotUnitsTest, UnitsWhoseBoxMeetsTheViewInArrayOrder) {
  Place(1, 60, 0, 60);
  Place(2, -5, 0, 60);    // right edge x = 0: touches the view's left column
  Place(3, -6, 0, 60);    // right edge -1: outside
  Place(4, 60, 0, 132);   // top = 132 - 5 - 5 = 122 (screen 154): inside
  Place(5, 60, 0, 170);   // top = 160 (screen 192): below the view
  Place(6, 60, 0, 60, 1).activity = kActivityCloaked;  // an enemy the focus player cannot see
  Place(7, 60, 0, 60, 1);                              // a seen enemy
  Select_BuildHotUnits();
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{1, 2, 4, 7}));
}

TEST_F(HotUnitsTest, AHighAirUnitStaysListedWhileItsGroundIsInView) {
  // At height 400 the box's top is 100 - 5 - 410 / 2 = -110 and its bottom 105 - 200 = -95,
  // above the view; in the air the bottom reaches the ground below (height 0): 105.
  Place(1, 60, 400, 100, 0, kUnitLayerAir);
  Place(2, 60, 400, 100, 0, kUnitLayerGround);
  Select_BuildHotUnits();
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{1}));
}

TEST_F(HotUnitsTest, TheListNeverOverflowsItsBlock) {
  g_gameState->unitArray.unitsPerPlayer = 0;  // a block of no entries
  Place(1, 60, 0, 60);
  Select_BuildHotUnits();
  EXPECT_EQ(g_gameState->unitArray.hotUnitCount, 0);
}

}  // namespace
