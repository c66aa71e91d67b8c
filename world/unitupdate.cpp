#include "world/unitupdate.h"

#include "world/los.h"
#include "world/occupancy.h"
#include "world/units.h"

void Unit_SetPosition(Unit* unit, int32_t x, int32_t y, int32_t z, int layer) {
  const int16_t cx = int16_t((int64_t(x) - unit->footprintX * (8 << 16) + (8 << 16)) >> 20);
  const int16_t cz = int16_t((int64_t(z) - unit->footprintZ * (8 << 16) + (8 << 16)) >> 20);
  const uint32_t bits = uint32_t(layer) & kUnitLayerMask;
  if (cx == unit->plotX && cz == unit->plotZ && bits == (unit->flags & kUnitLayerMask)) {
    unit->position = Vec3i{x, y, z};
  } else {
    Map_RemoveUnitFootprint(unit);
    unit->position = Vec3i{x, y, z};
    unit->plotX = cx;
    unit->plotZ = cz;
    unit->flags = (unit->flags & ~kUnitLayerMask) | bits;
    Map_StampUnitFootprint(unit);
    Los_UpdateUnit(unit);
  }
  unit->flags |= kUnitFlagMoved;
}
