#include "session/overlays.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/commands.h"
#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "net/gamesync.h"
#include "net/messages.h"
#include "platform/threads.h"
#include "session/console.h"
#include "orders/movegoal.h"
#include "orders/pathfollower.h"
#include "orders/pathsearch.h"
#include "tests/support/motion_fixture.h"
#include "tests/support/path_fixtures.h"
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

// Timer units are 30 a second: 1000 milliseconds are 30 units. The counts come in through the
// network layer's traffic counters.
class NetStatsLine : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    Sys_SetClock(FakeClock);
    g_ms = 10000;
    Console_NetStats() = NetStatistics{};
    g_gameState->netMessages.traffic = NetTraffic{};
  }
  void TearDown() override {
    Console_NetStats() = NetStatistics{};
    g_gameState->netMessages.traffic = NetTraffic{};
    Sys_SetClock(nullptr);
  }
  static std::string Line() {
    char text[128];
    Console_FormatNetStats(text);
    return text;
  }
  static void Repeat(int n, const std::function<void()>& f) {
    for (int i = 0; i < n; ++i) f();
  }
};

TEST_F(NetStatsLine, RatesAreWorkedOutAtMostEveryThirtyUnitsAndNothingSentCompressesNothing) {
  EXPECT_EQ(Line(), "pS=   0 pR=   0 (S=0/   0, R=0/   0) C=  0%\n");
  // 20 packets of 200 bytes go out condensed to 150 each; 50 messages of 60 bytes.
  Repeat(20, [] { Console_CountNetPacket(200, 150, 1); });
  Repeat(50, [] { Console_CountNetMessage(5, 60, 1); });
  Repeat(10, [] { Console_CountNetPacket(150, 0, 0); });
  Repeat(25, [] { Console_CountNetMessage(5, 60, 0); });
  g_ms += 1000;  // 30 units: not more than 30
  EXPECT_EQ(Line(), "pS=   0 pR=   0 (S=0/   0, R=0/   0) C=  0%\n");
  g_ms += 1000;  // 60 units since the last computation: 20 x 30 / 60 = 10 and so on;
                 // (4000 - 3000) x 100 / 4000 = 25 percent saved
  EXPECT_EQ(Line(), "pS=  10 pR=   5 (S=25/1500, R=12/ 750) C= 25%\n");
  // The rate query keeps its own time: 360 units since the clock's start.
  int32_t packets = -1, bytes = -1;
  Console_GetNetRates(&packets, &bytes);
  EXPECT_EQ(packets, 0);   // 10 x 30 / 360
  EXPECT_EQ(bytes, 125);   // 1500 x 30 / 360
}

TEST_F(NetStatsLine, TheCommandShowsTheLineAndStartsTheCountsAgainWhileTheRatesStay) {
  Console_CountNetMessage(3, 100, 0);
  Console_CountNetMessage(kMsgTypeCount - 1, 23, 1);
  Console_CountNetMessage(1, 40, 1);  // below the counted types: bytes only, no type sum
  EXPECT_EQ(Console_SumNetCounters(), 123u);
  Repeat(60, [] { Console_CountNetPacket(10, 10, 1); });
  const std::string before = Line();
  // 300 units: 60 x 30 / 300 packets; one message each way; (23 + 40) and 100 bytes.
  EXPECT_EQ(before, "pS=   6 pR=   0 (S=0/   6, R=0/  10) C=  0%\n");
  CommandArgs a{};
  a.tokens[0] = "NetStats";
  a.count = 1;
  Console_NetStatsCommand(a);
  EXPECT_TRUE(Console_NetStats().shown);
  EXPECT_EQ(Console_SumNetCounters(), 0u);
  EXPECT_EQ(g_gameState->netMessages.traffic.typeCount[3][0], 0u);
  EXPECT_EQ(Line(), before);
  Console_NetStatsCommand(a);
  EXPECT_FALSE(Console_NetStats().shown);
  Console_CountNetMessage(7, 9, 0);
  Console_RegisterTables();
  EXPECT_EQ(g_gameState->netMessages.traffic.messageBytes[0], 0u);
}

}  // namespace

