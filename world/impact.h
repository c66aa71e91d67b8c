// Impact and area damage: a projectile's detonation (its effect, then the damage to the unit
// hit or to everything in the weapon's area, weighted by distance and the damage table,
// raised for veteran shooters and changed by the damage cheats), the interceptor blast that
// detonates projectiles inside it, the report to the shooter, and the explosions of dying
// units and burning features.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Projectile;
struct Unit;
struct WeaponType;

// A detonation with the unit that was hit, or null. A projectile detonates at most once in one
// chain of detonations (interceptor blasts set off others).
void Projectile_Impact(Projectile* projectile, Unit* unit);
// The projectile's damage to the unit scaled by the factor (1.0 a direct hit); the damage dealt.
int32_t Weapon_DamageUnit(Projectile* projectile, Unit* unit, float factor);
// A direct hit, then the report to the shooter.
int32_t Weapon_DamageUnitAndReport(Projectile* projectile, Unit* unit);
// Damage to every unit and feature within the weapon's area around the point (16.16), each
// once; an interceptor's blast also detonates the projectiles inside it.
void Weapon_AreaDamage(Projectile* projectile, const Vec3i* point);
// The area damage of a weapon with no owner at a point (burning features).
void Weapon_AreaDamageAt(const WeaponType* weapon, const Vec3i* point);
// A dying unit's explosion: its type's "selfdestructas" weapon or its "explodeas" weapon.
void Unit_Explode(Unit* unit, int selfDestruct);
// Length of a 16.16 vector (double square root, truncated), 16.16.
int32_t Weapon_Distance3D(const Vec3i* vector);
