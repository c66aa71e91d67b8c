#include "world/los.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "tests/support/anm_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/los_tables.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

GameState& gs() { return *g_gameState; }
Player& P(int i) { return g_gameState->players[i]; }

// A frame whose rows are given as text: '#' a sighted square, anything else transparent.
AnmFrameDesc MaskFrame(std::vector<std::string> rows, int16_t originX, int16_t originY) {
  AnmFrameDesc f = MakeFrameDesc(uint16_t(rows[0].size()), uint16_t(rows.size()), 0,
                                 [&](int x, int y) { return rows[size_t(y)][size_t(x)] == '#' ? 5 : 0; });
  f.originX = originX;
  f.originY = originY;
  return f;
}

const AnmFrameDesc kOneSquare = MaskFrame({"#"}, 0, 0);

class LosTest : public ::testing::Test {
 protected:
  void SetUp() override { Fixture_FreshGameState(); }
  void TearDown() override {
    Map_Free();
    LosTables_Free();
    gs().gameData.sequences.vismask = nullptr;
    Anm_FreeFile(masks_);
    for (int i = 0; i < kPlayerSlots; ++i) Player_ResizeSightBuffer(&P(i), 0, 0);
    gs().units = nullptr;
    gs().unitCount = 0;
  }

  // A map of w x h cells (w / 2 x h / 2 squares) with players 0 and 1, player 0 viewing.
  void MakeMap(int w, int h, uint16_t flags, std::function<int(int, int)> height = nullptr, uint8_t sea = 0) {
    TrnDesc d = MakeTrnDesc(0x2000, uint32_t(w), uint32_t(h), [&](int x, int z) { return height ? height(x, z) : 0; });
    d.seaLevel = sea;
    const TrnFile f = BuildTrnFile(d);
    Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    gs().map.flags = flags;
    for (int i = 0; i < 2; ++i) {
      Fixture_AddPlayer(i, kControllerHuman, i);
      Player_ResizeSightBuffer(&P(i), w, h);
    }
    gs().focusPlayer = 0;
  }

  // The "vismask" sequence; the pictures are taken from it by the next rebuild or table read.
  void SetMasks(const std::vector<AnmFrameDesc>& frames) {
    gs().gameData.sequences.vismask = nullptr;
    Anm_FreeFile(masks_);
    AnmSequenceDesc s{"vismask", false, frames, std::vector<uint16_t>(frames.size(), 1)};
    const std::vector<uint8_t> bytes = BuildAnmFile({s});
    masks_ = Anm_ParseFile(bytes.data(), bytes.size());
    ASSERT_NE(masks_, nullptr);
    gs().gameData.sequences.vismask = Anm_FindSequence(masks_, "vismask");
    LosTables_Load();
  }

  int SetTables(const std::string& text) {
    VksDocument doc;
    Vks_InitDocument(&doc);
    Vks_LoadMemory(&doc, text.data(), text.size(), 0, "los");
    const int taken = LosTables_Read(&doc);
    Vks_DestroyDocument(&doc);
    return taken;
  }

  // Flat heights for the walk: every square high = low = level.
  void FlatGrid(int level) {
    for (int i = 0; i < gs().los.gridWidth * gs().los.gridHeight; ++i)
      gs().los.heightGrid[2 * i] = gs().los.heightGrid[2 * i + 1] = uint8_t(level);
  }
  void SetGrid(int sx, int sz, int high, int low) {
    uint8_t* e = gs().los.heightGrid + 2 * (sz * gs().los.gridWidth + sx);
    e[0] = uint8_t(high);
    e[1] = uint8_t(low);
  }

  // The player's counters as rows of digits ('.' for 0).
  std::string Counts(const Player& p) {
    std::string s;
    for (int z = 0; z < p.losHeight; ++z) {
      for (int x = 0; x < p.losWidth; ++x) {
        const int c = Los_GetSightCount(&p, x, z);
        s += c == 0 ? '.' : c < 10 ? char('0' + c) : '+';
      }
      s += '\n';
    }
    return s;
  }
  uint64_t Total(const Player& p) {
    uint64_t t = 0;
    for (int z = 0; z < p.losHeight; ++z)
      for (int x = 0; x < p.losWidth; ++x) t += Los_GetSightCount(&p, x, z);
    return t;
  }
  uint16_t Mapped(int sx, int sz) { return gs().map.mappedBits[sz * (gs().map.widthCells / 2) + sx]; }

