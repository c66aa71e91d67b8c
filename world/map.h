// The terrain map. Stand-in: the map's size and sea level, and flat ground.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

// The map region of GameState.
struct MapState {
  int32_t widthPixels, heightPixels;
  uint8_t seaLevel;
};

// Terrain height in pixels at a 16.16 position; -1 outside. Stand-in: 0 everywhere inside.
int32_t Map_GetGroundHeight(const Vec3i* position);
