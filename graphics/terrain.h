// Terrain and fog of war of the game view. Stand-in: nothing is drawn.
#pragma once

struct Surface;

// Stand-in: the terrain is not drawn.
void Map_DrawTerrain(Surface* surface);
// Stand-in: the fog is not drawn.
void Map_DrawFog(Surface* surface);