  // A unit of a type of its own: the sight distance and a model of eye pixels' height.
  Unit MakeUnit(Player* owner, int x, int y, int z, int16_t sight = 100, uint8_t eye = 0) {
    UnitType& type = types_.emplace_back();
    type.sightdistance = sight;
    type.box.maxY = eye << 16;
    Unit u{};
    u.typeIndex = 1;
    u.type = &type;
    u.owner = owner;
    u.position = Vec3i{x * 65536, y * 65536, z * 65536};
    return u;
  }

  AnmFile* masks_ = nullptr;
  std::deque<UnitType> types_;  // the units' types, which must not move
};

std::string Rows(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) s += std::string(r) + "\n";
  return s;
}

// ---- sight pictures ----

TEST_F(LosTest, PictureFrameFollowsTheSightDistance) {
  MakeMap(16, 16, kMapFlagLineOfSight);
  struct Case {
    int frames;
    int16_t distance;
    int picture;
  } cases[] = {
      {6, 100, 0},   // 100 / 32 - 5 is negative
      {6, 0, 0},     {6, -64, 0}, {6, 191, 0}, {6, 192, 1},
      {6, 320, 5},   // 10 - 5
      {6, 3000, 5},  // the last frame
      {4, 320, 3},   {1, 320, 0},
  };
  for (const Case& c : cases) {
    SetMasks(std::vector<AnmFrameDesc>(size_t(c.frames), kOneSquare));
    Unit u = MakeUnit(&P(0), 80, 1, 80, c.distance);
    Los_StampUnit(&u);
    EXPECT_EQ(u.losTableIndex, c.picture) << c.frames << " frames, distance " << c.distance;
    Los_UnstampUnit(&u);
  }
}

TEST_F(LosTest, PictureLandsByOriginAndDrawnRowAndIsClippedAtEveryEdge) {
  MakeMap(16, 16, kMapFlagLineOfSight);  // 8 x 8 squares
  SetMasks({MaskFrame({".#.", "###", ".#."}, 1, 1)});
  struct Case {
    const char* what;
    int x, y, z;
    std::string counts;
  } cases[] = {
      {"inside", 80, 1, 80,
       Rows({"........", "..1.....", ".111....", "..1.....", "........", "........", "........", "........"})},
      {"top left", 0, 1, 0,
       Rows({"11......", "1.......", "........", "........", "........", "........", "........", "........"})},
      {"bottom right", 255, 1, 255,
       Rows({"........", "........", "........", "........", "........", "........", ".......1", "......11"})},
      // 128 pixels up: drawn two squares higher.
      {"raised", 80, 128, 80,
       Rows({".111....", "..1.....", "........", "........", "........", "........", "........", "........"})},
      // x / 2^21 rounds toward zero: -40 pixels is square -1, not -2.
      {"left of the map", -40, 1, 80,
       Rows({"........", "........", "1.......", "........", "........", "........", "........", "........"})},
  };
  for (const Case& c : cases) {
    Unit u = MakeUnit(&P(0), c.x, c.y, c.z);
    Los_StampUnit(&u);
    EXPECT_EQ(Counts(P(0)), c.counts) << c.what;
    Los_UnstampUnit(&u);
    EXPECT_EQ(Total(P(0)), 0u) << c.what;
  }
}

TEST_F(LosTest, TwoUnitsOnOneSquareAndOneDiesLeavesItSeen) {
  MakeMap(16, 16, kMapFlagLineOfSight);
  SetMasks({kOneSquare});
  Unit a = MakeUnit(&P(0), 80, 1, 80), b = MakeUnit(&P(0), 90, 1, 70);
  Los_StampUnit(&a);
  Los_StampUnit(&b);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 2);
  Los_UnstampUnit(&b);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 1);
  EXPECT_EQ(Los_GetSightCount(&P(1), 2, 2), 0);  // another player's counters are its own
}

