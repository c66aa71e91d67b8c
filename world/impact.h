// Impact and area damage. Stand-in: a detonation only ends the projectile (unless its weapon
// has "noexplode"); no effect, damage or blast. A unit's explosion only starts the explosion
// animation of its weapon at the unit's position; no sound, shake or damage.
#pragma once

struct Projectile;
struct Unit;

// Detonates the projectile, with the unit it hit or null.
void Projectile_Impact(Projectile* projectile, Unit* unit);
// The dying unit's explosion with its type's self-destruct weapon when selfDestruct is set,
// else its death-explosion weapon.
void Unit_Explode(Unit* unit, int selfDestruct);
