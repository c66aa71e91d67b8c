/*
 * Checks how units and buildings are entered in the map's cells and buckets, and how searches,
 * build sites, placements and moves are answered from that data. A fixture builds the grids on a
 * flat map; its helpers set a unit's fields by hand and stamp it, and the tests then read cells,
 * flags and buckets back or ask whether something is allowed. The cells and buckets are reached
 * through the shared game state, so a unit is lifted before it is stamped on other cells, and the
 * fixture frees the grids at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "foundation/gamestate.h"
#include "tests/support/ascii_map.h"
#include "tests/support/unit_fixture.h"
#include "world/features.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// One pixel in 16.16 fixed point. A cell is 16 pixels wide, so cell x begins at x * 16 * U.
constexpr int32_t U = 65536;

// Gathers the numbers of visited units in a set, so tests can compare results without depending on
// the order of the visit. A unit visited twice would not show.
class Collect : public UnitVisitor {
 public:
  void Visit(Unit* unit) override { found.insert(unit->unitNumber); }
  std::set<int> found;
};

// A 32 x 32 open map at height 32 (sea 16) with its bucket grid, and units 1..count-1 owned by
// player 0 (human) or, for the listed slots, player 1 (remote).
class OccupancyTest : public testing::Test {
 protected:
  // The grids are built last, once the map and the unit array exist as members and the two
  // controllers are set.
  explicit OccupancyTest(int count = 12) : map(32, 32, {}), units(uint32_t(count)) {
    GameState* gs = g_gameState;
    gs->players[0].controller = kControllerHuman;
    gs->players[1].controller = kControllerRemote;
    // Slot 0 is left without an owner, since the number 0 in a cell means that no unit holds it.
    for (int k = 1; k < count; ++k) units[size_t(k)].owner = &gs->players[0];
    mobile.footprintx = mobile.footprintz = 1;
    mobile.bmcode = 1;
    mobile.maxslope = 10;
    mobile.maxwaterslope = 20;
    mobile.minwaterdepth = -255;
    mobile.maxwaterdepth = 20;
    Map_BuildGrids();
  }
  // The body of a destructor runs before the members are destroyed, so the map and the units still
  // exist while the grids are freed.
  ~OccupancyTest() override {
    Map_FreeGrids();
    Los_FreeMap();
  }
  // A mobile unit of the layer with its footprint's top-left cell at (x, z), stamped.
  Unit& Ground(int k, int x, int z, int size = 1, uint32_t layer = kUnitLayerGround) {
    Unit& u = units[size_t(k)];
    u.plotX = int16_t(x);
    u.plotZ = int16_t(z);
    u.footprintX = u.footprintZ = uint16_t(size);
    // The position is the middle of the footprint: cell 5 with size 2 gives 5 * 16 + 2 * 8 = pixel
    // 96.
    u.position = {(x * 16 + size * 8) * U, 32 * U, (z * 16 + size * 8) * U};
    // Only the layer bits are replaced. Marks from an earlier stamp, such as a wanted re-stamp,
    // stay on the unit.
    u.flags = (u.flags & ~kUnitLayerMask) | layer;
    u.type = &mobile;
    Map_StampUnitFootprint(&u);
    return u;
  }
  PlotCell& C(int x, int z) { return map.Cell(x, z); }

  AsciiMap map;
  FixtureUnitArray units;
  UnitType mobile{};
};

// Stamps sizes 1 to 4 at the same cell in both layers. The window checked reaches beyond the
// largest footprint, columns 5 to 8 and rows 7 to 10, so a stamp that is too wide shows up as well
// as one that is too small.
TEST_F(OccupancyTest, StampAndLiftCoverExactlyTheFootprintOfEachLayer) {
  for (uint32_t layer : {kUnitLayerGround, kUnitLayerAir})
    for (int size = 1; size <= 4; ++size) {
      Unit& u = Ground(1, 5, 7, size, layer);
      for (int z = 3; z < 13; ++z)
        for (int x = 3; x < 11; ++x) {
          const bool in = x >= 5 && x < 5 + size && z >= 7 && z < 7 + size;
          const uint16_t want = in ? 1 : 0;
          EXPECT_EQ(C(x, z).groundOccupant, layer == kUnitLayerGround ? want : 0) << size << " " << x << "," << z;
          EXPECT_EQ(C(x, z).airOccupant, layer == kUnitLayerAir ? want : 0) << size << " " << x << "," << z;
        }
      Map_RemoveUnitFootprint(&u);
      // After the lift the whole map is scanned, both layers at once through the OR, so a number
      // left behind anywhere is found. ASSERT stops at the first one instead of reporting up to
      // 1024 cells.
      for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(C(x, z).groundOccupant | C(x, z).airOccupant, 0) << size;
    }
}

// The last column and row, 31, count as outside. A footprint of 2 at column 30 covers 30 and 31
// and is therefore not stamped, though column 30 by itself would do.
TEST_F(OccupancyTest, AFootprintOffTheMapGoesToTheOutsideBucketUnstamped) {
  // Negative cells, and a footprint reaching the last column or row.
  const struct {
    int x, z, size;
  } cases[] = {{-1, 4, 1}, {4, -1, 1}, {31, 4, 1}, {4, 31, 1}, {30, 4, 2}};
  for (const auto& c : cases) {
    Unit& u = Ground(1, c.x, c.z, c.size);
    EXPECT_EQ(u.bucket, &g_gameState->occupancy.outside) << c.x << "," << c.z;
    // Takes the unit out of the outside bucket before the next case stamps the same unit again.
    Map_RemoveUnitFromMap(&u);
  }
  // Also covers footprints that lie partly on the map: cell (30, 4) must stay empty although the
  // unit of the last case starts there.
  for (int z = 0; z < 32; ++z)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(C(x, z).groundOccupant, 0);
}

// The result depends on who owns the unit already in the cell. A remote holder loses the cell to
// the newcomer, while a local holder keeps it. In both cases the unit left without the cell wants
// a re-stamp and the one that holds it is marked displaced.
TEST_F(OccupancyTest, ARemoteHolderGivesWayAndALocalOneRefuses) {
  units[1].owner = &g_gameState->players[1];
  Ground(1, 4, 4);
  Ground(2, 4, 4);
  EXPECT_EQ(C(4, 4).groundOccupant, 2);
  EXPECT_TRUE(units[1].flags & kUnitFlagRestamp);
  EXPECT_TRUE(units[2].flags & kUnitFlagDisplaced);

  // Unit 3 covers (8, 8) to (9, 9), so unit 4 contests just one of its four cells.
  Ground(3, 8, 8, 2);
  Ground(4, 9, 9);
  EXPECT_EQ(C(9, 9).groundOccupant, 3);
  EXPECT_TRUE(units[4].flags & kUnitFlagRestamp);
  EXPECT_TRUE(units[3].flags & kUnitFlagDisplaced);
  // The holder leaves: the refused unit takes its cell back and is settled.
  Map_RemoveUnitFootprint(&units[3]);
  EXPECT_EQ(C(9, 9).groundOccupant, 4);
  // Nobody else wanted (8, 8), so it becomes free, while (9, 9) passes to unit 4.
  EXPECT_EQ(C(8, 8).groundOccupant, 0);
  EXPECT_FALSE(units[4].flags & (kUnitFlagRestamp | kUnitFlagDisplaced));
  EXPECT_FALSE(units[3].flags & kUnitFlagDisplaced);
}

// A cell that already names the stamping unit is settled by the same rule: a local unit marks
// itself displaced and wanting a re-stamp and leaves the cell; a remote one takes it again.
TEST_F(OccupancyTest, StampingOverItselfIsAConflictWithItself) {
  Unit& local = Ground(1, 4, 4, 2);
  // A first stamp on free cells sets neither mark, so the marks checked next come from the second
  // stamp.
  EXPECT_FALSE(local.flags & (kUnitFlagRestamp | kUnitFlagDisplaced));
  Map_StampUnitFootprint(&local);
  EXPECT_TRUE(local.flags & kUnitFlagRestamp);
  EXPECT_TRUE(local.flags & kUnitFlagDisplaced);
  EXPECT_EQ(C(5, 5).groundOccupant, 1);

  units[2].owner = &g_gameState->players[1];
  Unit& remote = Ground(2, 10, 10);
  Map_StampUnitFootprint(&remote);
  EXPECT_TRUE(remote.flags & kUnitFlagRestamp);
  EXPECT_TRUE(remote.flags & kUnitFlagDisplaced);
  EXPECT_EQ(C(10, 10).groundOccupant, 2);

  // Lifting clears both, and the cells are free again.
  Map_RemoveUnitFootprint(&local);
  EXPECT_FALSE(local.flags & (kUnitFlagRestamp | kUnitFlagDisplaced));
  EXPECT_EQ(C(4, 4).groundOccupant, 0);
  EXPECT_EQ(C(5, 5).groundOccupant, 0);
}

// The 32 cells of a side are 512 pixels, cut into 4 buckets of 128 pixels. Buckets are stored row
// by row, so the unit at pixel (328, 168) is in column 328 / 128 = 2 and row 168 / 128 = 1, index
// 1 * 4 + 2 = 6.
TEST_F(OccupancyTest, BucketsFollowTheUnitAndDeathUnlinksIt) {
  Unit& u = Ground(1, 2, 2);  // bucket (0, 0)
  OccupancyState& o = g_gameState->occupancy;
  EXPECT_EQ(o.columns, 4);
  EXPECT_EQ(o.rows, 4);
  EXPECT_EQ(u.bucket, &o.buckets[0]);
  Map_RemoveUnitFootprint(&u);
  Ground(1, 20, 10);  // pixel (328, 168): bucket (2, 1)
  EXPECT_EQ(u.bucket, &o.buckets[1 * 4 + 2]);
  EXPECT_EQ(o.buckets[0].first, nullptr);
  EXPECT_EQ(o.buckets[6].first, &u);
  Map_RemoveUnitFromMap(&u);
  // Both ends of the link must go, the unit's bucket pointer and the head of the bucket's list. A
  // pointer left on either side would keep a dead unit reachable.
  EXPECT_EQ(u.bucket, nullptr);
  EXPECT_EQ(o.buckets[6].first, nullptr);
  EXPECT_EQ(C(20, 10).groundOccupant, 0);
}

// Compares three searches with a plain loop over the 11 units, which uses no cells or buckets.
// Units may overlap here, so a search that read only the occupant numbers would miss units whose
// cells another one holds. The fixed seed lets a failing round be repeated.
TEST_F(OccupancyTest, AreaQueriesMatchABruteForceScan) {
  std::mt19937 rng(7);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int k = 1; k < 12; ++k) {
    // The largest start, 27, with the largest size, 4, ends at column 30. No footprint reaches the
    // last column or row, so all units are stamped on the map.
    Unit& u = Ground(k, uniform(0, 27), uniform(0, 27), uniform(1, 4));
    // Anywhere inside the footprint's cells, to the 16.16 unit.
    u.position.x = u.plotX * 16 * U + uniform(0, u.footprintX * 16 * U - 1);
    u.position.z = u.plotZ * 16 * U + uniform(0, u.footprintZ * 16 * U - 1);
    // Stamped again so that the occupancy data is brought up to date with the changed position.
    // The cells already name this unit, so it gets the conflict marks, which the searches below
    // are not checked for.
    Map_StampUnitFootprint(&u);
  }
  for (int round = 0; round < 200; ++round) {
    // The rectangle is in cells and may start at -2 or run past column 31, so the search has to
    // cope with parts outside the map.
    const int x = uniform(-2, 30), z = uniform(-2, 30), w = uniform(1, 12), h = uniform(1, 12);
    Collect rect;
    Map_VisitUnitsInRect(x, z, w, h, &rect);
    const Vec3i centre{uniform(-50, 560) * U + uniform(0, U - 1), 0, uniform(-50, 560) * U};
    const int32_t radius = uniform(0, 200) * U;
    Collect disc, box;
    Map_ForEachUnitInRadius(&centre, radius, &disc);
    Map_VisitUnitsInBox(centre.x - radius, centre.z - radius, centre.x + radius, centre.z + radius, &box);
    std::set<int> wantRect, wantDisc, wantBox;
    for (int k = 1; k < 12; ++k) {
      const Unit& u = units[size_t(k)];
      // Two half-open ranges overlap when each starts before the other ends. A unit on columns 5
      // and 6 does not meet a rectangle from 7, as 7 < 5 + 2 is false.
      if (u.plotX < x + w && x < u.plotX + u.footprintX && u.plotZ < z + h && z < u.plotZ + u.footprintZ)
        wantRect.insert(k);
      // Offsets reach hundreds of pixels times 65536, so their squares need 64 bits. Shifting a
      // square by 32 leaves whole pixels: 1.5 squared is 2.25 and counts as 2, so a unit 1.5
      // pixels off on both axes is within radius 2, as 2 + 2 <= 4.
      const int64_t dx = int64_t(u.position.x) - centre.x, dz = int64_t(u.position.z) - centre.z;
      // Whole square pixels, each square rounded down.
      if ((dx * dx >> 32) + (dz * dz >> 32) <= (int64_t(radius) * radius >> 32)) wantDisc.insert(k);
      // The box includes its edges: a unit exactly one radius away on an axis is still found.
      if (std::abs(dx) <= radius && std::abs(dz) <= radius) wantBox.insert(k);
    }
    ASSERT_EQ(rect.found, wantRect) << round;
    ASSERT_EQ(disc.found, wantDisc) << round;
    ASSERT_EQ(box.found, wantBox) << round;
  }
}

// With radius 0 the rounded squares must add up to 0. Half a pixel gives 0.25, which rounds to 0
// and passes; a full pixel gives 1 and fails. Both changed positions stay in the bucket of their
// stamp, (1, 1), so no new stamp is needed.
TEST_F(OccupancyTest, RadiusZeroFindsOnlyUnitsOnTheCentrePixel) {
  Unit& a = Ground(1, 10, 10);
  Unit& b = Ground(2, 12, 10);
  a.position = {168 * U + U / 2, 0, 168 * U};  // within the centre's pixel
  b.position = {169 * U, 0, 168 * U};          // one pixel off
  const Vec3i centre{168 * U, 0, 168 * U};
  Collect found;
  Map_ForEachUnitInRadius(&centre, 0, &found);
  EXPECT_EQ(found.found, std::set<int>{1});
}

// The centre plus this radius does not fit in 32 bits. A search range that wrapped round would
// miss the units, so the test asks for both of them.
TEST_F(OccupancyTest, ARadiusPastTheCoordinatesRangeFindsEveryUnit) {
  Ground(1, 0, 0);
  Ground(2, 27, 27);
  const Vec3i centre{168 * U, 0, 168 * U};
  Collect found;
  Map_ForEachUnitInRadius(&centre, INT32_MAX, &found);
  EXPECT_EQ(found.found, (std::set<int>{1, 2}));
}

// ---- Buildings and yards --------------------------------------------------------------------

// A 2 x 2 building: the top row is occupied closed (0x04) and solid, the bottom row occupied
// open (0x02); all four cells level the site (0x08).
class BuildingTest : public OccupancyTest {
 protected:
  BuildingTest() {
    building.footprintx = building.footprintz = 2;
    building.bmcode = 0;
    building.maxslope = 8;
    building.minwaterdepth = -255;
    building.maxwaterdepth = 255;
    building.waterline = 4;
    // The type points at the fixture's own array, so a test that writes to yard changes the rules
    // for the next check without setting the type up again.
    building.yardMap = yard;
  }
  // Puts down a 2 x 2 building with its top-left cell at (x, z). Unlike Ground it replaces all the
  // unit's flags, so earlier marks are lost.
  Unit& Place(int k, int x, int z, bool open = false) {
    Unit& u = units[size_t(k)];
    u.plotX = int16_t(x);
    u.plotZ = int16_t(z);
    u.footprintX = u.footprintZ = 2;
    u.position = {(x * 16 + 16) * U, 32 * U, (z * 16 + 16) * U};
    u.flags = kUnitFlagBuilding;
    // The open bit has to be set before the stamp, because the yard state decides which cells the
    // building takes.
    u.scriptBits = open ? 0x4 : 0;
    u.type = &building;
    Map_StampUnitFootprint(&u);
    return u;
  }
  // One byte for each cell, row by row. 0x0D is 0x08 + 0x04 + 0x01 and 0x0A is 0x08 + 0x02, so the
  // two rows swap between held and free when the yard opens.
  uint8_t yard[4] = {0x0D, 0x0D, 0x0A, 0x0A};
  UnitType building{};
};

TEST_F(BuildingTest, TheYardStateDecidesTheCellsAndALiftRestoresThem) {
  const PlotCell before = C(6, 6);
  Unit& b = Place(1, 5, 5);
  EXPECT_EQ(C(5, 5).groundOccupant, 1);
  EXPECT_EQ(C(6, 5).groundOccupant, 1);
  EXPECT_EQ(C(5, 6).groundOccupant, 0);
  EXPECT_TRUE(C(5, 5).flags & kCellFlagYard);
  EXPECT_FALSE(C(5, 6).flags & kCellFlagYard);

  // Opening moves the building's number from the top row to the bottom row, so a unit can then use
  // the cells that were closed.
  Map_SetYardOpen(&b, 1);
  EXPECT_EQ(b.scriptBits & 0x4, 0x4);
  EXPECT_EQ(C(5, 5).groundOccupant, 0);
  EXPECT_EQ(C(5, 6).groundOccupant, 1);
  EXPECT_EQ(C(6, 6).groundOccupant, 1);

  Map_RemoveUnitFootprint(&b);
  for (int z = 5; z < 7; ++z)
    for (int x = 5; x < 7; ++x) {
      // The copy taken at (6, 6) serves for all four cells, since the flat open map is alike there
      // before the building is placed.
      EXPECT_EQ(C(x, z).groundOccupant, before.groundOccupant);
      EXPECT_EQ(C(x, z).flags, before.flags);
      EXPECT_EQ(C(x, z).lowestCorner, before.lowestCorner);
    }
}

// A unit may stand on the bottom row while the yard is closed, and opening would then need its
// cell. The change is refused as a whole: the open bit stays clear and the top row stays held.
TEST_F(BuildingTest, AYardDoesNotOpenOverAUnitOrAtTheEdge) {
  Unit& b = Place(1, 5, 5);
  Ground(2, 6, 6);  // on a cell the open yard would take
  EXPECT_EQ(Map_CanChangeYard(&b, 1), 0);
  Map_SetYardOpen(&b, 1);
  EXPECT_EQ(b.scriptBits & 0x4, 0);
  EXPECT_EQ(C(6, 6).groundOccupant, 2);
  EXPECT_EQ(C(5, 5).groundOccupant, 1);
  // Staying closed is allowed, as that state needs only the top row, which the building holds
  // itself.
  EXPECT_EQ(Map_CanChangeYard(&b, 0), 1);

  // Nothing stands on this yard, but its footprint touches column 0, and that alone refuses the
  // opening.
  Unit& edge = Place(3, 0, 10);
  EXPECT_EQ(Map_CanChangeYard(&edge, 1), 0);
}

TEST_F(BuildingTest, BuildSitesByEdgeOccupantSlopeAndWater) {
  Place(1, 10, 10);  // closed: top row occupied and solid
  // The rise from 32 to 48 is twice the building's maxslope of 8. Cell (20, 20) is the far corner
  // of the site at (19, 19).
  C(20, 20).highestCorner = 48;  // a slope of 16
  for (int z = 19; z < 21; ++z)
    for (int x = 23; x < 25; ++x) C(x, z).highestCorner = C(x, z).lowestCorner = 8;  // below the sea
  const struct {
    int x, z;
    uint16_t ignored;
    int allowed;
    const char* why;
  } cases[] = {
      {4, 4, 0, 1, "free flat ground"},   {0, 4, 0, 0, "column 0"},
      {4, 0, 0, 0, "row 0"},              {30, 4, 0, 0, "reaches the last column"},
      {4, 29, 0, 1, "stops short of the last row"}, {4, 30, 0, 0, "reaches the last row"},
      {10, 10, 0, 0, "solid yard cell"},  {10, 10, 1, 0, "solid even with the unit ignored"},
      {10, 9, 0, 0, "occupied cell"},     {10, 9, 1, 1, "occupied by the ignored unit"},
      {9, 11, 0, 1, "bottom row of the building is open ground while closed"},
      {19, 19, 0, 0, "slope above maxslope"}, {23, 19, 0, 1, "deep water within maxwaterdepth"},
  };
  // Ignoring unit 1 helps at (10, 9), where the site's 0x0A bottom row lies on the building. It
  // does not help at (10, 10), where the site's 0x0D top row does.
  for (const auto& c : cases) EXPECT_EQ(Map_CanBuildAt(&building, int16_t(c.x), int16_t(c.z), c.ignored, nullptr), c.allowed) << c.why;
  // A closed-occupied cell without the solid bit fails unless its unit is the ignored one.
  yard[0] = yard[1] = 0x0C;
  EXPECT_EQ(Map_CanBuildAt(&building, 9, 9, 0, nullptr), 0);
  EXPECT_EQ(Map_CanBuildAt(&building, 9, 9, 1, nullptr), 1);
  // The water case: lowest corner 8, the build height follows it.
  ASSERT_EQ(Map_CanBuildAt(&building, 23, 19, 0, nullptr), 1);
  EXPECT_EQ(Map_GetBuildSiteHeight(), 8);
  building.maxwaterdepth = 7;  // 8 < 16 - 7
  EXPECT_EQ(Map_CanBuildAt(&building, 23, 19, 0, nullptr), 0);
  // A refused site sets the height back to 0, so the value has to be read right after a check that
  // succeeded.
  EXPECT_EQ(Map_GetBuildSiteHeight(), 0);
}

TEST_F(BuildingTest, WithoutLevelCellsTheHeightIsSeaLevelLessTheWaterline) {
  for (uint8_t& y : yard) y = 0;
  C(4, 4).highestCorner = 200;  // terrain does not matter
  C(4, 4).metal = 3;
  C(5, 5).metal = 4;
  ASSERT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 1);
  EXPECT_EQ(Map_GetBuildSiteHeight(), 16 - 4);
  EXPECT_EQ(Map_GetBuildSiteMetal(), 7);
  // This call runs its own site check: it gives the same 12 for the allowed site and 0 for the
  // refused one at column 0.
  EXPECT_EQ(Map_GetBuildHeight(&building, 4, 4), 12);
  EXPECT_EQ(Map_GetBuildHeight(&building, 0, 4), 0);
  // A 0x10 cell may not rise above that height.
  yard[0] = 0x10;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 0);
}

TEST_F(BuildingTest, AGeothermalCellNeedsAGeothermalFeature) {
  FeatureState& f = g_gameState->features;
  // The types array is local to this test, so the old feature state is kept and put back at the
  // end. The checks are EXPECT, which lets a failing one still reach that line.
  const FeatureState saved = f;
  FeatureType types[2] = {};
  types[0].flags = kFeatureGeothermal;
  types[1].flags = kFeatureIndestructible;
  f.types = types;
  f.typeCount = 2;
  yard[0] = 0x88;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 0);  // bare ground
  C(4, 4).featureCode = 0;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 1);
  // The same through a further cell of the feature.
  C(4, 4).featureCode = 0xFFFF;
  C(3, 3).featureCode = 0;
  C(4, 4).featureCode = kCellFeaturePart;
  // A further cell stores only its distance to the feature's first cell: one column and one row
  // back from (4, 4) is (3, 3), whose code 0 names the geothermal type.
  C(4, 4).originXDistance = C(4, 4).originZDistance = 1;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 1);
  // 0x40 refuses an indestructible feature, 0x20 a blocking code.
  yard[1] = 0x48;
  C(5, 4).featureCode = 1;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 0);
  yard[1] = 0x28;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 1);
  C(5, 4).featureCode = kCellBlocked;
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 0);
  // Only codes 0 and 1 have a type here. Code 7 must be refused without reading beyond the array.
  C(5, 4).featureCode = 7;  // a number past the type count
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 0);
  f = saved;
}

TEST_F(BuildingTest, ThePlayersSightDecides) {
  Player& p = g_gameState->players[0];
  p.playerNumber = 0;
  std::vector<uint16_t> sight(16 * 16, 0);
  // The player borrows the local vector's memory, all zero, so no square is in sight. The pointer
  // is cleared at the end, before the vector is destroyed.
  p.losBuffer = sight.data();
  p.losWidth = p.losHeight = 16;
  p.losSize = 256;
  Place(1, 10, 10);  // its solid top row over the site at (10, 9)
  g_gameState->map.flags |= kMapFlagLineOfSight;
  // Explored but not in sight: the building does not make the site fail.
  EXPECT_EQ(Map_CanBuildAt(&building, 10, 9, 0, &p), 1);
  // Without a player the real occupants count, so the same site fails.
  EXPECT_EQ(Map_CanBuildAt(&building, 10, 9, 0, nullptr), 0);
  // Never explored: refused even where free. Site (4, 4): centre pixel (80, 80), height 32
  // gives square (2, (80 - 16) / 32) = (2, 2).
  map.SetExplored(0, 2, 2, false);
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, &p), 0);
  EXPECT_EQ(Map_CanBuildAt(&building, 4, 4, 0, nullptr), 1);
  g_gameState->map.flags &= uint16_t(~kMapFlagLineOfSight);
  p.losBuffer = nullptr;
  p.losWidth = p.losHeight = p.losSize = 0;
}

TEST_F(BuildingTest, AlignmentSnapsBuildingsToTheirNearestCell) {
  Vec3i p{(100 * U), 0, (71 * U)};
  // x cell (100 - 16 + 8) / 16 = 5, z cell (71 - 8) / 16 = 3; centres 5 x 16 + 16 and 3 x 16 + 16.
  Map_AlignBuildPosition(&building, &p);
  EXPECT_EQ(p.x, 96 * U);
  EXPECT_EQ(p.z, 64 * U);
  // The height is set too, to that of the flat ground at the site.
  EXPECT_EQ(p.y, 32 * U);
  Vec3i q{100 * U, 5, 71 * U};
  Map_AlignBuildPosition(&mobile, &q);
  EXPECT_EQ(q.x, 100 * U);
  EXPECT_EQ(q.y, 5);
}

// ---- Placement and movement -----------------------------------------------------------------

TEST_F(OccupancyTest, PlacementOfMobileUnitsByMode) {
  Ground(1, 6, 6);
  C(10, 10).highestCorner = 45;                            // slope 13 on dry ground
  C(12, 10).height = C(12, 10).lowestCorner = 2;           // 14 under the sea, slope 30
  C(12, 10).highestCorner = 32;
  C(14, 10).featureCode = kCellBlocked;
  const struct {
    int x, z, mode, allowed;
    const char* why;
  } cases[] = {
      {4, 4, 1, 1, "free"},          {-1, 4, 1, 0, "negative cell"},     {-1, 4, 2, 1, "negative, mode 2"},
      {31, 4, 0, 0, "last column"},  {31, 4, 2, 1, "last column, mode 2"},
      {6, 6, 1, 0, "occupied"},      {6, 6, 0, 1, "occupied, mode 0 does not test"},
      {10, 10, 1, 0, "steep"},       {12, 10, 1, 0, "too steep under water"},
      {14, 10, 1, 0, "blocked"},
  };
  // Unit 9 holds no cell. Mode 1 tests both the edge and the occupant, mode 0 leaves out the
  // occupant but still refuses the last column, and mode 2 accepts cells outside the map.
  for (const auto& c : cases) EXPECT_EQ(Map_CanPlaceUnit(&mobile, 9, int16_t(c.x), int16_t(c.z), c.mode), c.allowed) << c.why;
  EXPECT_EQ(Map_CanPlaceUnit(&mobile, 1, 6, 6, 1), 1) << "its own cell";
  mobile.maxwaterslope = 30;
  // The slope under water is 32 - 2 = 30, so a slope equal to the limit is allowed.
  EXPECT_EQ(Map_CanPlaceUnit(&mobile, 9, 12, 10, 1), 1);
  mobile.maxwaterdepth = 13;  // lowest 2 < 16 - 13
  EXPECT_EQ(Map_CanPlaceUnit(&mobile, 9, 12, 10, 1), 0);
  mobile.minwaterdepth = 0;  // highest 32 above 16
  EXPECT_EQ(Map_CanPlaceUnit(&mobile, 9, 4, 4, 1), 0);
}

TEST_F(OccupancyTest, MovingChecksCellsOfExploredGroundOnly) {
  Unit& u = Ground(1, 4, 4);
  u.ownerNumber = 0;
  Ground(2, 8, 8, 1, kUnitLayerAir);
  auto to = [&](int cx, int cz) {
    const Vec3i p{(cx * 16 + 8) * U, 0, (cz * 16 + 8) * U};
    return Map_CanUnitMoveTo(&u, &p);
  };
  EXPECT_EQ(to(5, 4), 1);
  EXPECT_EQ(to(4, 4), 1) << "its own cell";
  EXPECT_EQ(to(8, 8), 0) << "an air unit's cell";
  EXPECT_EQ(to(31, 4), 0) << "last column";
  // The yard flag blocks the cell by itself, without any occupant.
  C(10, 4).flags |= kCellFlagYard;
  EXPECT_EQ(to(10, 4), 0);
  // Cell (10, 4) has its middle at pixel (168, 72), and 168 / 32 = 5 and 72 / 32 = 2 give the
  // explored square to clear.
  map.SetExplored(0, 5, 2, false);
  EXPECT_EQ(to(10, 4), 1) << "unexplored ground counts as passable";
  // A flyer that is not amphibious keeps to the sea's surface.
  C(12, 12).height = C(12, 12).highestCorner = C(12, 12).lowestCorner = 10;
  // The water is 16 - 10 = 6 deep, well within this limit, so the refusal below comes from the
  // flyer rule and not from the depth.
  mobile.maxwaterdepth = 100;
  EXPECT_EQ(to(12, 12), 1);
  mobile.flags = kUnitCanFly;
  EXPECT_EQ(to(12, 12), 0);
  mobile.flags |= kUnitAmphibious;
  EXPECT_EQ(to(12, 12), 1);
}

// Piece 3 is taken by the cargo and piece 4 is free, until the transporter is itself carried: then
// it offers no free piece even where no cargo sits.
TEST_F(OccupancyTest, AnAttachPieceIsFreeUnlessACargoHoldsIt) {
  Unit& t = units[1];
  units[2].transporter = &t;
  units[2].attachPiece = 3;
  t.firstCargo = &units[2];
  EXPECT_EQ(Unit_IsAttachPieceFree(&t, 3), 0);
  EXPECT_EQ(Unit_IsAttachPieceFree(&t, 4), 1);
  t.transporter = &units[5];
  EXPECT_EQ(Unit_IsAttachPieceFree(&t, 4), 0);
  t.transporter = nullptr;
  t.firstCargo = nullptr;
  units[2].transporter = nullptr;
}

}  // namespace
