// Occupancy of the map. Stand-in: of the grids the map set-up builds, only the line-of-sight
// height grid (no bucket grid yet).
#pragma once

// At map load: the bucket grid with its outside bucket, and the line-of-sight height grid.
void Map_BuildGrids();