TEST_F(LosTest, MovingWithinTheSameSquareChangesNothingNotEvenTheExploredBits) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagMapping);
  SetMasks({kOneSquare});
  Unit u = MakeUnit(&P(0), 70, 1, 70);
  Los_StampUnit(&u);
  EXPECT_EQ(Mapped(2, 2), 1);
  gs().map.mappedBits[2 * 8 + 2] = 0;
  u.position.x += 20 << 16;  // 90: still square 2
  Los_UpdateUnit(&u);
  EXPECT_EQ(Mapped(2, 2), 0);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 1);
  u.position.x += 10 << 16;  // 100: square 3
  Los_UpdateUnit(&u);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 0);
  EXPECT_EQ(Los_GetSightCount(&P(0), 3, 2), 1);
  EXPECT_EQ(Mapped(3, 2), 1);
}

TEST_F(LosTest, WithoutSightPicturesAUnitSeesItsOwnSquare) {
  MakeMap(16, 16, kMapFlagLineOfSight);
  Unit u = MakeUnit(&P(0), 80, 64, 100, 320);  // square (2, 3 - 1)
  Los_StampUnit(&u);
  EXPECT_EQ(Counts(P(0)), Rows({"........", "........", "..1.....", "........", "........", "........", "........",
                                "........"}));
}

// ---- sight tables ----

TEST_F(LosTest, TableLinesAreTurnedByQuarterTurns) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  FlatGrid(0);
  ASSERT_EQ(SetTables(Fixture_LosVks({{{{2, 3}}}})), 1);
  Unit u = MakeUnit(&P(0), 144, 1, 144);  // eye 1: square (4, 4)
  Los_StampUnit(&u);
  // (2, -3), (3, 2), (-2, 3) and (-3, -2) from (4, 4).
  EXPECT_EQ(Counts(P(0)), Rows({"........", "......1.", ".1......", "........", "....1...", "........", ".......1",
                                "..1....."}));
}

TEST_F(LosTest, FirstPointOfALineShowsAndARidgeHidesWhatLiesBehind) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  ASSERT_EQ(SetTables(Fixture_LosVks({{{{1, 0}, {2, 0}, {3, 0}}}})), 1);
  struct Case {
    const char* what;
    std::vector<std::array<int, 4>> squares;  // x, z, high, low
    std::string counts;
  } cases[] = {
      {"flat ground shows every point", {},
       Rows({"..1.....", "..1.....", "111111..", "..1.....", "..1.....", "..1.....", "........", "........"})},
      // The ridge is the first point: seen, and it hides the two behind it.
      {"ridge first", {{3, 2, 200, 200}},
       Rows({"..1.....", "..1.....", "1111....", "..1.....", "..1.....", "..1.....", "........", "........"})},
      // The second point is hidden although its low height would lift the horizon; the third,
      // below a horizon it never raised, shows.
      {"hidden squares raise nothing", {{3, 2, 20, 20}, {4, 2, 15, 40}, {5, 2, 50, 50}},
       Rows({"..1.....", "..1.....", "1111.1..", "..1.....", "..1.....", "..1.....", "........", "........"})},
      // A point exactly on the horizon's line is hidden.
      {"level with the horizon", {{3, 2, 20, 20}, {4, 2, 30, 30}},
       Rows({"..1.....", "..1.....", "1111....", "..1.....", "..1.....", "..1.....", "........", "........"})},
      // A high first point cannot be hidden by the starting horizon.
      {"first point on a cliff", {{3, 2, 255, 255}, {1, 2, 255, 0}},
       Rows({"..1.....", "..1.....", "1111....", "..1.....", "..1.....", "..1.....", "........", "........"})},
  };
  for (const Case& c : cases) {
    FlatGrid(0);
    for (const auto& s : c.squares) SetGrid(s[0], s[1], s[2], s[3]);
    Unit u = MakeUnit(&P(0), 80, 10, 85);  // eye 10: square (2, (85 - 5) / 32 = 2)
    Los_StampUnit(&u);
    EXPECT_EQ(Counts(P(0)), c.counts) << c.what;
    Los_UnstampUnit(&u);
    EXPECT_EQ(Total(P(0)), 0u) << c.what;
  }
}

