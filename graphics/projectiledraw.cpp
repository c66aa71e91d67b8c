#include "graphics/projectiledraw.h"

void Weapon_DrawProjectiles(Surface*) {}
