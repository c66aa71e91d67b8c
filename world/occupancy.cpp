#include "world/occupancy.h"

#include "world/los.h"

void Map_BuildGrids() { Los_BuildHeightGrid(); }
