// Weapon targets and damage to units: the operations on a unit's three weapon slots that the
// orders and the weapon update use (targets, auto-target, where a target is now, with a lead
// on moving targets for veterans), the reclaim, repair and load rules of the order choice, and
// the one path of damage: every hit, heal, paralysis and water damage is a message 0x0b that
// is applied here and, for a victim of a remote player, also sent to its owner.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Unit;

// Damage kinds, also the reasons a unit dies for.
enum DamageKind : uint8_t {
  kDamageTakenOver = 0,  // the slot is taken by a creation message
  kDamageWeapon = 1,
  kDamageParalysis = 2,  // the amount is a duration in ticks
  kDamageSelfDestruct = 3,  // also the removal of a player's army
  kDamageCaptured = 4,
  kDamageReclaimed = 5,
  kDamageCargo = 6,  // carried by a transporter that died
  kDamageCorpse = 7,  // a feature-type unit turning into its corpse
  kDamageSilent = 8,
  kDamageUnbuilt = 9,
  kDamageRepair = 10,  // the amount is health to add
  kDamageWater = 11,
};
// A damage of this much or more destroys a unit outright: armour and the veteran rule leave it.
constexpr int32_t kDamageDestroy = 30000;

constexpr uint8_t kMsgDamage = 0x0b;
constexpr int kDamageMessageLength = 9;

// Bits 10-14 of a unit's event bits: what its weapons did since a target was last set.
constexpr uint16_t kEventWeaponFired = 0x0400;
constexpr uint16_t kEventCommandFired = 0x0800;
constexpr uint16_t kEventTargetUnreachable = 0x1000;
constexpr uint16_t kEventHitFriendly = 0x2000;
constexpr uint16_t kEventHitEnemy = 0x4000;
constexpr uint16_t kEventWeaponBits = 0x7C00;

// Slot 3 of the auto-target switches means all three slots.
constexpr int kAllWeaponSlots = 3;

void Unit_SetWeaponTargetUnit(Unit* unit, const Unit* target, int slot);
// A ground point, 16.16 in; stored in whole pixels.
void Unit_SetWeaponTargetPoint(Unit* unit, const Vec3i* position, int slot);
// When the slot holds a target: none, and the script's "TargetCleared" (slot).
void Unit_ClearWeaponTarget(Unit* unit, int slot);
// None, without any script (creation).
void Unit_ResetWeaponTarget(Unit* unit, int slot);
// The record of the targeted unit (which may be a free slot: callers test it), or null.
Unit* Unit_GetWeaponTargetUnit(const Unit* unit, int slot);
// Where the slot's target is now (16.16); 1, or 0 without one. A unit target whose slot became
// free is cleared. A veteran (more than 5 kills) leads a moving target.
int Unit_GetWeaponTargetPosition(Unit* unit, Vec3i* out, int slot);
int Unit_IsTargetingUnit(const Unit* unit, const Unit* target);
void Unit_EnableAutoTarget(Unit* unit, int slot);
void Unit_DisableAutoTarget(Unit* unit, int slot);
int Unit_GetFirstWeaponSlot(const Unit* unit);

// The ability tests, 1 or 0. Reclaim: the reclaimer's type has canreclamate, the target is not
// in the air and its type lacks cancapture. Repair: a damaged target not in the air whose top
// the repairer reaches over the sea. Load: a finished, movable target above the sea that fits
// the transporter's size and free capacity.
int Unit_CanReclaimUnit(const Unit* reclaimer, const Unit* target);
int Unit_CanRepairUnit(const Unit* repairer, const Unit* target);
int Unit_CanLoadUnit(const Unit* transporter, const Unit* target);

// The only way damage is dealt: armour and veterancy scale it (not a repair, not an outright
// destruction), the message is applied here and sent to a remote victim's owner.
void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, uint16_t direction);
// Applies a message 0x0b built here or checked by the receiver.
void Unit_ProcessDamage(const uint8_t* message);
// A message 0x0b from the player with that network id: dropped (nothing changed) unless it is
// 9 bytes long, names a victim, and its attacker is 0 or a unit of the sender; a repair must
// come from a unit of the sender.
void Unit_ReceiveDamageMessage(int32_t fromDpid, const uint8_t* message, int length);
// Paralysis for the ticks, as a paralysing hit gives it, without a message.
void Unit_Paralyze(Unit* unit, int32_t ticks);