// Two lines share their first point (1, 0); the second leaves it for (2, 1). A ridge on the
// first line's second point hides the third, but not the second line's own second point: it
// continues the horizon of the shared point, not of the node walked just before it.
TEST_F(LosTest, ALineLeavingASharedStartKeepsTheHorizonOfThatStart) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  ASSERT_EQ(SetTables(Fixture_LosVks({{{{1, 0}, {2, 0}, {3, 0}}, {{1, 0}, {2, 1}}}})), 1);
  FlatGrid(0);
  SetGrid(4, 2, 200, 200);  // turned by quarter turns the lines go right, down, left and up
  Unit u = MakeUnit(&P(0), 80, 10, 85);  // square (2, 2), eye 10
  Los_StampUnit(&u);
  // The shared points are counted twice; (5, 2) lies behind the ridge; (4, 1) shows.
  EXPECT_EQ(Counts(P(0)), Rows({".11.....", "..2.1...", "12121...", "1.2.....", "..11....", "..1.....", "........",
                                "........"}));
  Los_UnstampUnit(&u);
  EXPECT_EQ(Total(P(0)), 0u);
}

// Four rays of reach 2 in a quarter: (1, 0), (2, 0) and three times (1, 1); turned, they fill
// the disc of radius 2 with its diagonal neighbours seen three times.
TEST_F(LosTest, RaysOfReachTwoFillTheirDisc) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  FlatGrid(0);
  ASSERT_EQ(SetTables(Fixture_LosVks({{}, {}, Fixture_LosRays(2, 4)})), 1);
  Unit u = MakeUnit(&P(0), 80, 1, 80, 64);  // table 2
  Los_StampUnit(&u);
  EXPECT_EQ(Counts(P(0)), Rows({"..1.....", ".313....", "11111...", ".313....", "..1.....", "........", "........",
                                "........"}));
}

TEST_F(LosTest, ClimbingFivePixelsKeepsTheStampAndSixRestamps) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  Unit u = MakeUnit(&P(0), 80, 10, 80);
  Los_StampUnit(&u);
  EXPECT_EQ(u.losTableIndex, 10);
  u.position.y = 15 << 16;
  Los_UpdateUnit(&u);
  EXPECT_EQ(u.losTableIndex, 10);
  u.position.y = 16 << 16;
  Los_UpdateUnit(&u);
  EXPECT_EQ(u.losTableIndex, 16);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 1);  // unstamped before it was stamped again
}

TEST_F(LosTest, TableSourceOutsideTheGridStampsNothingAndUnstampsNothing) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  ASSERT_EQ(SetTables(Fixture_LosVks({Fixture_LosRays(3, 8)})), 1);
  for (int x : {-10, 300}) {
    Unit u = MakeUnit(&P(0), x, 1, 80);
    u.lastLosCell[0] = 2;  // a stale square inside the grid must not be unstamped
    u.lastLosCell[1] = 2;
    Los_StampUnit(&u);
    EXPECT_EQ(u.losTableIndex, 0) << x;
    EXPECT_EQ(Total(P(0)), 0u) << x;
    Los_UnstampUnit(&u);
    EXPECT_EQ(Total(P(0)), 0u) << x;
  }
}

TEST_F(LosTest, WithoutTablesTheTableMethodSeesTheOwnSquare) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  ASSERT_EQ(LosTables_Count(), 0);
  Unit u = MakeUnit(&P(0), 80, 64, 100, 320);  // eye 64: (100 - 32) / 32 = 2
  Los_StampUnit(&u);
  EXPECT_EQ(Counts(P(0)), Rows({"........", "........", "..1.....", "........", "........", "........", "........",
                                "........"}));
}

// On flat ground nothing hides, so a table and a picture of the same squares see the same.
TEST_F(LosTest, BothMethodsSeeTheSamePlusOnFlatGround) {
  const std::string plus = Rows({"..1.....", "..1.....", "11111...", "..1.....", "..1.....", "........", "........",
                                 "........"});
  for (uint16_t method : {uint16_t(0), kMapFlagSightType}) {
    MakeMap(16, 16, kMapFlagLineOfSight | method);
    SetMasks({MaskFrame({"..#..", "..#..", "#####", "..#..", "..#.."}, 2, 2)});
    ASSERT_EQ(SetTables(Fixture_LosVks({{{{1, 0}, {2, 0}}}})), 1);
    Unit u = MakeUnit(&P(0), 80, 1, 80);
    Los_StampUnit(&u);
    EXPECT_EQ(Counts(P(0)), plus) << "method " << method;
    Los_UnstampUnit(&u);
    Map_Free();
  }
}

