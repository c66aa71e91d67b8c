// Group orders played out over the ticks of a whole world: the selection by a dragged rectangle,
// a group move in formation, a Shift-click taking a queued point back, patrols, guards, a unit
// walled into a pen and a crowd through a narrow gap, all on a flat map of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/mouse.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/orderflags.h"
#include "orders/selection.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/map_source.h"
#include "tests/support/mission_builder.h"
#include "tests/support/scenario.h"
#include "tests/support/trn_builder.h"
#include "tests/support/world_digest.h"
#include "world/features.h"
#include "world/map.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// 128 x 96 cells of level ground at the demo's height. Metal rocks (2 x 2 cells, blocking) wall
// a pen whose inside is cells 42..49 x 10..17; a wall of rocks and a tree down column 100..101
// leaves a gap of three cells, 31..33, between the west and the east.
std::string ProvingGroundSource() {
  std::string s =
      "size 128 96\n"
      "sealevel 30\n"
      "ground 40\n"
      "tile 58\n";
  auto feature = [&](const char* name, int x, int z) {
    s += std::string("feature ") + name + " " + std::to_string(x) + " " + std::to_string(z) + "\n";
  };
  for (int x = 40; x <= 50; x += 2) {
    feature("metalrock", x, 8);
    feature("metalrock", x, 18);
  }
  for (int z = 10; z <= 16; z += 2) {
    feature("metalrock", 40, z);
    feature("metalrock", 50, z);
  }
  for (int z = 0; z <= 28; z += 2) feature("metalrock", 100, z);
  feature("tree", 100, 30);
  feature("tree", 101, 30);
  for (int z = 34; z <= 94; z += 2) feature("metalrock", 100, z);
  return s;
}

class GroupOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    TrnDesc desc;
    std::string error;
    ASSERT_TRUE(MapSource_Parse(ProvingGroundSource(), &desc, &error)) << error;
    // A skirmish map is chosen by its mission description beside it.
    const std::string mission = Fixture_MissionPxm({{}, {Fixture_StartSchema("Network 1", {{64, 64}, {1400, 1400}})}});
    ASSERT_TRUE(Fixture_WriteTree(data_.Content(""), {{"maps\\proving.TRN", BuildTrnFile(desc).bytes},
                                                      {"maps\\proving.PXM", Fixture_Text(mission)}}));
  }
  void TearDown() override { Scenario_Free(); }

  // Player 0 (the local, human player) and a computer player 1, with tanks at the points.
  void Load(const std::vector<std::pair<int, int>>& tanks, const std::vector<std::pair<int, int>>& enemyTanks = {}) {
    Scenario s;
    s.map = "proving";
    s.unitLimit = 50;
    // No stock: the guns cannot pay for a shot, so these tests see orders and movement only.
    s.players = {{0, 1, 0, 0}, {1, 2, 0, 0}};
    for (const auto& [x, z] : tanks) s.units.push_back({0, "DEMOTANK", x, z, 1, {}});
    for (const auto& [x, z] : enemyTanks) s.units.push_back({1, "DEMOTANK", x, z, 1, {}});
    std::string error;
    ASSERT_TRUE(Scenario_Load(s, &error)) << error;
    // The orders start from the seed, whatever the set-up drew (each player's computer-player
    // state draws its building grids), so the guard's random side does not hang on the set-up.
    Scenario_Reseed(s);
    g_gameState->localPlayer = 0;
    // Each player's units fill its range from the first slot on.
    const uint32_t perPlayer = g_gameState->unitArray.unitsPerPlayer;
    for (size_t i = 0; i < tanks.size(); ++i) own_.push_back(&g_gameState->units[1 + i]);
    for (size_t i = 0; i < enemyTanks.size(); ++i) enemy_.push_back(&g_gameState->units[1 + perPlayer + i]);
    for (Unit* u : own_) ASSERT_EQ(u->owner, &g_gameState->players[0]);
    for (Unit* u : enemy_) ASSERT_EQ(u->owner, &g_gameState->players[1]);
  }

  // Drags a rectangle over the world points (whole pixels, on the ground) and lets go.
  int Drag(int x0, int z0, int x1, int z1) {
    const Vec3i corner{x0 << 16, 0, z0 << 16};
    const int32_t y = Map_GetGroundHeight(&corner) >> 16;
    int32_t(*c)[3] = g_gameState->selection.dragCorners;
    c[0][0] = x0, c[0][1] = y, c[0][2] = z0;
    c[1][0] = x1, c[1][1] = y, c[1][2] = z1;
    const MouseEvent e{};
    return Select_SelectInRectangle(&e);
  }

  // A click giving the mission at the point to the selection; Shift queues it.
  void Order(const char* mission, int x, int z, uint32_t keys = 0) {
    MouseEvent e{};
    e.keyFlags = keys;
    Vec3i at{x << 16, 0, z << 16};
    at.y = Map_GetGroundHeight(&at);
    g_gameState->selection.orderPoint = at;
    Select_GiveOrder(&e, 0, Mission_FindType(mission), &at, 0, 0);
  }

  // Twenty tanks in four rows of five, west of the wall, sent 600 pixels east. The centre is
  // (1296, 520); 20 units allow a spread of 60,000, and the farthest lies at 96^2 + 72^2 = 14,400.
  std::vector<std::pair<int, int>> SendCrowdEast() {
    std::vector<std::pair<int, int>> grid;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 5; ++col) grid.push_back({1200 + 48 * col, 448 + 48 * row});
    Load(grid);
    EXPECT_EQ(Drag(1180, 420, 1420, 620), 1);
    Order("Move_Ground", 1896, 520);
    return grid;
  }

  DemoDataFolder data_;
  std::vector<Unit*> own_, enemy_;
};