namespace {

// An 8 x 8 open map at height 32 with one blocked cell at (4, 1); the tank of the motion
// fixture (2 x 2 footprint) is unit 1 of the local player, selected.
class UnitOverlay : public testing::Test {
 protected:
  UnitOverlay()
      : world({"........", "....#...", "........", "........", "........", "........", "........", "........"}, 2) {
    GameState& gs = *g_gameState;
    gs.camera = CameraState{};
    gs.view = ViewState{};
    View_SetViewport(640, 480);
    for (int i = 0; i < 16; ++i) gs.selection.interfaceColours[i] = uint8_t(kGui0 + i);
    gs.localPlayer = 0;
    unit = &world.Spawn(1, 24, 104);
    unit->typeIndex = 1;
    unit->flags |= kUnitFlagSelected;
    gs.players[0].firstUnit = &world.units[1];
    gs.players[0].lastUnit = &world.units[1];
  }
  ~UnitOverlay() override {
    GameState& gs = *g_gameState;
    gs.inGameFrame.debugDisplay = 0;
    gs.players[0].firstUnit = gs.players[0].lastUnit = nullptr;
  }
  MotionWorld world;
  Unit* unit;
  TestPicture screen{640, 480, kBackground};
};

TEST_F(UnitOverlay, ModeOneShowsTheSelectedUnitsPassabilityAndTheSearchsArrows) {
  Path_CreateSearch();
  PathSearch* search = g_gameState->movement.pathSearch;
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->width, 8u);
  // Cell (1, 5) was reached going +x (direction 6) and is closed.
  search->cells[5 * 8 + 1] = PathCell{kPathClosed, 6};
  g_gameState->inGameFrame.debugDisplay = 1;
  Console_DrawContourOverlay(&screen.surface);
  // Anchor (4, 1) covers the blocked cell: its outline's top edge runs at y = 16 - 16 + 32.
  EXPECT_EQ(screen.at(196, 32), kGui0 + 12);
  // The cell (1, 5), clear: no outline at its top edge (y = 80 + 16).
  EXPECT_EQ(screen.at(148, 96), kBackground);
  // Its arrow: the cell's middle (24, 88) is at (152, 104); 7 pixels each way along x, and
  // barbs of 4 pixels turning back up and down from the head (159, 104).
  EXPECT_EQ(screen.at(146, 104), kGui0 + 13);
  EXPECT_EQ(screen.at(159, 104), kGui0 + 13);
  EXPECT_EQ(screen.at(157, 102), kGui0 + 13);
  EXPECT_EQ(screen.at(157, 106), kGui0 + 13);
  EXPECT_EQ(screen.at(152, 100), kBackground);
  Path_DestroySearch();
  // Without a selected unit the mode draws nothing but the contour (off here).
  unit->flags &= ~kUnitFlagSelected;
  TestPicture again{640, 480, kBackground};
  Console_DrawContourOverlay(&again.surface);
  EXPECT_TRUE(Untouched(again));
}

TEST_F(UnitOverlay, TheUnitPathJoinsTheWaypointsAndOutlinesTheGoalsFootprint) {
  LocalGroundFollower* f = world.Ground(1);
  ASSERT_NE(f, nullptr);
  const PathPoint points[3] = {{24, 104}, {64, 104}, {64, 40}};
  f->SetPath(points, 3);
  Console_DrawUnitPath(&screen.surface, unit);
  // Ground at 32 lifts every point by 16: (24, 104) is at (152, 120). With a path: colour 12.
  for (int x = 152; x <= 192; ++x) ASSERT_EQ(screen.at(x, 120), kGui0 + 12) << x;
  for (int y = 56; y <= 120; ++y) ASSERT_EQ(screen.at(192, y), kGui0 + 12) << y;
  EXPECT_EQ(screen.at(193, 100), kBackground);

  // A goal: the footprint (2 x 2 cells) at its first cell, in GUI colour 15.
  std::unique_ptr<UnitMission> mission = EventMission();
  mission->owner = unit;
  CircleGoal goal(mission.get(), 104 << 16, 40 << 16, 0);
  std::vector<uint32_t> seeds;
  goal.SeedCells(&seeds);
  ASSERT_FALSE(seeds.empty());
  const int32_t cx = int32_t(seeds[0] & 0xFFFF), cz = int32_t(seeds[0] >> 16);
  f->goal = &goal;
  TestPicture picture{640, 480, kBackground};
  Console_DrawUnitPath(&picture.surface, unit);
  const int32_t left = cx * 16 + 128, top = cz * 16 - 16 + 32;
  EXPECT_EQ(picture.at(left, top), kGui0 + 15);
  EXPECT_EQ(picture.at(left + 31, top + 31), kGui0 + 15);
  EXPECT_EQ(picture.at(left + 16, top + 16), kBackground);
  f->goal = nullptr;
}

}  // namespace
