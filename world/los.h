// Line of sight. Stand-in: no temporary sight sources; the map flags word is kept here until
// the map and sight state exist.
#pragma once
#include <cstdint>

constexpr uint16_t kMapFlagMapping = 0x1;
constexpr uint16_t kMapFlagLineOfSight = 0x2;  // per-player sight buffers
constexpr uint16_t kMapFlagSightType = 0x4;

void Los_ExpireSightSources();
uint16_t Los_GetMapFlags();
void Los_SetMapFlags(uint16_t flags);
