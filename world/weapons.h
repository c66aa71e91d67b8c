// Weapons and projectiles. Stand-in: an empty per-tick projectile pass; a unit's slots get
// their weapon types and the auto-target switch.
#pragma once

struct Unit;

void Weapon_UpdateProjectiles();
// Stand-in: each slot takes its weapon type from the unit's type (the empty weapon when it has
// none), its index and has-weapon bits; no aim heights, stockpiles or "SetMaxReloadTime".
void Weapon_InitUnitSlots(Unit* unit);
// Gives a slot that holds a weapon back to choosing its own targets. Stand-in: only the bit;
// slot 3 (all three) and the clearing of a held target are not built.
void Unit_EnableAutoTarget(Unit* unit, int slot);
