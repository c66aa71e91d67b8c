// Impact and area damage. Stand-in: a detonation only ends the projectile (unless its weapon
// has "noexplode"); no effect, damage or blast.
#pragma once

struct Projectile;
struct Unit;

// Detonates the projectile, with the unit it hit or null.
void Projectile_Impact(Projectile* projectile, Unit* unit);
