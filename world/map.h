// The terrain map. Stand-in: no map is loaded, so its size in plot cells is 0.
#pragma once
#include <cstdint>

int32_t Map_GetWidthInCells();
int32_t Map_GetHeightInCells();