double PixelsBetween(const Vec3i& a, const Vec3i& b) { return std::hypot((a.x - b.x) / 65536.0, (a.z - b.z) / 65536.0); }

// The top-left cell of a tank's 2 x 2 footprint centred on the pixel.
int AnchorCell(int pixel) { return (pixel - 8) / 16; }

using Points = std::vector<std::pair<int, int>>;

constexpr uint32_t kShift = 4;

}  // namespace

// Ten tanks in two rows of five, 48 pixels apart, are caught by one rectangle and sent 400
// pixels north (the way they face). Every one keeps its place in the group (all lie well inside
// the spread limit, 120^2 + 24^2 = 14,976 <= 3000 x 10). A tank speeds up at 0.2 a tick to 2
// pixels a tick (10 ticks, 10 pixels), brakes at 0.4 (5 ticks, 5 pixels) and runs the other 385
// pixels in 192.5 ticks: 207.5 ticks, and with 30% to spare all are there by tick 270.
TEST_F(GroupOrders, TenTanksDraggedAndSentNorthReachTheirFormationPointsInTime) {
  std::vector<std::pair<int, int>> grid;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 5; ++col) grid.push_back({416 + 48 * col, 876 + 48 * row});
  Load(grid, {{900, 900}});
  // A rectangle round the group, not the enemy tank.
  EXPECT_EQ(Drag(380, 850, 630, 950), 1);
  for (Unit* u : own_) EXPECT_TRUE(u->flags & kUnitFlagSelected);
  EXPECT_FALSE(enemy_[0]->flags & kUnitFlagSelected);

  // The centre is (512, 900); the point is 400 pixels north of it.
  Order("Move_Ground", 512, 500);
  std::vector<std::pair<int, int>> goal;
  for (const auto& [x, z] : grid) goal.push_back({x, z - 400});
  for (size_t i = 0; i < own_.size(); ++i) {
    ASSERT_NE(own_[i]->missions, nullptr);
    EXPECT_EQ(own_[i]->missions->position.x, goal[i].first << 16) << i;
    EXPECT_EQ(own_[i]->missions->position.z, goal[i].second << 16) << i;
  }
  const uint8_t move = Mission_FindType("Move_Ground");
  std::vector<int> arrived(own_.size(), -1);
  for (int t = 1; t <= 270; ++t) {
    Scenario_RunTicks(1);
    for (size_t i = 0; i < own_.size(); ++i)
      if (arrived[i] < 0 && !(own_[i]->missions && own_[i]->missions->type == move)) arrived[i] = t;
  }
  for (size_t i = 0; i < own_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(arrived[i], 0);
    // Goals are kept in cells: a tank has arrived when its footprint's anchor cell is the one of
    // its point, and it brakes to a stop inside that cell.
    EXPECT_EQ(own_[i]->plotX, AnchorCell(goal[i].first));
    EXPECT_EQ(own_[i]->plotZ, AnchorCell(goal[i].second));
    EXPECT_EQ(own_[i]->motion->speed, 0);
  }
}

