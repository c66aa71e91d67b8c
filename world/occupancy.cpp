#include "world/occupancy.h"

#include "world/los.h"
#include "world/units.h"

void Map_BuildGrids() { Los_BuildHeightGrid(); }

int Map_CanPlaceUnit(const UnitType*, int32_t, int16_t cellX, int16_t cellZ, int mode) {
  if (cellX < 0 || cellZ < 0) return mode == 2 ? 1 : 0;
  return 1;
}

void Map_SetYardOpen(Unit* unit, int32_t open) {
  unit->scriptBits = uint8_t(open ? unit->scriptBits | 0x4 : unit->scriptBits & ~0x4);
}
void Map_StampUnitFootprint(Unit*) {}