TEST_F(LosTest, HeightGridFromTheCornersThenSmoothed) {
  // Cells (column, row): (0, 1) = 40 is drawn above its row, (2, 2) = 100 too; (3, 3) = 30 is
  // drawn at row 33: v = 30 x 63 / 64 = 29.
  const int heights[4][4] = {{0, 0, 0, 0}, {40, 0, 0, 0}, {0, 0, 100, 0}, {0, 0, 0, 30}};
  MakeMap(4, 4, 0, [&](int x, int z) { return heights[z][x]; }, 5);
  // Before smoothing: (0,0) and (1,0) high 100 low 0, (0,1) 0 and 0, (1,1) high 30 low 0.
  struct Case {
    int sx, sz, high, low;
  } cases[] = {{0, 0, 66, 33}, {1, 0, 66, 33}, {0, 1, 5, 5}, {1, 1, 20, 10}};
  for (const Case& c : cases) {
    uint8_t high = 0, low = 0;
    ASSERT_TRUE(Los_GetGridHeights(c.sx, c.sz, &high, &low));
    EXPECT_EQ(high, c.high) << c.sx << "," << c.sz;
    EXPECT_EQ(low, c.low) << c.sx << "," << c.sz;
  }
  uint8_t high, low;
  EXPECT_FALSE(Los_GetGridHeights(2, 0, &high, &low));
  EXPECT_FALSE(Los_GetGridHeights(-1, 0, &high, &low));
}

TEST_F(LosTest, SquaresNoCornerReachesKeepTheStartingValuesSmoothed) {
  // Every corner of a column of height 255 is drawn above the map's second square row.
  MakeMap(4, 4, 0, [](int, int z) { return z < 2 ? 0 : 255; });
  uint8_t high = 0, low = 0;
  ASSERT_TRUE(Los_GetGridHeights(0, 1, &high, &low));
  EXPECT_EQ(high, 85);   // (255 + 0) / 3
  EXPECT_EQ(low, 170);   // (0 + 510) / 3
}

// ---- counters ----

TEST_F(LosTest, FiveHundredSourcesOnOneSquareCountExactly) {
  for (uint16_t method : {uint16_t(0), kMapFlagSightType}) {
    MakeMap(16, 16, kMapFlagLineOfSight | method);
    SetMasks({kOneSquare});
    std::vector<Unit> units(500, MakeUnit(&P(0), 80, 1, 80));
    for (Unit& u : units) Los_StampUnit(&u);
    EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 500) << method;
    for (Unit& u : units) Los_UnstampUnit(&u);
    EXPECT_EQ(Total(P(0)), 0u) << method;
    Map_Free();
  }
}

TEST_F(LosTest, CountersStopAtTheirEndsRatherThanWrap) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  // 300 lines of 256 points on one square: 76,800 counts from one source.
  LosTableDesc table(300, LosLineDesc(256, {1, 0}));
  ASSERT_EQ(SetTables(Fixture_LosVks({table})), 1);
  FlatGrid(0);
  Unit u = MakeUnit(&P(0), 80, 1, 80);
  Los_StampUnit(&u);
  EXPECT_EQ(Los_GetSightCount(&P(0), 3, 2), 65535);
  Los_UnstampUnit(&u);
  EXPECT_EQ(Los_GetSightCount(&P(0), 3, 2), 0);
}

