#include "world/map.h"

#include "foundation/gamestate.h"

int32_t Map_GetGroundHeight(const Vec3i* position) {
  const MapState& map = g_gameState->map;
  const int32_t x = position->x >> 16, z = position->z >> 16;
  return (x < 0 || z < 0 || x >= map.widthPixels || z >= map.heightPixels) ? -1 : 0;
}
