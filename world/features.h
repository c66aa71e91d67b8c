// Features of the map. Stand-in: an empty per-tick pass, and no feature types.
#pragma once
#include <cstdint>

void Feature_UpdateAll();
// The index of the feature type of that name, loading it when new; 0xFFFF when there is none.
uint16_t Feature_GetOrLoadType(const char* name);
