#include "world/occupancy.h"

void Map_BuildGrids() {}
