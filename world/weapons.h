// Weapons and projectiles. Stand-in: an empty per-tick projectile pass.
#pragma once

void Weapon_UpdateProjectiles();
