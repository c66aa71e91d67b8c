// Projectiles in the game view. Stand-in: nothing is drawn.
#pragma once

struct Surface;

// Stand-in: the projectiles are not drawn.
void Weapon_DrawProjectiles(Surface* surface);
