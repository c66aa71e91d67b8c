// Weapons of units. Stand-in: area damage strikes nothing; a unit's slots get their weapon
// types and the auto-target switch.
#pragma once
#include "foundation/fixedmath.h"

struct Unit;
struct WeaponType;

// The weapon's area damage at a 16.16 position; owner null for none.
void Weapon_AreaDamageAt(const WeaponType* weapon, const Vec3i* position, Unit* owner);

// Stand-in: each slot takes its weapon type from the unit's type (the empty weapon when it has
// none), its index and has-weapon bits; no aim heights, stockpiles or "SetMaxReloadTime".
void Weapon_InitUnitSlots(Unit* unit);
// Gives a slot that holds a weapon back to choosing its own targets; slot 3 means all three.
// Stand-in: only the bit; the clearing of a held target is not built.
void Unit_EnableAutoTarget(Unit* unit, int slot);
// The per-tick cycle of the unit's three slots. Stand-in: nothing aims or fires.
void Weapon_UpdateUnit(Unit* unit);
// Drops the target a slot holds. Stand-in: nothing is held yet.
void Unit_ClearWeaponTarget(Unit* unit, int slot);
