/*
 * Checks how ground is rated as clear, rough or blocked for a movement class, from the smallest
 * rule upwards. Single cells come first, then a footprint with the ring around it, then the packed
 * map of codes a class keeps for its anchors. The map's full build and its local updates are
 * compared with the footprint rule on random terrain. The later tests follow units that become
 * obstacles by standing still, which depends on comparing a unit's footprintTick with the class's
 * standingThreshold, and the table of classes that is refreshed together.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "orders/motion.h"
#include "orders/moveclass.h"
#include "tests/support/feature_fixtures.h"
#include "tests/support/ascii_map.h"
#include "tests/support/unit_fixture.h"
#include "world/features.h"

namespace {

// Gives the classes of these tests the same limits, so only the footprint varies. Init runs first,
// because only some fields are overwritten here.
MovementClass MakeClass(int fx, int fz) {
  MovementClass c;
  MoveClass_Init(&c);
  c.footprintX = int16_t(fx);
  c.footprintZ = int16_t(fz);
  c.maxSlope = 20;
  c.badSlope = 10;
  c.maxWaterSlope = 8;
  c.badWaterSlope = 4;
  c.maxWaterDepth = 5;
  // A negative minimum depth allows ground above the sea: with the sea at 16, the highest corner
  // may reach 16 + 100 = 116.
  c.minWaterDepth = -100;
  return c;
}

// Releases the class's map when the scope ends, also when a failed ASSERT leaves the test early.
// It must be declared after the class it points to, so that it is destroyed first.
struct Freed {
  MovementClass* c;
  ~Freed() { MoveClass_Free(c); }
};

class PassabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state outlives a single test, as TearDown does not release it. The clock and the
    // features are therefore set anew each time.
    if (!g_gameState) GameState_Allocate();
    g_gameState->clock.gameTime = 1000;
    // Both types block ground units.
    Fixture_AddFeatureDefinitions({Fixture_PlainFeature("rock", {{"blocking", "1"}}),
                                   Fixture_PlainFeature("tree", {{"blocking", "1"}})});
    // The order of the names gives the numbers: rock is 0, tree is 1, and 2 is the first number
    // past the types.
    Feature_SetUpMap({"rock", "tree"});
  }
  void TearDown() override {
    Feature_FreeAll();
    Feature_FreeDefinitions();
  }
};

struct CellCase {
  const char* what;
  uint8_t low, high;
  uint16_t feature;
  // Distances back from the cell to the feature's origin. From cell (3, 2), distances 2 and 1 lead
  // to the rock at (1, 1), and 4 and 0 lead to (-1, 2), off the map.
  uint8_t backX, backZ;  // for 0xFFFE
  uint32_t want;
};

// Sea level 16; dry limits 20 / 10, wet limits 8 / 4; deepest ground 16 - 5 = 11; the highest
// corner may reach 16 + 100.
TEST_F(PassabilityTest, OneCellRatesByFeatureDepthAndSlope) {
  // Slope is the highest corner minus the lowest, and a limit itself still passes: 40 - 30 = 10 is
  // clear and 41 - 30 = 11 is rough. A cell whose lowest corner is under the sea uses the wet
  // limits, so 17 - 12 = 5 is already rough and 21 - 12 = 9 is blocked.
  const CellCase cases[] = {
      {"flat dry ground", 32, 32, kCellFree, 0, 0, kPassClear},
      {"slope at the bad limit", 30, 40, kCellFree, 0, 0, kPassClear},
      {"slope above the bad limit", 30, 41, kCellFree, 0, 0, kPassRough},
      {"slope at the maximum", 30, 50, kCellFree, 0, 0, kPassRough},
      {"slope above the maximum", 30, 51, kCellFree, 0, 0, kPassBlocked},
      {"wet cell, water bad limit", 12, 17, kCellFree, 0, 0, kPassRough},
      {"wet cell, water maximum", 12, 21, kCellFree, 0, 0, kPassBlocked},
      {"at the deepest ground", 11, 11, kCellFree, 0, 0, kPassClear},
      {"too deep", 10, 10, kCellFree, 0, 0, kPassBlocked},
      {"highest corner at its limit", 116, 116, kCellFree, 0, 0, kPassClear},
      {"highest corner too high", 117, 117, kCellFree, 0, 0, kPassBlocked},
      {"blocking feature type", 32, 32, 1, 0, 0, kPassBlocked},
      {"feature number past the types", 32, 32, 2, 0, 0, kPassBlocked},
      {"code 0xFFFB", 32, 32, 0xFFFB, 0, 0, kPassBlocked},
      {"void", 32, 32, kCellVoid, 0, 0, kPassBlocked},
      {"edge", 32, 32, kCellBlocked, 0, 0, kPassBlocked},
      {"part of a large rock", 32, 32, kCellFeaturePart, 2, 1, kPassBlocked},
      {"part whose origin is off the map", 32, 32, kCellFeaturePart, 4, 0, kPassBlocked},
      {"part whose origin holds an edge code", 32, 32, kCellFeaturePart, 3, 2, kPassClear},
      {"part whose origin is free", 32, 32, kCellFeaturePart, 0, 1, kPassClear},
  };
  AsciiMap map({"#.....", "......", "......"});
  map.Cell(1, 1).featureCode = 0;  // a rock's origin cell
  MovementClass c = MakeClass(1, 1);
  for (const CellCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The same cell serves each case, so all five fields are written each time and nothing carries
    // over.
    PlotCell& cell = map.Cell(3, 2);
    cell.lowestCorner = k.low;
    cell.highestCorner = k.high;
    cell.featureCode = k.feature;
    cell.originXDistance = k.backX;
    cell.originZDistance = k.backZ;
    EXPECT_EQ(Map_RateCellForMoveClass(&c, 3, 2), k.want);
  }
  EXPECT_EQ(Map_RateCellForMoveClass(&c, -1, 0), kPassBlocked);
  // The map is 6 wide, so 6 is the first column past it.
  EXPECT_EQ(Map_RateCellForMoveClass(&c, 6, 0), kPassBlocked);
}

TEST_F(PassabilityTest, BuildingsAndLongStandingUnitsBlockTheirCells) {
  AsciiMap map({"....", "....", "...."});
  // Valid unit numbers end at 3, which makes the occupant number 9 below refer to no unit; such a
  // cell is rated as if empty.
  FixtureUnitArray units(4);
  UnitMotion motion;
  units[1].motion = &motion;  // moving, entered at tick 995
  units[1].footprintTick = 995;
  units[2].motion = &motion;  // stood since tick 900
  units[2].footprintTick = 900;
  // Without motion the unit blocks regardless of how long it has stood.
  units[3].motion = nullptr;  // a building
  map.Cell(0, 0).groundOccupant = 1;
  map.Cell(1, 0).groundOccupant = 2;
  map.Cell(2, 0).groundOccupant = 3;
  map.Cell(3, 0).groundOccupant = 9;  // no such unit
  MovementClass c = MakeClass(1, 1);
  // A moving unit blocks if its tick lies before this one: 995 does not, 900 does.
  c.standingThreshold = 970;
  EXPECT_EQ(Map_RateCellForMoveClass(&c, 0, 0), kPassClear);
  EXPECT_EQ(Map_RateCellForMoveClass(&c, 1, 0), kPassBlocked);
  EXPECT_EQ(Map_RateCellForMoveClass(&c, 2, 0), kPassBlocked);
  EXPECT_EQ(Map_RateCellForMoveClass(&c, 3, 0), kPassClear);
}

TEST_F(PassabilityTest, AnAnchorIsClearOnlyWithAClearRingAroundItsFootprint) {
  AsciiMap map({
      "........",
      "........",
      "#.......",
      "........",
      "........",
      "........",
  });
  // A 2 x 2 footprint at (3, 2) covers columns 3 to 4 and rows 2 to 3, and its ring spans columns
  // 2 to 5 and rows 1 to 4. A blocked cell under the footprint blocks the anchor; in the ring it
  // only makes it rough.
  MovementClass c = MakeClass(2, 2);
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 3, 2), kPassClear);
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 1, 2), kPassRough);  // blocked left neighbour
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 1, 3), kPassRough);  // blocked upper-left corner
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 0, 2), kPassBlocked);
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 0, 0), kPassRough);  // the ring leaves the map
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 3, 0), kPassRough);
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 4, 2), kPassClear);
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 5, 2), kPassRough);  // the ring reaches the last column
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 6, 3), kPassBlocked);  // reaches the last column
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 3, 4), kPassBlocked);  // reaches the last row
  map.Cell(4, 3).highestCorner = 45;                             // rough inside
  EXPECT_EQ(Map_RateAreaForMoveClass(&c, 3, 2), kPassRough);
}

// The rectangle rule rates anything that reaches the last column or row 0, the separable build
// treats those cells as ground: the two agree wherever footprint and ring stay off them.
void ExpectBuildEqualsAnchorRule(const MovementClass& c, int w, int h) {
  for (int z = 0; z < h; ++z)
    for (int x = 0; x < w; ++x) {
      // The footprint ends at x + footprintX - 1 and the ring one further, which must stay below w
      // - 1. For a width of 16 and a footprint of 3, x = 11 is the last compared: it covers 11 to
      // 13 with the ring at 14.
      if (x + c.footprintX >= w - 1 || z + c.footprintZ >= h - 1) continue;
      // A failed ASSERT leaves just this helper, after the first mismatch; the calling loop
      // continues with its next round.
      ASSERT_EQ(c.Code(x, z), Map_RateAreaForMoveClass(&c, x, z)) << x << "," << z;
    }
}

// Cells are drawn with repetition, so a cell may be changed several times and fewer than count
// cells may differ in the end.
void Scatter(AsciiMap& map, std::mt19937& rng, int count) {
  for (int i = 0; i < count; ++i) {
    PlotCell& cell = map.Cell(int(rng() % uint32_t(map.width())), int(rng() % uint32_t(map.height())));
    switch (rng() % 4) {
      case 0: cell.featureCode = kCellBlocked; break;
      case 1: cell.featureCode = kCellFree; break;
      // Slopes from 0 to 29 reach past both the bad limit of 10 and the maximum of 20.
      case 2: cell.highestCorner = uint8_t(cell.lowestCorner + rng() % 30); break;
      // Flat heights from 8 to 37 include ground that is too deep, below 11, as well as shallow
      // water and dry land.
      default: cell.lowestCorner = cell.highestCorner = uint8_t(8 + rng() % 30); break;
    }
  }
}

TEST_F(PassabilityTest, TheSeparableBuildEqualsTheAnchorRule) {
  // A fixed seed repeats the same maps on each run, so a round number from a failure can be
  // reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 120; ++round) {
    // Sizes start at 3, where a large footprint may leave no anchor to compare; most of the value
    // of such rounds is that the build copes with them.
    const int w = 3 + int(rng() % 30), h = 3 + int(rng() % 30);
    AsciiMap map(w, h, {});
    Scatter(map, rng, int(rng() % uint32_t(w * h / 2 + 1)));
    MovementClass c = MakeClass(1 + int(rng() % 4), 1 + int(rng() % 4));
    Freed f{&c};
    // The map must be sized before it is built, since the codes are stored in what Resize sets up.
    c.Resize(uint32_t(w), uint32_t(h));
    c.BuildMap();
    SCOPED_TRACE(round);
    ExpectBuildEqualsAnchorRule(c, w, h);
  }
}

TEST_F(PassabilityTest, LocalRecomputeAfterChangesEqualsAFullBuild) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    const int w = 8 + int(rng() % 24), h = 8 + int(rng() % 24);
    AsciiMap map(w, h, {});
    Scatter(map, rng, w * h / 4);
    MovementClass c = MakeClass(1 + int(rng() % 3), 1 + int(rng() % 3));
    Freed f{&c};
    c.Resize(uint32_t(w), uint32_t(h));
    c.BuildMap();
    for (int change = 0; change < 10; ++change) {
      const int x = int(rng() % uint32_t(w)), z = int(rng() % uint32_t(h));
      const int sx = 1 + int(rng() % 3), sz = 1 + int(rng() % 3);
      // Cell changes are clipped to the map, but the rectangle passed below keeps its full size,
      // so RecomputeRect has to accept one that runs over the edge.
      for (int j = z; j < std::min(h, z + sz); ++j)
        for (int i = x; i < std::min(w, x + sx); ++i)
          map.Cell(i, j).featureCode = rng() % 2 ? kCellBlocked : kCellFree;
      // Both arguments pack x into the low 16 bits and z into the high ones. The update must also
      // reach anchors outside the rectangle whose footprint or ring touches it.
      c.RecomputeRect(uint32_t(x) | uint32_t(z) << 16, uint32_t(sx) | uint32_t(sz) << 16);
    }
    SCOPED_TRACE(round);
    ExpectBuildEqualsAnchorRule(c, w, h);
  }
}

// Each code takes two bits. Cell (x, z) is in word x + z / 16 * width, at bit 2 * (z % 16): with
// width 3, (1, 17) lands in word 4 at bit 2, and (2, 15) in word 2 at bit 30.
TEST_F(PassabilityTest, CodesPackSixteenCellsOfAColumnInAWord) {
  MovementClass c = MakeClass(1, 1);
  Freed f{&c};
  c.Resize(3, 20);
  ASSERT_NE(c.codes, nullptr);
  c.SetCode(1, 17, 3);
  c.SetCode(2, 15, 1);
  EXPECT_EQ(c.codes[1 + 1 * 3], 3u << 2);
  EXPECT_EQ(c.codes[2], 1u << 30);
  EXPECT_EQ(c.Code(1, 17), 3u);
  // Writing 0 must clear the old bits, not just OR new ones in; the word held only this code, so
  // it returns to 0.
  c.SetCode(1, 17, 0);
  EXPECT_EQ(c.codes[4], 0u);
  // An empty size drops the codes, and the guard's later call then meets a class without any.
  c.Resize(0, 0);
  EXPECT_EQ(c.codes, nullptr);
}

struct StandCase {
  int stoodFor;
  uint32_t want;
};

// A unit becomes an obstacle in a class's map only once it stood 30 ticks before a search.
TEST_F(PassabilityTest, UnitsStandingLongerThanThirtyTicksBlockAfterASearchsRefresh) {
  // The refresh sets the threshold to the current tick minus 30. After 30 ticks it equals the
  // unit's own tick of 500 and the unit does not block yet; after 31 it is 501 and the unit does.
  const StandCase cases[] = {{29, kPassClear}, {30, kPassClear}, {31, kPassBlocked}};
  for (const StandCase& s : cases) {
    SCOPED_TRACE(s.stoodFor);
    AsciiMap map(12, 12, {});
    FixtureUnitArray units(3);
    UnitMotion motion;
    Unit& standing = units[1];
    Unit& searcher = units[2];
    // Sharing one motion is enough, because here it only marks the units as not being buildings.
    standing.motion = searcher.motion = &motion;
    standing.plotX = 5;
    standing.plotZ = 5;
    map.Cell(5, 5).groundOccupant = 1;
    searcher.plotX = 1;
    searcher.plotZ = 1;
    map.Cell(1, 1).groundOccupant = 2;
    MovementClass c = MakeClass(1, 1);
    Freed f{&c};
    c.Resize(12, 12);
    g_gameState->clock.gameTime = 500;
    standing.footprintTick = 500;
    // Before the initial threshold of 470, so the first build treats the searcher as an obstacle
    // in its own cell.
    searcher.footprintTick = 400;
    c.standingThreshold = 470;
    c.BuildMap();
    EXPECT_EQ(c.Code(5, 5), kPassClear);
    EXPECT_EQ(c.Code(1, 1), kPassBlocked);  // the searcher stood long
    g_gameState->clock.gameTime = 500 + s.stoodFor;
    // Raises the threshold, brings the codes up to date and takes the searcher's own cell out of
    // the obstacles for the time of the search.
    c.RefreshForSearch(&searcher);
    EXPECT_EQ(c.standingThreshold, uint32_t(470 + s.stoodFor));
    EXPECT_EQ(c.Code(5, 5), s.want);
    EXPECT_EQ(c.Code(1, 1), kPassClear);  // never blocks its own search
    // The unit's tick must come out of the refresh unchanged, or it would seem to have just
    // arrived and would stop blocking others.
    EXPECT_EQ(searcher.footprintTick, 400);
    // Has to follow the search; until then the searcher's cell stays clear in the map.
    c.RefreshUnitArea(&searcher);  // the search ended
    EXPECT_EQ(c.Code(1, 1), kPassBlocked);
  }
}

// 30 - 30 and 31 - 30 give 0 and 1. With a threshold of 0 no tick lies before it, so units with
// motion do not block.
TEST_F(PassabilityTest, TheThresholdIsZeroEarlyInAGame) {
  AsciiMap map(6, 6, {});
  FixtureUnitArray units(2);
  UnitMotion motion;
  units[1].motion = &motion;
  MovementClass c = MakeClass(1, 1);
  g_gameState->clock.gameTime = 30;
  c.RefreshForSearch(&units[1]);
  EXPECT_EQ(c.standingThreshold, 0u);
  g_gameState->clock.gameTime = 31;
  c.RefreshForSearch(&units[1]);
  EXPECT_EQ(c.standingThreshold, 1u);
}

class ClassTableTest : public PassabilityTest {
 protected:
  // Frees the maps of the table's classes first, then lets the base fixture take down the
  // features.
  void TearDown() override {
    MoveClass_FreeAllMaps();
    PassabilityTest::TearDown();
  }
  // Fills a slot of the global table and returns a pointer into it. The name matters: a slot
  // without one is passed over when the maps are built.
  MovementClass* Name(int slot, int fx, int fz) {
    MovementClass* c = &MoveClass_Table()[slot];
    *c = MakeClass(fx, fz);
    c->name = Mem_StrDup("C");
    return c;
  }
};

// Uses slots 2 and 9 with gaps around them, so the build has to go through the table by name
// instead of stopping at the first empty slot.
TEST_F(ClassTableTest, GameStartBuildsEveryNamedClassAndChangesRefreshThem) {
  AsciiMap map(16, 16, {});
  MovementClass* a = Name(2, 1, 1);
  MovementClass* b = Name(9, 3, 2);
  g_gameState->movement.passabilityProgress = 0;
  MoveClass_BuildAllMaps();
  EXPECT_EQ(g_gameState->movement.passabilityProgress, 100);
  ASSERT_NE(a->codes, nullptr);
  ASSERT_NE(b->codes, nullptr);
  EXPECT_EQ(MoveClass_Table()[0].codes, nullptr);
  EXPECT_EQ(b->mapWidth, 16u);
  EXPECT_EQ(a->Code(7, 7), kPassClear);
  EXPECT_EQ(b->Code(5, 6), kPassClear);
  map.Cell(7, 7).featureCode = kCellBlocked;
  // Position and size are packed as for RecomputeRect, here one cell at (7, 7), and a single call
  // updates both classes.
  MoveClass_RefreshRect(7 | 7u << 16, 1 | 1u << 16);
  EXPECT_EQ(a->Code(7, 7), kPassBlocked);
  EXPECT_EQ(a->Code(6, 7), kPassRough);
  EXPECT_EQ(b->Code(5, 6), kPassBlocked);  // its 3 x 2 footprint covers (7, 7)
  // From (4, 5) the footprint covers columns 4 to 6 and rows 5 to 6, so (7, 7) is the corner of
  // its ring.
  EXPECT_EQ(b->Code(4, 5), kPassRough);
  ExpectBuildEqualsAnchorRule(*a, 16, 16);
  ExpectBuildEqualsAnchorRule(*b, 16, 16);
}

TEST_F(ClassTableTest, AUnitLiftingItsFootprintRefreshesOnlyWhereItWasAnObstacle) {
  AsciiMap map(10, 10, {});
  FixtureUnitArray units(3);
  UnitMotion motion;
  MovementClass* young = Name(0, 1, 1);
  MovementClass* old = Name(1, 1, 1);
  // The unit's tick of 200 lies between the two thresholds: not before 100, so it is no obstacle
  // for this class, but before 300, so it is one for the other.
  young->standingThreshold = 100;
  old->standingThreshold = 300;
  g_gameState->clock.gameTime = 400;
  Unit& u = units[1];
  u.motion = &motion;
  u.footprintTick = 200;
  u.plotX = u.plotZ = 4;
  map.Cell(4, 4).groundOccupant = 1;
  MoveClass_BuildAllMaps();
  EXPECT_EQ(young->Code(4, 4), kPassClear);
  EXPECT_EQ(old->Code(4, 4), kPassBlocked);
  // The cell has to be emptied before the refresh, which would otherwise rate it with the unit
  // still there.
  map.Cell(4, 4).groundOccupant = 0;  // lifted
  young->SetCode(4, 4, kPassBlocked);  // a stale code the refresh must leave alone
  // Compares the old tick with each class's threshold to pick the classes to recompute, and stamps
  // the unit with the current time, 400.
  MoveClass_RefreshObjectArea(&u);
  EXPECT_EQ(u.footprintTick, 400);
  EXPECT_EQ(young->Code(4, 4), kPassBlocked);
  EXPECT_EQ(old->Code(4, 4), kPassClear);
  // A building makes every class recompute.
  Unit& building = units[2];
  // Its motion is never set, which makes it a building. The code planted in the first class is
  // recomputed now and turns clear.
  building.plotX = building.plotZ = 4;
  MoveClass_RefreshObjectArea(&building);
  EXPECT_EQ(young->Code(4, 4), kPassClear);
}

}  // namespace
