// Weapons and projectiles. Stand-in: an empty per-tick projectile pass; area damage strikes
// nothing; a meteor launch is only recorded; a unit's slots get their weapon types and the
// auto-target switch.
#pragma once
#include <vector>

#include "foundation/fixedmath.h"

struct Unit;
struct WeaponType;

void Weapon_UpdateProjectiles();
// The weapon's area damage at a 16.16 position; owner null for none.
void Weapon_AreaDamageAt(const WeaponType* weapon, const Vec3i* position, Unit* owner);

// A projectile of the weapon with no owner from start (16.16 pixels) at velocity (16.16 pixels
// per tick); sendMessage non-zero sends its fire message in a network game.
// Stand-in: the launch is recorded and nothing flies.
void Projectile_LaunchMeteor(WeaponType* weapon, const Vec3i* start, const Vec3i* velocity, int sendMessage);
struct MeteorLaunch {
  WeaponType* weapon;
  Vec3i start;
  Vec3i velocity;
  int sendMessage;
};
// The stand-in's record of launches; tests clear it.
std::vector<MeteorLaunch>& Projectile_MeteorLaunches();
// Stand-in: each slot takes its weapon type from the unit's type (the empty weapon when it has
// none), its index and has-weapon bits; no aim heights, stockpiles or "SetMaxReloadTime".
void Weapon_InitUnitSlots(Unit* unit);
// Gives a slot that holds a weapon back to choosing its own targets. Stand-in: only the bit;
// slot 3 (all three) and the clearing of a held target are not built.
void Unit_EnableAutoTarget(Unit* unit, int slot);
// The per-tick cycle of the unit's three slots. Stand-in: nothing aims or fires.
void Weapon_UpdateUnit(Unit* unit);
// Drops the target a slot holds. Stand-in: nothing is held yet.
void Unit_ClearWeaponTarget(Unit* unit, int slot);
