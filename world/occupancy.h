// Occupancy of the map. Stand-in: the grids the map set-up builds.
#pragma once

// At map load: the bucket grid with its outside bucket, and the line-of-sight height grid.
void Map_BuildGrids();
