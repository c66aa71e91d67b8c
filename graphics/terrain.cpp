#include "graphics/terrain.h"

void Map_DrawTerrain(Surface*) {}
void Map_DrawFog(Surface*) {}
