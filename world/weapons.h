// Weapons and projectiles. Stand-in: an empty per-tick projectile pass; area damage strikes
// nothing.
#pragma once

#include "foundation/fixedmath.h"

struct Unit;
struct WeaponType;

void Weapon_UpdateProjectiles();
// The weapon's area damage at a 16.16 position; owner null for none.
void Weapon_AreaDamageAt(const WeaponType* weapon, const Vec3i* position, Unit* owner);