// Shift queues a group order; a Shift-click within 16 pixels (on both axes) of a point already
// queued takes that point back instead, for every unit of the group.
TEST_F(GroupOrders, AShiftClickNearAQueuedPointTakesItBack) {
  const Points trio = {{400, 1000}, {448, 1000}, {496, 1000}};
  Load(trio);
  ASSERT_EQ(Drag(380, 980, 520, 1020), 1);
  const uint8_t move = Mission_FindType("Move_Ground");
  Order("Move_Ground", 448, 800);
  Order("Move_Ground", 648, 800, kShift);
  Order("Move_Ground", 448, 600, kShift);
  // 10 and 16 pixels off the second point: within reach, so it goes.
  Order("Move_Ground", 658, 816, kShift);
  for (size_t i = 0; i < own_.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<int> zs, xs;
    for (const UnitMission* m = own_[i]->missions; m; m = m->next) {
      EXPECT_EQ(m->type, move);
      xs.push_back(m->position.x >> 16);
      zs.push_back(m->position.z >> 16);
    }
    const int dx = trio[i].first - 448;
    EXPECT_EQ(xs, (std::vector<int>{448 + dx, 448 + dx}));
    EXPECT_EQ(zs, (std::vector<int>{800, 600}));
  }
  // 17 pixels off the last point is out of reach: a new point is queued.
  Order("Move_Ground", 465, 600, kShift);
  int count = 0;
  for (const UnitMission* m = own_[0]->missions; m; m = m->next) ++count;
  EXPECT_EQ(count, 3);
  // The units then drive the points that are left: north, north again, and a little east.
  Scenario_RunTicks(600);
  for (size_t i = 0; i < own_.size(); ++i) {
    EXPECT_EQ(own_[i]->missions, nullptr) << i;
    EXPECT_EQ(own_[i]->plotX, AnchorCell(trio[i].first + 17)) << i;
    EXPECT_EQ(own_[i]->plotZ, AnchorCell(600)) << i;
  }
}

// A patrol of two points given to a tank standing elsewhere closes the loop back to where it
// stood; it then drives the three points in order, lap after lap, each time on the point's cell.
TEST_F(GroupOrders, APatrolVisitsItsPointsInOrderForThreeLaps) {
  Load({{300, 1000}});
  ASSERT_EQ(Drag(280, 980, 320, 1020), 1);
  Order("Patrol", 300, 700);
  Order("Patrol", 600, 850, kShift);
  const uint8_t patrol = Mission_FindType("Patrol");
  const Points route = {{300, 700}, {600, 850}, {300, 1000}};
  Unit* tank = own_[0];
  Points reached;
  int headX = tank->missions->position.x >> 16, headZ = tank->missions->position.z >> 16;
  // A lap is about 970 pixels at 2 a tick, with turns and the patrol's pauses.
  for (int t = 0; t < 3000 && reached.size() < 9; ++t) {
    Scenario_RunTicks(1);
    ASSERT_NE(tank->missions, nullptr);
    ASSERT_EQ(tank->missions->type, patrol);
    const int x = tank->missions->position.x >> 16, z = tank->missions->position.z >> 16;
    if (x == headX && z == headZ) continue;
    // The point just left for the tail: the tank stands on its cell.
    EXPECT_EQ(tank->plotX, AnchorCell(headX)) << reached.size();
    EXPECT_EQ(tank->plotZ, AnchorCell(headZ)) << reached.size();
    reached.push_back({headX, headZ});
    headX = x, headZ = z;
  }
  Points expected;
  for (int lap = 0; lap < 3; ++lap) expected.insert(expected.end(), route.begin(), route.end());
  EXPECT_EQ(reached, expected);
  int queued = 0;
  for (const UnitMission* m = tank->missions; m; m = m->next) ++queued;
  EXPECT_EQ(queued, 3);
}

