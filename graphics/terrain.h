// The drawing steps of the game view that work on the map grid: the terrain from its 32 x 32
// tiles, the fog of war over unexplored and unseen ground, and the list of units in view.
#pragma once
#include <cstdint>

struct Surface;

// The game view's screen origin of the projection: screen x = x - viewX + 128, y = z - y / 2 -
// viewY + 32 (pixels).
constexpr int32_t kGameViewLeft = 128;
constexpr int32_t kGameViewTop = 32;

// Fog mask corner bits; a mask cell's corners are the centres of four sight cells.
constexpr uint8_t kFogTopLeft = 1;
constexpr uint8_t kFogTopRight = 2;
constexpr uint8_t kFogBottomLeft = 4;
constexpr uint8_t kFogBottomRight = 8;
constexpr uint8_t kFogAll = 15;

// A fog mask entry: the black byte (corners never explored) low, the grey byte (explored but
// not in sight) high.
inline uint8_t Fog_Black(uint16_t entry) { return uint8_t(entry); }
inline uint8_t Fog_Grey(uint16_t entry) { return uint8_t(entry >> 8); }

// Fills the view with the tiles under it; tiles past the map are left undrawn.
void Map_DrawTerrain(Surface* surface);
// Rebuilds the fog mask for the focus player and the current view.
void Map_BuildFogMask();
// Draws the fog of war, first rebuilding the mask when it is not current.
void Map_DrawFog(Surface* surface);
// Fills HOT UNITS with the units whose screen box meets the view and that the focus player
// owns or sees, in unit-array order.
void Select_BuildHotUnits();
// The units in view ("HOT UNITS"): their numbers, as many as the last build wrote and the
// block holds.
const uint16_t* Select_GetHotUnits(uint32_t* count);
