// The ground transporters' orders, loading and unloading through the unit script, and the
// teleporter's order. The script attaches and drops the cargo; these handlers ask it to, wait
// while it is busy, check what happened and drive closer when it did not work.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// Loads the target unit: at most three script attempts, driving up to it between them.
int32_t Mission_Ground_Pickup(Unit* unit, UnitMission* mission, uint32_t events);
// Drops the first cargo at the mission's point: at most three script attempts, driving there
// between them.
int32_t Mission_Ground_Unload(Unit* unit, UnitMission* mission, uint32_t events);
// Moves every unit standing in the teleporter's box to the same place round the destination.
int32_t Mission_Teleport(Unit* unit, UnitMission* mission, uint32_t events);

// The drop point as the unload script takes it: whole pixels of x in the upper 16 bits, of z
// in the lower.
int32_t Mission_PackDropPoint(int32_t x, int32_t z);
