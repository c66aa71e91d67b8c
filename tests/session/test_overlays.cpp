#include "session/overlays.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "platform/threads.h"
#include "session/console.h"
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

namespace {

uint64_t g_ms = 0;
uint64_t FakeClock() { return g_ms; }

// Timer units are 30 a second: 1000 milliseconds are 30 units.
class NetStatsLine : public testing::Test {
 protected:
  void SetUp() override {
    Sys_SetClock(FakeClock);
    g_ms = 10000;
    Console_NetStats() = NetStatistics{};
  }
  void TearDown() override {
    Console_NetStats() = NetStatistics{};
    Sys_SetClock(nullptr);
  }
  static std::string Line() {
    char text[128];
    Console_FormatNetStats(text);
    return text;
  }
};

TEST_F(NetStatsLine, RatesAreWorkedOutAtMostEveryThirtyUnitsAndNothingSentCompressesNothing) {
  EXPECT_EQ(Line(), "pS=   0 pR=   0 (S=0/   0, R=0/   0) C=  0%\n");
  NetCounters& c = Console_NetStats().counters;
  c.packetsSent = 20;
  c.bytesSent = 3000;
  c.bytesBeforeCompression = 4000;
  c.messagesSent = 50;
  c.packetsReceived = 10;
  c.bytesReceived = 1500;
  c.messagesReceived = 25;
  g_ms += 1000;  // 30 units: not more than 30
  EXPECT_EQ(Line(), "pS=   0 pR=   0 (S=0/   0, R=0/   0) C=  0%\n");
  g_ms += 1000;  // 60 units since the last computation: 20 x 30 / 60 = 10 and so on
  EXPECT_EQ(Line(), "pS=  10 pR=   5 (S=25/1500, R=12/ 750) C= 25%\n");
  // The rate query keeps its own time: 360 units since the clock's start.
  int32_t packets = -1, bytes = -1;
  Console_GetNetRates(&packets, &bytes);
  EXPECT_EQ(packets, 0);   // 10 x 30 / 360
  EXPECT_EQ(bytes, 125);   // 1500 x 30 / 360
}

TEST_F(NetStatsLine, TheCommandShowsTheLineAndStartsTheCountsAgainWhileTheRatesStay) {
  NetCounters& c = Console_NetStats().counters;
  c.typeBytes[3] = 100;
  c.typeBytes[kNetStatTypes - 1] = 23;
  c.typeCount[3] = 4;
  EXPECT_EQ(Console_SumNetCounters(), 123u);
  c.packetsSent = 60;
  const std::string before = Line();
  EXPECT_EQ(before, "pS=   6 pR=   0 (S=0/   0, R=0/   0) C=  0%\n");  // 60 x 30 / 300
  CommandArgs a{};
  a.tokens[0] = "NetStats";
  a.count = 1;
  Console_NetStatsCommand(a);
  EXPECT_TRUE(Console_NetStats().shown);
  EXPECT_EQ(Console_SumNetCounters(), 0u);
  EXPECT_EQ(Console_NetStats().counters.typeCount[3], 0u);
  EXPECT_EQ(Line(), before);
  Console_NetStatsCommand(a);
  EXPECT_FALSE(Console_NetStats().shown);
  c.bytesReceived = 9;
  Console_RegisterTables();
  EXPECT_EQ(Console_NetStats().counters.bytesReceived, 0u);
}

}  // namespace
