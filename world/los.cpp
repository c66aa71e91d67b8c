#include "world/los.h"

void Los_ExpireSightSources() {}
void LosTables_Load() {}
void Los_StampUnit(Unit*) {}
