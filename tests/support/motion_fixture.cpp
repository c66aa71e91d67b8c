/*
 * Builds one small game world inside the global game state, puts units in it and steps it. The
 * constructor resets clock and players, fills slot 0 of the movement class table and then builds
 * the grids and class maps. Spawn needs these in place, and Tick moves just the units that Spawn
 * gave a motion record. Two worlds alive at once would overwrite each other's player and class.
 */
#include "tests/support/motion_fixture.h"

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "orders/pathsearch.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/player.h"

MotionWorld::MotionWorld(const std::vector<std::string>& rows, int n) : map(rows), units(uint32_t(n)), count(n) {
  GameState* gs = g_gameState;
  gs->clock.gameTime = 0;
  for (int p = 0; p < kPlayerSlots; ++p) gs->players[p].inUse = 0;
  Player& p = gs->players[0];
  p.inUse = 1;
  p.controller = kControllerHuman;
  p.playerNumber = 0;
  p.firstUnitNumber = 1;
  // Slot 0 stays without an owner: n = 4 gives player 0 the units 1 to 3.
  p.lastUnitNumber = uint16_t(n - 1);
  gs->playerCount = 1;
  gs->players[1].controller = kControllerRemote;
  type.footprintx = type.footprintz = 2;
  type.bmcode = 1;
  type.maxslope = 10;
  type.maxwaterslope = 20;
  type.minwaterdepth = -255;
  type.maxwaterdepth = 20;
  type.maxvelocity = 2 << 16;
  type.acceleration = 0x4000;
  type.brakerate = 0x8000;
  type.turnrate = 1024;
  type.moverate1 = 1 << 16;
  type.moverate2 = 0x18000;
  type.box.maxY = 20 << 16;
  cls = &MoveClass_Table()[0];
  MoveClass_Free(cls);
  MoveClass_Init(cls);
  cls->name = Mem_StrDup("TANK2");
  cls->footprintX = cls->footprintZ = 2;
  cls->maxSlope = 10;
  cls->badSlope = 10;
  type.movementClass = cls;
  Map_BuildGrids();
  MoveClass_BuildAllMaps();
  for (int k = 1; k < n; ++k) units[size_t(k)].owner = &p;
}

MotionWorld::~MotionWorld() {
  Path_DestroySearch();
  for (int k = 1; k < count; ++k)
    if (units[size_t(k)].motion) Move_FreeMotion(&units[size_t(k)]);
  MoveClass_FreeAllMaps();
  Map_FreeGrids();
  Los_FreeMap();
  g_gameState->playerCount = 0;
  g_gameState->players[0].inUse = 0;
}

Unit& MotionWorld::Spawn(int k, int32_t px, int32_t pz, uint16_t heading) {
  Unit& u = units[size_t(k)];
  u.type = &type;
  u.footprintX = uint16_t(type.footprintx);
  u.footprintZ = uint16_t(type.footprintz);
  u.position = Vec3i{px << 16, 32 << 16, pz << 16};
  // The plot is the footprint's first cell, rounded to the nearest: px = 48 with footprint 2 gives
  // (48 - 16 + 8) >> 4 = 2, so cells 2 and 3.
  u.plotX = int16_t((px - 8 * u.footprintX + 8) >> 4);
  u.plotZ = int16_t((pz - 8 * u.footprintZ + 8) >> 4);
  u.angles[1] = heading;
  u.flags = (u.flags & ~kUnitLayerMask) | kUnitLayerGround;
  u.motion = new UnitMotion{};
  Move_InitMotion(&u);
  Map_StampUnitFootprint(&u);
  return u;
}

void MotionWorld::Tick() {
  g_gameState->clock.gameTime += 1;
  for (int k = 1; k < count; ++k)
    if (units[size_t(k)].motion) Move_UpdateMotion(&units[size_t(k)]);
  // The search runs after the moves, so a path it delivers is first followed on the next tick.
  Path_UpdateSearch();
}
