#include "world/weapons.h"

void Weapon_UpdateProjectiles() {}
