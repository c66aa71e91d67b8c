#include "world/map.h"

int32_t Map_GetWidthInCells() { return 0; }
int32_t Map_GetHeightInCells() { return 0; }