// Many units stamped, moved at random and unstamped leave every counter at 0; with the
// pictures the counters after the moves are the ones a full rebuild makes.
TEST_F(LosTest, RandomStampsMovesAndUnstampsReturnEveryCounterToZero) {
  for (uint16_t method : {uint16_t(0), kMapFlagSightType}) {
    std::mt19937 random(1234 + method);
    MakeMap(48, 40, kMapFlagLineOfSight | kMapFlagMapping | method,
            [&](int x, int z) { return (x * 37 + z * 91 + x * z) % 120; }, 10);
    SetMasks({MaskFrame({"###", "###", "###"}, 1, 1), MaskFrame({"..#..", ".###.", "#####", ".###.", "..#.."}, 2, 2),
              MaskFrame({"#...#", ".#.#.", "..#.."}, 2, 0)});
    ASSERT_EQ(SetTables(Fixture_LosVks({Fixture_LosRays(2, 4), Fixture_LosRays(5, 12), Fixture_LosRays(9, 24)})), 1);
    auto coordinate = [&](int pixels) { return int(random() % uint32_t(pixels + 200)) - 100; };
    std::vector<Unit> units;
    for (int i = 0; i < 300; ++i)
      units.push_back(MakeUnit(&P(i % 2), coordinate(48 * 16), int(random() % 200), coordinate(40 * 16),
                               int16_t(random() % 400), uint8_t(random() % 40)));
    gs().units = units.data();
    gs().unitCount = uint32_t(units.size());
    for (Unit& u : units) Los_StampUnit(&u);
    EXPECT_GT(Total(P(0)), 300u) << method;
    for (int round = 0; round < 20; ++round) {
      for (Unit& u : units) {
        u.position.x += int32_t(random() % 41 - 20) * 65536;
        u.position.y = std::max(0, u.position.y + int32_t(random() % 21 - 10) * 65536);
        u.position.z += int32_t(random() % 41 - 20) * 65536;
        Los_UpdateUnit(&u);
      }
    }
    if (method == 0) {
      const std::string moved = Counts(P(0)) + Counts(P(1));
      Los_RebuildAll(0);
      EXPECT_EQ(Counts(P(0)) + Counts(P(1)), moved);
    }
    for (Unit& u : units) Los_UnstampUnit(&u);
    EXPECT_EQ(Total(P(0)), 0u) << method;
    EXPECT_EQ(Total(P(1)), 0u) << method;
    gs().units = nullptr;
    gs().unitCount = 0;
    Map_Free();
  }
}

// ---- temporary sources ----

TEST_F(LosTest, TemporarySourcesExpireInOrderAndTheTwentyFirstIsRefused) {
  MakeMap(40, 8, kMapFlagLineOfSight);  // 20 x 4 squares, no pictures: own squares
  for (int i = 0; i < kMaxSightSources; ++i) {
    const Vec3i at{(32 * i + 16) * 65536, 0, 16 * 65536};
    gs().clock.gameTime = i % 3;
    Los_AddSightSource(&at, 100, 0, 10);  // ends at tick 10, 11 or 12
  }
  const Vec3i extra{16 * 65536, 0, 80 * 65536};
  Los_AddSightSource(&extra, 100, 0, 10);
  EXPECT_EQ(gs().los.sourceCount, kMaxSightSources);
  EXPECT_EQ(Los_GetSightCount(&P(0), 0, 2), 0);
  EXPECT_EQ(Total(P(0)), 20u);

  gs().clock.gameTime = 11;  // those ending at 10 go
  Los_ExpireSightSources();
  ASSERT_EQ(gs().los.sourceCount, 13);
  int previous = -1;
  for (int i = 0; i < gs().los.sourceCount; ++i) {
    SightSource& s = gs().los.sources[i];
    EXPECT_EQ(s.square, s.ownSquare) << i;
    EXPECT_EQ(s.stamp, &s.ownStamp) << i;
    EXPECT_GT(s.ownSquare[0], previous) << i;
    EXPECT_NE(s.ownSquare[0] % 3, 0) << i;
    previous = s.ownSquare[0];
  }
  for (int x = 0; x < 20; ++x) EXPECT_EQ(Los_GetSightCount(&P(0), x, 0), x % 3 == 0 ? 0 : 1) << x;
  gs().clock.gameTime = 13;
  Los_ExpireSightSources();
  EXPECT_EQ(gs().los.sourceCount, 0);
  EXPECT_EQ(Total(P(0)), 0u);
}

