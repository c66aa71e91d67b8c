#include "world/features.h"

#include "world/map.h"

namespace {
size_t g_typeCount = 0;
}  // namespace

void Feature_UpdateAll() {}

void Feature_SetUpMap(const std::vector<std::string>& names) { g_typeCount = names.size(); }

int Feature_Place(PlotCell* cell, int type, const Vec3i*, const int16_t*, int owner) {
  if (!cell || type < 0 || size_t(type) >= g_typeCount || cell->featureCode != kCellFree) return -1;
  cell->featureCode = uint16_t(type);
  PlotCell_SetOriginWord(cell, 0);
  cell->flags = uint8_t((cell->flags & ~kCellOwnerMask) | ((owner & 15) << kCellOwnerShift));
  return -1;
}

void Feature_ApplyMetal() {}
void Feature_PlaceMissionFeatures() {}
void Feature_FreeAll() { g_typeCount = 0; }
uint16_t Feature_GetOrLoadType(const char*) { return 0xFFFF; }
int Feature_TypeCount() { return int(g_typeCount); }
int Feature_IsBlocking(int type) { return type >= 0 && size_t(type) < g_typeCount; }
