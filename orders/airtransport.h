// Air transport: an aircraft lifts one unit, carried at the piece its script names, and sets
// it down elsewhere.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// Flies to the target unit, descends onto it and lifts it.
int32_t Mission_VTOL_Pickup(Unit* unit, UnitMission* mission, uint32_t events);
// Flies the cargo to the position, descends until it touches down and lets it go.
int32_t Mission_VTOL_Unload(Unit* unit, UnitMission* mission, uint32_t events);
