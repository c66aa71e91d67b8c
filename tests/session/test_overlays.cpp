#include "session/overlays.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "tests/support/pixels.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"

namespace {

constexpr uint8_t kBackground = 1;
constexpr uint8_t kGui0 = 200;  // GUI colour k is 200 + k here

// A 16 x 16-cell map whose heights come from the function, the sea at 20, seen from the map's
// corner on a 640 x 480 screen.
class Overlay : public testing::Test {
 protected:
  void Load(const std::function<int(int, int)>& height) {
    TrnDesc map = MakeTrnDesc(0x2000, 16, 16, height);
    map.seaLevel = 20;
    const TrnFile file = BuildTrnFile(map);
    Map_LoadFromMemory(file.bytes.data(), file.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    GameState& gs = *g_gameState;
    gs.camera = CameraState{};
    gs.view = ViewState{};
    View_SetViewport(640, 480);
    for (int i = 0; i < 16; ++i) gs.selection.interfaceColours[i] = uint8_t(kGui0 + i);
  }
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    g_gameState->inGameFrame.debugDisplay = 0;
    Console_Contour() = ContourSettings{};
  }
  void TearDown() override {
    g_gameState->inGameFrame.debugDisplay = 0;
    Console_Contour() = ContourSettings{};
    Map_Free();
  }
  static void Contour(const char* step, const char* offset) {
    CommandArgs a{};
    a.tokens[0] = "Contour";
    a.tokens[1] = step;
    a.tokens[2] = offset;
    a.count = 3;
    Console_ContourCommand(a);
  }
  TestPicture screen{640, 480, kBackground};
};

bool Untouched(const TestPicture& p) {
  for (uint8_t b : p.pixels)
    if (b != kBackground) return false;
  return true;
}

TEST_F(Overlay, WithTheDebugByteAtZeroAndNoContourStepNothingIsDrawn) {
  Load([](int, int) { return 10; });
  Contour("0", "0.75");
  EXPECT_EQ(Console_Contour().step, 0);
  EXPECT_EQ(Console_Contour().offset, 192);
  Console_DrawContourOverlay(&screen.surface);
  EXPECT_TRUE(Untouched(screen));
}

TEST_F(Overlay, CellOutlinesShowWhatLiesBelowTheSeaAndTheMarkedCells) {
  const struct {
    int height;
    int y;  // the top edge of the first row of cells: 32 - height / 2
    uint8_t colour;
  } cases[] = {{0, 32, kGui0 + 15}, {40, 12, kGui0 + 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    Load([&](int, int) { return c.height; });
    Map_GetPlotCell(0, 0)->flags |= 0x02;
    g_gameState->inGameFrame.debugDisplay = 2;
    TestPicture picture{640, 480, kBackground};
    Console_DrawContourOverlay(&picture.surface);
    EXPECT_EQ(picture.at(133, c.y), c.colour);
    EXPECT_EQ(picture.at(128, c.y + 5), c.colour);  // the left edge
    EXPECT_EQ(picture.at(133, c.y + 5), kBackground);
    // The diamond about the cell's middle (136, y + 8), two pixels each way, in GUI colour 15.
    EXPECT_EQ(picture.at(136, c.y + 6), kGui0 + 15);
    EXPECT_EQ(picture.at(137, c.y + 7), kGui0 + 15);
    EXPECT_EQ(picture.at(136, c.y + 8), kBackground);
    Map_Free();
  }
}

TEST_F(Overlay, ContourLinesCrossASlopeWhereTheirLevelsLie) {
  // The first column of cells rises from 0 to 32 from its left to its right corners.
  Load([](int x, int) { return x == 0 ? 0 : 32; });
  Contour("16", "8");  // levels 8 and 24
  Console_DrawContourOverlay(&screen.surface);
  // Level 8 lies 4 pixels into the cell and is drawn 4 pixels up: column 132 from row 28 of the
  // first cell on; level 24 at column 140 from row 20. Their colours: (8 - 20 + 256) / 16 = 15,
  // (24 - 20 + 256) / 16 = 16, which is entry 0 of the 16.
  for (int y = 28; y <= 44; ++y) EXPECT_EQ(screen.at(132, y), kGui0 + 15) << y;
  for (int y = 20; y <= 36; ++y) EXPECT_EQ(screen.at(140, y), kGui0 + 0) << y;
  EXPECT_EQ(screen.at(131, 30), kBackground);
  EXPECT_EQ(screen.at(133, 30), kBackground);
  EXPECT_EQ(screen.at(136, 30), kBackground);
  // The flat cells beyond have no level strictly inside their heights.
  for (int x = 145; x < 400; ++x) ASSERT_EQ(screen.at(x, 60), kBackground) << x;
}

TEST_F(Overlay, MapPointsAreProjectedWithTheirGroundHeight) {
  Load([](int, int) { return 40; });
  g_gameState->camera.viewX = 16;
  g_gameState->camera.viewY = 8;
  int32_t x = 0, y = 0;
  Console_ProjectCell(100, 60, &x, &y);
  // 100 - 16 + 128, 60 - 8 - 40 / 2 + 32.
  EXPECT_EQ(x, 212);
  EXPECT_EQ(y, 64);
  const Vec3i p{100 << 16, 0, 60 << 16};
  Console_ProjectPoint(&p, &x, &y);
  EXPECT_EQ(x, 212);
  EXPECT_EQ(y, 64);
  Console_DrawLineBetween(&screen.surface, 100, 60, 5, 0, 7);
  for (int i = 212; i <= 217; ++i) EXPECT_EQ(screen.at(i, 64), 7) << i;
  EXPECT_EQ(screen.at(218, 64), kBackground);
}

}  // namespace