TEST_F(LosTest, TemporarySourcesAreForTheViewingPlayerAndNeedLineOfSight) {
  MakeMap(16, 16, 0);
  const Vec3i at{80 * 65536, 0, 80 * 65536};
  Los_AddSightSource(&at, 100, 0, 10);
  EXPECT_EQ(gs().los.sourceCount, 0);
  gs().map.flags = kMapFlagLineOfSight;
  gs().focusPlayer = 1;
  Los_AddSightSource(&at, 100, 0, 10);
  EXPECT_EQ(gs().los.sourceCount, 1);
  EXPECT_EQ(Los_GetSightCount(&P(1), 2, 2), 1);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 0);
}

TEST_F(LosTest, ATemporarySourceOutlivesARebuildAndThenGoesExactly) {
  MakeMap(16, 16, kMapFlagLineOfSight);
  Unit u = MakeUnit(&P(0), 80, 1, 80);
  gs().units = &u;
  gs().unitCount = 1;
  Los_StampUnit(&u);
  const Vec3i at{80 * 65536, 0, 80 * 65536};
  Los_AddSightSource(&at, 100, 0, 5);
  Los_RebuildAll(0);
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 2);
  gs().clock.gameTime = 6;
  Los_ExpireSightSources();
  EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), 1);  // the unit still sees it
}

// ---- rebuild and notices ----

TEST_F(LosTest, RebuildFollowsTheMappingAndLineOfSightFlags) {
  struct Case {
    uint16_t flags;
    int reset;
    uint16_t otherWord;  // the mapped word of a square no unit sees
    uint16_t unitWord;   // and of the unit's square
    uint16_t otherCount, unitCount;
  } cases[] = {
      {kMapFlagMapping | kMapFlagLineOfSight, 1, 0, 1, 0, 1},
      {kMapFlagLineOfSight, 1, 0xFFFF, 0xFFFF, 0, 1},  // the first stamp maps even so
      {kMapFlagMapping, 1, 0, 0, 1, 1},                // nothing stamped: no mapping either
      {0, 1, 0xFFFF, 0xFFFF, 1, 1},
      {kMapFlagMapping | kMapFlagLineOfSight, 0, 0x1234, 0x1235, 0, 1},  // the words are kept
  };
  for (const Case& c : cases) {
    MakeMap(16, 16, c.flags);
    std::fill(gs().map.mappedBits, gs().map.mappedBits + 64, uint16_t(0x1234));
    Player_ResizeSightBuffer(&P(4), 16, 16);  // not in use: left alone
    P(4).losBuffer[0] = 7;
    P(1).losBuffer[0] = 9;
    Unit units[2] = {Unit{}, MakeUnit(&P(0), 80, 1, 80)};
    gs().units = units;
    gs().unitCount = 2;
    gs().radar.flags = 0;
    Los_RebuildAll(c.reset);
    EXPECT_EQ(Mapped(5, 5), c.otherWord) << c.flags;
    EXPECT_EQ(Mapped(2, 2), c.unitWord) << c.flags;
    EXPECT_EQ(Los_GetSightCount(&P(0), 5, 5), c.otherCount) << c.flags;
    EXPECT_EQ(Los_GetSightCount(&P(0), 2, 2), c.unitCount) << c.flags;
    EXPECT_EQ(Los_GetSightCount(&P(1), 0, 0), c.otherCount) << c.flags;
    EXPECT_EQ(Los_GetSightCount(&P(4), 0, 0), 7) << c.flags;
    EXPECT_EQ(gs().map.flags & kMapFlagFogPictureCurrent, 0) << c.flags;
    // The rebuild asks for a new mapped minimap and makes it at once: the request is taken and
    // the minimap is to be copied to the screen.
    EXPECT_EQ(gs().radar.flags & (kRadarFlagRebuildMapped | kRadarFlagCopy), kRadarFlagCopy) << c.flags;
    gs().units = nullptr;
    gs().unitCount = 0;
    Player_ResizeSightBuffer(&P(4), 0, 0);
    Map_Free();
  }
}

