// Occupancy of the map. Stand-in: of the grids the map set-up builds, only the line-of-sight
// height grid (no bucket grid yet); the placement test and the yard switch the unit script uses.
#pragma once
#include <cstdint>

struct Unit;
struct UnitType;

// At map load: the bucket grid with its outside bucket, and the line-of-sight height grid.
void Map_BuildGrids();

// Whether a unit of the type may stand with its footprint at the cell. Stand-in: only the rule
// for a footprint that starts at a negative cell (allowed in mode 2 alone); elsewhere allowed.
int Map_CanPlaceUnit(const UnitType* type, int32_t unitNumber, int16_t cellX, int16_t cellZ, int mode);
// Opens or closes a building's yard. Stand-in: the cells always allow it; script bit 2 = open.
void Map_SetYardOpen(Unit* unit, int32_t open);
// Stamps the unit's footprint on the cells under it. Stand-in: nothing is stamped.
void Map_StampUnitFootprint(Unit* unit);