// A guard keeps its side of the guarded tank as that tank drives off. Two footprints of 2 cells
// make the guard distance (2 + 2 + 2) x 16 = 96 pixels; the guard aims within 48 of its post.
// It looks again every 30 ticks, in which the guarded tank moves up to 60 pixels, and its goal
// is kept in cells (up to 16 more); once the guarded tank stops, the guard settles within 48.
TEST_F(GroupOrders, AGuardKeepsWithinHalfItsDistanceOfItsPostAsTheGuardedTankMoves) {
  Load({{600, 1100}, {700, 1100}});
  Unit* guarded = own_[0];
  Unit* guard = own_[1];
  ASSERT_EQ(Drag(680, 1080, 720, 1120), 1);
  g_gameState->selection.unitUnderCursor = guarded->unitNumber;
  Order("Follow_Ground", 600, 1100);
  ASSERT_NE(guard->missions, nullptr);
  ASSERT_EQ(guard->missions->type, Mission_FindType("Follow_Ground"));
  EXPECT_EQ(guard->missions->target.target, guarded);
  EXPECT_EQ(guarded->missions, nullptr);  // the target gets no order of its own
  Scenario_RunTicks(1);
  ASSERT_EQ(guard->missions->param1, 96);
  const Vec3i offset = guard->missions->position;
  EXPECT_NEAR(std::hypot(offset.x / 65536.0, offset.z / 65536.0), 96.0, 0.01);
  auto post = [&] { return Vec3i{guarded->position.x + offset.x, 0, guarded->position.z + offset.z}; };
  // Let the guard take its post, then send the guarded tank 500 pixels north.
  Scenario_RunTicks(150);
  EXPECT_LE(PixelsBetween(guard->position, post()), 48.0 + 16.0);
  Vec3i north = guarded->position;
  north.z -= 500 << 16;
  Mission_Give(Mission_FindType("Move_Ground"), 0, guarded, nullptr, &north, 0, 0);
  double farthest = 0;
  for (int t = 0; t < 400; ++t) {
    Scenario_RunTicks(1);
    farthest = std::max(farthest, PixelsBetween(guard->position, post()));
  }
  EXPECT_EQ(guarded->missions, nullptr);  // it arrived
  EXPECT_GT(PixelsBetween(guarded->position, Vec3i{600 << 16, 0, 1100 << 16}), 450.0);
  EXPECT_LE(farthest, 48.0 + 60.0 + 16.0);
  Scenario_RunTicks(60);
  EXPECT_LE(PixelsBetween(guard->position, post()), 48.0 + 16.0);
  EXPECT_EQ(guard->missions->type, Mission_FindType("Follow_Ground"));
}

// A tank walled into a pen of rocks is sent out: the path search finds no route, and the move,
// the last order, is not dropped but tried again 30 to 59 ticks later; when a rock of the wall
// is taken away, the next try leads the tank out. With another order behind it, the move that
// cannot be done is dropped for it.
TEST_F(GroupOrders, AWalledInTankGetsNoRouteAndTriesAgain) {
  Load({{736, 224}});
  Unit* tank = own_[0];
  ASSERT_EQ(Drag(716, 204, 756, 244), 1);
  const uint8_t move = Mission_FindType("Move_Ground");
  Order("Move_Ground", 736, 700);
  auto inPen = [&] { return tank->plotX >= 42 && tank->plotX + 1 <= 49 && tank->plotZ >= 10 && tank->plotZ + 1 <= 17; };
  int gaveUp = -1, retried = -1;
  int32_t wake = 0;
  for (int t = 0; t < 400 && retried < 0; ++t) {
    Scenario_RunTicks(1);
    ASSERT_TRUE(inPen());
    ASSERT_NE(tank->missions, nullptr);
    ASSERT_EQ(tank->missions->type, move);
    const int32_t now = g_gameState->clock.gameTime;
    if (gaveUp < 0 && tank->missions->state == 0) {
      gaveUp = now;
      wake = int32_t(tank->missions->wakeTick);
      EXPECT_TRUE(tank->missions->waitMask & EV_TIMER);
    }
    if (gaveUp >= 0 && tank->missions->state == 1) retried = now;
  }
  ASSERT_GT(gaveUp, 0);
  EXPECT_GE(wake - gaveUp, 30);
  EXPECT_LE(wake - gaveUp, 59);
  EXPECT_EQ(retried, wake);

  // The rock at cells 46..47 of the south wall goes; the tank keeps trying until it is out.
  ASSERT_EQ(Feature_Remove(Map_GetPlotCell(46, 18), 1), 1);
  for (int t = 0; t < 600 && tank->missions; ++t) Scenario_RunTicks(1);
  EXPECT_EQ(tank->missions, nullptr);
  EXPECT_EQ(tank->plotX, AnchorCell(736));
  EXPECT_EQ(tank->plotZ, AnchorCell(700));
}