TEST_F(LosTest, OnlyTheViewingPlayersChangesMarkTheFogAndRadarStale) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagMapping);
  struct Case {
    int owner;
    bool stale;
  } cases[] = {{1, false}, {0, true}};
  for (const Case& c : cases) {
    gs().map.flags |= kMapFlagFogPictureCurrent;
    gs().radar.flags = 0;
    Unit u = MakeUnit(&P(c.owner), 80, 1, 80);
    Los_StampUnit(&u);
    EXPECT_EQ((gs().map.flags & kMapFlagFogPictureCurrent) == 0, c.stale) << c.owner;
    EXPECT_EQ(gs().radar.flags == kRadarFlagRebuildMapped, c.stale) << c.owner;
    gs().map.flags |= kMapFlagFogPictureCurrent;
    Los_UnstampUnit(&u);
    EXPECT_EQ((gs().map.flags & kMapFlagFogPictureCurrent) == 0, c.stale) << c.owner;
  }
}

TEST_F(LosTest, TheAccessorReadsNothingOutsideTheGrid) {
  MakeMap(16, 16, kMapFlagLineOfSight);
  P(0).losBuffer[0] = 3;
  P(0).losBuffer[63] = 4;
  EXPECT_EQ(Los_GetSightCount(&P(0), 0, 0), 3);
  EXPECT_EQ(Los_GetSightCount(&P(0), 7, 7), 4);
  for (auto [x, z] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}}) EXPECT_EQ(Los_GetSightCount(&P(0), x, z), 0);
  EXPECT_EQ(Los_GetSightCount(&P(5), 0, 0), 0);  // no buffer
  EXPECT_EQ(Los_GetSightCount(nullptr, 0, 0), 0);
}

// ---- the tables file ----

TEST_F(LosTest, TablesReadAsTheTextAllows) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  FlatGrid(0);
  const std::string plus1 = Rows({"........", "..1.....", ".111....", "..1.....", "........", "........", "........",
                                  "........"});
  struct Case {
    const char* what;
    std::string text;
    int tables;
    std::string counts;  // of a unit at square (2, 2) with sight 0
  } cases[] = {
      {"fewer pairs than the count", "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=3, 1, 0;}", 1, plus1},
      {"a lone last number", "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=2,1,0,7;}", 1, plus1},
      {"blanks and commas", "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1= 1 ,, 1  0 ;}", 1, plus1},
      {"a count with no pairs", "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=2;}", 1,
       Rows({"........", "........", "..1.....", "........", "........", "........", "........", "........"})},
      {"missing sections and lines", "[TABLEINFO]{numtables=2;}[TABLE2]{numlines=3;line2=1,1,0;}", 2,
       Rows({"........", "........", "..1.....", "........", "........", "........", "........", "........"})},
      {"no TABLEINFO", "[TABLE1]{numlines=1;line1=1,1,0;}", 0,
       Rows({"........", "........", "..1.....", "........", "........", "........", "........", "........"})},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetTables(c.text), 1) << c.what;
    EXPECT_EQ(LosTables_Count(), c.tables) << c.what;
    Unit u = MakeUnit(&P(0), 80, 1, 80, 0);
    Los_StampUnit(&u);
    EXPECT_EQ(Counts(P(0)), c.counts) << c.what;
    Los_UnstampUnit(&u);
  }
}

TEST_F(LosTest, HostileTablesAreRefusedWhole) {
  MakeMap(16, 16, kMapFlagLineOfSight | kMapFlagSightType);
  const std::string good = "[TABLE1]{numlines=1;line1=1,1,0;}";
  const char* hostile[] = {
      "[TABLEINFO]{numtables=65;}",
      "[TABLEINFO]{numtables=-1;}",
      "[TABLEINFO]{numtables=two;}",
      "[TABLEINFO]{numtables=99999999999999;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1025;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=-3;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=257,1,0;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=-1,1,0;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=1,1025,0;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=1,0,-2000;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=1,x,0;}",
      "[TABLEINFO]{numtables=1;}[TABLE1]{numlines=1;line1=1,1.5,0;}",
      "[TABLEINFO]{numtables=2;}[TABLE1]{numlines=1;line1=1,1,0;}[TABLE2]{numlines=2;line2=1,1,-0x3;}",
  };
  for (const char* text : hostile) {
    ASSERT_EQ(SetTables("[TABLEINFO]{numtables=1;}" + good), 1);
    ASSERT_EQ(LosTables_Count(), 1);
    EXPECT_EQ(SetTables(text), 0) << text;
    EXPECT_EQ(LosTables_Count(), 0) << text;
  }
}

}  // namespace
