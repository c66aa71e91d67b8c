// Damage to units. Stand-in: damage is applied on this machine only (no message 0x0b, no
// armour, veterancy, paralysis, radar blip, scripts or computer-player reactions).
#pragma once
#include <cstdint>

struct Unit;

// The amount that destroys a unit outright.
constexpr int32_t kDamageDestroy = 30000;

// Damage kinds, also the reasons a unit dies for.
enum DamageKind : uint8_t {
  kDamageTakenOver = 0,  // the slot is taken by a creation message
  kDamageWeapon = 1,
  kDamageParalysis = 2,
  kDamageSelfDestruct = 3,  // also the removal of a player's army
  kDamageCaptured = 4,
  kDamageReclaimed = 5,
  kDamageCargo = 6,  // carried by a transporter that died
  kDamageCorpse = 7,  // a feature-type unit turning into its corpse
  kDamageSilent = 8,
  kDamageUnbuilt = 9,
  kDamageRepair = 10,
  kDamageWater = 11,
};

// Stand-in: the victim must exist and not be dying; repair heals up to the type's maximum,
// paralysis does nothing, other kinds take the health down and a local owner's unit at 0 or
// less gets the dying flag; the attacker becomes the last attacker.
void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, uint16_t direction);