TEST_F(GroupOrders, AMoveWithNoRouteIsDroppedForTheOrderBehindIt) {
  Load({{736, 224}});
  Unit* tank = own_[0];
  ASSERT_EQ(Drag(716, 204, 756, 244), 1);
  Order("Move_Ground", 736, 700);
  Order("Move_Ground", 688, 176, kShift);  // inside the pen
  Scenario_RunTicks(400);
  EXPECT_EQ(tank->missions, nullptr);
  EXPECT_EQ(tank->plotX, AnchorCell(688));
  EXPECT_EQ(tank->plotZ, AnchorCell(176));
}

// Twenty tanks in four rows of five cross from the west through the three-cell gap of the
// wall to their formation points in the east: at no tick do two of them hold one cell, and a
// tank is only ever in the wall's columns on the gap's rows.
TEST_F(GroupOrders, TwentyTanksCrossANarrowGapWithoutSharingACell) {
  const Points grid = SendCrowdEast();
  const int width = g_gameState->map.widthCells;
  std::vector<int> owner;
  auto moving = [&] {
    for (Unit* u : own_)
      if (u->missions) return true;
    return false;
  };
  int t = 0;
  for (; t < 4000 && moving(); ++t) {
    Scenario_RunTicks(1);
    owner.assign(size_t(width) * size_t(g_gameState->map.heightCells), -1);
    for (size_t i = 0; i < own_.size(); ++i) {
      const Unit& u = *own_[i];
      if (u.plotX + 1 >= 100 && u.plotX <= 101) {
        ASSERT_GE(u.plotZ, 31) << i << " at tick " << t;
        ASSERT_LE(u.plotZ + 1, 33) << i << " at tick " << t;
      }
      for (int dz = 0; dz < 2; ++dz)
        for (int dx = 0; dx < 2; ++dx) {
          int& cell = owner[size_t(u.plotZ + dz) * size_t(width) + size_t(u.plotX + dx)];
          ASSERT_EQ(cell, -1) << "tanks " << cell << " and " << i << " share cell " << u.plotX + dx << ","
                              << u.plotZ + dz << " at tick " << t;
          cell = int(i);
        }
    }
  }
  EXPECT_FALSE(moving()) << t;
  for (size_t i = 0; i < own_.size(); ++i) {
    EXPECT_EQ(own_[i]->plotX, AnchorCell(grid[i].first + 600)) << i;
    EXPECT_EQ(own_[i]->plotZ, AnchorCell(grid[i].second)) << i;
  }
}

// The crowd's crossing, run twice from the same start, leaves the same world.
TEST_F(GroupOrders, TheCrossingRunTwiceGivesTheSameWorld) {
  std::vector<std::vector<WorldDigestField>> runs;
  std::vector<uint64_t> digests;
  for (int run = 0; run < 2; ++run) {
    own_.clear();
    SendCrowdEast();
    Scenario_RunTicks(500);  // mid-crossing, with units queued at the gap
    digests.push_back(World_Digest(*g_gameState));
    runs.push_back(World_Snapshot(*g_gameState));
    if (run == 0) Scenario_Free();  // the fixture frees the second
  }
  EXPECT_EQ(digests[0], digests[1]);
  EXPECT_EQ(World_FirstDifference(runs[0], runs[1]), "");
}
