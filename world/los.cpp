#include "world/los.h"

namespace {
uint16_t g_mapFlags = 0;
}  // namespace

void Los_ExpireSightSources() {}
uint16_t Los_GetMapFlags() { return g_mapFlags; }
void Los_SetMapFlags(uint16_t flags) { g_mapFlags = flags; }
