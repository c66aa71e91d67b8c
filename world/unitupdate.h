// The per-unit update steps. Stand-in: only moving a unit to a position and layer.
#pragma once
#include <cstdint>

struct Unit;

// Moves the unit to a 16.16 position and layer (1 ground, 2 air): a new anchor cell or layer
// lifts and stamps its footprint again and moves its sight; the moved flag is set either way.
void Unit_SetPosition(Unit* unit, int32_t x, int32_t y, int32_t z, int layer);
