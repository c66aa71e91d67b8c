#include "world/features.h"

void Feature_UpdateAll() {}

uint16_t Feature_GetOrLoadType(const char*) { return 0xFFFF; }
