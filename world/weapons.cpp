#include "world/weapons.h"

void Weapon_UpdateProjectiles() {}
void Weapon_AreaDamageAt(const WeaponType*, const Vec3i*, Unit*) {}
