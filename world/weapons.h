// Weapons of units: the set-up of a unit's three slots at creation, the per-tick cycle that
// has the unit script aim each armed slot, waits for the reload, checks range, resources or
// stockpile and fires through the weapon's fire routine, and the four fire routines.
#pragma once
#include "foundation/fixedmath.h"

struct Projectile;
struct Unit;
struct WeaponType;

// Each slot takes its weapon type from the unit's type (the empty weapon when it has none), its
// index, the has-weapon and auto-target bits and its aim height (1.25 times the barrel's length
// along z, from the aim-from point to the fire point); then "SetMaxReloadTime" gets the longest
// reload in milliseconds.
void Weapon_InitUnitSlots(Unit* unit);
// The per-tick cycle of the three slots of a unit of a local player.
void Weapon_UpdateUnit(Unit* unit);

// Fire routines, called as routine(unit, slot, target unit or null, target point): 1 when fired.
int Weapon_FireTurret(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target);
int Weapon_FireVertical(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target);
int Weapon_FireDirect(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target);
int Weapon_FireDropped(Unit* unit, int slot, Unit* targetUnit, const Vec3i* target);

// Whether the slot's aimed angles lie within the weapon's tolerances of the angles: 150, or
// 2000 while the unit moves, for a weapon whose tolerance is 0.
int Weapon_CheckAimTolerance(const Unit* unit, int slot, uint16_t heading, uint16_t pitch);
// Heading (relative to the unit) and pitch from the slot's aim-from point to the target; 1.
int Weapon_AimDirect(const Unit* unit, const WeaponType* weapon, uint16_t* heading, uint16_t* pitch, int slot,
                     const Vec3i* target);
// The first enemy projectile of a targetable weapon aimed within the interceptor's coverage that
// nothing chases yet; null with an empty stockpile.
Projectile* Weapon_FindInterceptTarget(const Unit* unit, int slot);
void Weapon_VectorDifference(const Vec3i* a, const Vec3i* b, int32_t* dx, int32_t* dy, int32_t* dz);
