/*
 * Supplies the goal, the follower and the world that path search tests run on. SearchWorld sets up
 * player 0 and class slot 0 in the global state, and Place joins a unit to a motion record and a
 * follower that points at the caller's goal. The caller keeps the goal alive, while the world owns
 * the followers.
 */
#include "tests/support/path_fixtures.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "orders/missiontypes.h"

int DiscGoal::ContainsCell(int x, int z) const {
  // The radius is cut to whole cells: 40 pixels give r = 2, so offset (2, 0) is inside and (2, 1)
  // is not, since 5 > 4.
  const int64_t dx = x - x_, dz = z - z_, r = radius_ / 16;
  return dx * dx + dz * dz <= r * r;
}

void DiscGoal::SeedCells(std::vector<uint32_t>* cells) const {
  // The flag, not the size of the list, decides, so an empty list given on purpose yields no
  // seeds.
  if (ownSeeds_) {
    *cells = seeds_;
    return;
  }
  // x goes in the low half and z in the high half. The 16-bit casts stop a negative x from
  // spilling into z.
  cells->assign(1, uint32_t(uint16_t(x_)) | uint32_t(uint16_t(z_)) << 16);
}

int32_t DiscGoal::Estimate(int x, int z) const {
  const int a = std::abs(x - x_), b = std::abs(z - z_);
  // Offset (3, 1) with radius 16 gives 54 + 7 - 16 = 45; near the centre the result stays at 0.
  return std::max(0, 18 * std::max(a, b) + 7 * std::min(a, b) - radius_);
}

std::unique_ptr<UnitMission> EventMission() {
  if (Mission_TypeCount() == 0) Mission_RegisterTypes();
  return std::make_unique<UnitMission>(0, nullptr, nullptr, 0, 0, 0);
}

void RecordingFollower::SetPath(const PathPoint* points, int count) {
  ++answers;
  path.assign(points, points + count);
}

std::vector<PathPoint> PathCells(const std::vector<std::pair<int, int>>& cells, int fx, int fz) {
  std::vector<PathPoint> out;
  // A path point is the footprint's middle in pixels: cell 3 with width 2 gives 48 + 16 = 64.
  for (const auto& [x, z] : cells) out.push_back({int16_t(x * 16 + fx * 8), int16_t(z * 16 + fz * 8)});
  return out;
}

SearchWorld::SearchWorld(AsciiMap* map, int count, int footprint)
    : units(uint32_t(count)), motions(size_t(count)) {
  GameState* gs = g_gameState;
  cls = &MoveClass_Table()[0];
  MoveClass_Free(cls);
  MoveClass_Init(cls);
  cls->name = Mem_StrDup("TESTCLASS");
  cls->footprintX = cls->footprintZ = int16_t(footprint);
  cls->maxSlope = 20;
  cls->badSlope = 10;
  gs->clock.gameTime = 100;
  MoveClass_BuildAllMaps();
  for (int p = 0; p < kPlayerSlots; ++p) gs->players[p].inUse = 0;
  gs->playerCount = 1;
  Player& p = gs->players[0];
  p.inUse = 1;
  p.controller = kControllerHuman;
  p.playerNumber = 0;
  p.firstUnitNumber = 1;
  p.lastUnitNumber = uint16_t(count - 1);
  for (int k = 1; k < count; ++k) units[size_t(k)].typeIndex = 0;
  (void)map;
}

SearchWorld::~SearchWorld() {
  MoveClass_FreeAllMaps();
  g_gameState->playerCount = 0;
  g_gameState->players[0].inUse = 0;
}

RecordingFollower* SearchWorld::Place(int k, int x, int z, MoveGoal* goal, uint16_t heading) {
  Unit& u = units[size_t(k)];
  u.typeIndex = 1;
  u.plotX = int16_t(x);
  u.plotZ = int16_t(z);
  u.angles[1] = heading;
  u.footprintTick = g_gameState->clock.gameTime;
  followers.push_back(std::make_unique<RecordingFollower>(goal));
  // The motions vector gets its full size in the constructor and must not grow, because units keep
  // pointers into it. Followers are held by pointer, so adding more leaves earlier ones where they
  // are.
  motions[size_t(k)].moveClass = cls;
  motions[size_t(k)].follower = followers.back().get();
  u.motion = &motions[size_t(k)];
  return followers.back().get();
}
