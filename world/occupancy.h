// Occupancy of the map: units' footprints stamped into the plot cells and lifted, the bucket
// grid of units by 8 x 8-cell squares with its area queries, the building yards, and the tests
// of where a building may be placed and a unit may stand or move.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Player;
struct Unit;
struct UnitType;

// One square of 8 x 8 plot cells: the head of its unit list (continued by Unit::nextLink).
struct MapBucket {
  Unit* first;
};

constexpr int32_t kBucketPixels = 128;

// The occupancy region of GameState.
struct OccupancyState {
  MapBucket* buckets;  // columns x rows, the block rounded up to a multiple of 8 buckets
  int32_t columns, rows;
  MapBucket outside;  // units whose footprint does not fit inside the map
  int32_t buildSiteHeight;  // results of the last Map_CanBuildAt
  int32_t buildSiteMetal;
};

// Called with each unit a query finds.
class UnitVisitor {
 public:
  virtual ~UnitVisitor() = default;
  virtual void Visit(Unit* unit) = 0;
};

// At map load: the bucket grid with its outside bucket, and the line-of-sight height grid.
void Map_BuildGrids();
// At map release: the bucket grid goes.
void Map_FreeGrids();

void Map_StampUnitFootprint(Unit* unit);
void Map_RemoveUnitFootprint(Unit* unit);
// Stamps again a unit whose re-stamp flag is set; nothing else changes.
void Map_RestampUnit(Unit* unit);
// Re-stamps the unit and every unit over its footprint, then refreshes passability there.
void Map_RestampAround(Unit* unit);
// Lifts the footprint and unlinks the unit from its bucket (a carried unit keeps its links).
void Map_RemoveUnitFromMap(Unit* unit);
// Only the bucket list: the unit leaves it (to be carried), or joins the one of its position.
void Map_RemoveFromBucket(Unit* unit);
void Map_PutInBucket(Unit* unit);

int Map_CanChangeYard(const Unit* unit, int32_t open);
// Opens or closes a building's yard when its cells allow it.
void Map_SetYardOpen(Unit* unit, int32_t open);

// Whether a building of the type may stand at the cell, ignoring the one unit number; with a
// player, ground it has not seen does not refuse, ground it never explored does.
int Map_CanBuildAt(const UnitType* type, int16_t cellX, int16_t cellZ, uint16_t ignoredUnit, const Player* player);
int32_t Map_GetBuildSiteHeight();
int32_t Map_GetBuildSiteMetal();
int32_t Map_GetBuildHeight(const UnitType* type, int16_t cellX, int16_t cellZ);
// A building type's position snapped to its nearest cell and that cell's build height (16.16).
void Map_AlignBuildPosition(const UnitType* type, Vec3i* position);
// Whether a unit of the type may stand with its footprint at the cell; mode 1 tests the cells
// for a mobile type, mode 2 allows a footprint off the map.
int Map_CanPlaceUnit(const UnitType* type, int32_t unitNumber, int16_t cellX, int16_t cellZ, int mode);
// Whether the unit may stand with its footprint centred on the position (16.16).
int Map_CanUnitMoveTo(const Unit* unit, const Vec3i* position);
int Unit_IsAttachPieceFree(const Unit* transporter, int32_t piece);

// Units whose footprint overlaps the cell rectangle (and their cargo that does).
void Map_VisitUnitsInRect(int32_t cellX, int32_t cellZ, int32_t width, int32_t height, UnitVisitor* visitor);
// Units whose position lies in the box (16.16, edges included).
void Map_VisitUnitsInBox(int32_t x0, int32_t z0, int32_t x1, int32_t z1, UnitVisitor* visitor);
// Units within the radius (16.16) of the centre, compared in whole square pixels.
void Map_ForEachUnitInRadius(const Vec3i* centre, int32_t radius, UnitVisitor* visitor);
