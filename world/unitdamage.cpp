/*
 * Keeps the targets of a unit's weapon slots and carries out damage. A target is two 16-bit
 * numbers, either a tagged unit number or a ground point, and it is turned into a position only
 * when asked for. Damage is scaled once, packed into a message and applied from that message, so a
 * local hit and a received one share the same code. The machine that owns a unit decides its death
 * and its paralysis; elsewhere the unit is a replica.
 */
#include "world/unitdamage.h"

#include <algorithm>
#include <cmath>

#include "audio/music.h"
#include "session/ingamepanels.h"
#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "graphics/radar.h"
#include "net/messages.h"
#include "net/session.h"
#include "orders/aiarmy.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "world/model.h"
#include "world/unitscript.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr uint32_t kWeaponNoLead = kWeaponCruise;        // bit 25: the weapon does not lead

bool ValidSlot(int slot) { return slot >= 0 && slot < kUnitWeaponSlots; }

// A second number equal to the tag -32768 marks a unit target, whose number is in the first; unit
// number 0 then means no target. Any other second number is the z of a ground point, so a point at
// x 0 still counts as a target.
bool HasTarget(const WeaponSlot& s) { return !(s.target[1] == kTargetUnitTag && s.target[0] == 0); }

void SetNone(WeaponSlot& s) {
  s.target[0] = 0;
  s.target[1] = kTargetUnitTag;
}

// The weapon event bits tell what happened since the last target was set, so they start afresh
// here. They belong to the unit, so setting one slot clears them for all slots.
void SetTarget(Unit* unit, int slot, int16_t a, int16_t b) {
  unit->weapons[slot].target[0] = a;
  unit->weapons[slot].target[1] = b;
  unit->eventBits &= uint16_t(~kEventWeaponBits);
}

// The early return keeps the script from being told about a slot that was already empty.
void ClearWithScript(Unit* unit, int slot) {
  WeaponSlot& s = unit->weapons[slot];
  if (!HasTarget(s)) return;
  SetNone(s);
  if (unit->script) unit->script->StartScript(kScriptTargetCleared, nullptr, 0, 1, slot, 0, 0, 0);
}

// Both switches act only on a slot with a weapon whose bit is not already as wanted.
void SwitchAutoTarget(Unit* unit, int slot, bool on) {
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    if (slot != kAllWeaponSlots && slot != i) continue;
    WeaponSlot& s = unit->weapons[i];
    if (!(s.flags & kSlotHasWeapon) || bool(s.flags & kSlotAutoTarget) == on) continue;
    s.flags = uint8_t(on ? s.flags | kSlotAutoTarget : s.flags & ~kSlotAutoTarget);
    // The target goes on either switch, on or off, so the slot does not carry over one chosen
    // under the other mode.
    ClearWithScript(unit, i);
  }
}

int32_t WholePixels(int32_t fixed) { return fixed >> 16; }
int32_t SeaLevel() { return g_gameState->map.seaLevel; }
bool InAir(const Unit* unit) { return (unit->flags & kUnitLayerMask) == kUnitLayerAir; }
bool CanFly(const UnitType* type) { return type->flags & kUnitCanFly; }

bool IsLocalOwner(const Player* p) {
  return p && p->inUse && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}
bool IsRemoteOwner(const Player* p) { return p && p->inUse && p->controller == kControllerRemote; }
bool IsLocalPlayerUnit(const Unit* unit) {
  return unit && unit->owner == &g_gameState->players[g_gameState->localPlayer];
}

// The maximum is itself forced into the 16-bit range, which keeps the bounds in order and the cast
// from wrapping: a maximum of 40000 caps health at 32767.
int16_t ClampHealth(int32_t health, int32_t maximum) {
  return int16_t(std::clamp(health, -32768, std::clamp(maximum, -32768, 32767)));
}

// The veteran rule: each 5 kills take 4 per cent off, at most 20 per cent.
int32_t VeteranScaled(const Unit* victim, int32_t amount) {
  const int32_t k = std::min(victim->kills / 5, 5);
  // With 12 kills k is 2, and 100 becomes 23 * 100 * 4 / 100 = 92. The division rounds down, so a
  // hit of 1 on a unit with 5 kills becomes 0. The 64-bit product keeps large amounts from
  // overflowing.
  return int32_t(int64_t(25 - k) * amount * 4 / 100);
}


uint16_t NumberOf(const Unit* unit) { return unit ? unit->unitNumber : 0; }

// Acts only on the machine that owns the victim, and not on a free slot, a dying unit or an immune
// type. A unit whose first mission is already paralysis gets the ticks added to it, so 60 and then
// 90 make 150 in one mission instead of two stacked ones.
void ParalyzeLocal(Unit* victim, int32_t ticks) {
  if (!victim->typeIndex || (victim->flags & kUnitFlagDying) || !IsLocalOwner(victim->owner)) return;
  if (victim->type->flags & kUnitImmuneToParalyzer) return;
  const uint8_t paralyze = Mission_FindType("paralyze");
  UnitMission* first = victim->missions;
  if (first && first->type == paralyze) {
    first->param1 += ticks;
    return;
  }
  Mission_PushFront(victim, new UnitMission(paralyze, nullptr, nullptr, ticks, 0, 0));
}

}  // namespace

// A null target is stored as unit number 0, which leaves the slot without a target but still
// clears the event bits.
void Unit_SetWeaponTargetUnit(Unit* unit, const Unit* target, int slot) {
  if (!ValidSlot(slot)) return;
  SetTarget(unit, slot, int16_t(NumberOf(target)), kTargetUnitTag);
}

void Unit_SetWeaponTargetPoint(Unit* unit, const Vec3i* position, int slot) {
  if (!ValidSlot(slot)) return;
  int16_t z = int16_t(position->z >> 16);
  if (z == kTargetUnitTag) z = -32767;  // -32768 would read as a unit target
  SetTarget(unit, slot, int16_t(position->x >> 16), z);
}

void Unit_ClearWeaponTarget(Unit* unit, int slot) {
  if (ValidSlot(slot)) ClearWithScript(unit, slot);
}

void Unit_ResetWeaponTarget(Unit* unit, int slot) {
  if (ValidSlot(slot)) SetNone(unit->weapons[slot]);
}

Unit* Unit_GetWeaponTargetUnit(const Unit* unit, int slot) {
  if (!ValidSlot(slot)) return nullptr;
  const WeaponSlot& s = unit->weapons[slot];
  if (s.target[1] != kTargetUnitTag || s.target[0] == 0) return nullptr;
  // The cast back to unsigned restores numbers above 32767: 40000 is stored as -25536 and read as
  // 40000 again.
  return Unit_FromWire(uint16_t(s.target[0]), -1, false);
}

int Unit_GetWeaponTargetPosition(Unit* unit, Vec3i* out, int slot) {
  if (!ValidSlot(slot)) return 0;
  WeaponSlot& s = unit->weapons[slot];
  if (s.target[1] != kTargetUnitTag) {
    // Shifted as unsigned because coordinates may be negative.
    out->x = int32_t(uint32_t(int32_t(s.target[0])) << 16);
    out->z = int32_t(uint32_t(int32_t(s.target[1])) << 16);
    out->y = 0;
    // The height is the higher of ground and sea, so a point over water is aimed at on the
    // surface.
    out->y = std::max(Map_GetGroundHeight(out), SeaLevel()) << 16;
    return 1;
  }
  if (s.target[0] == 0) return 0;
  const Unit* target = Unit_GetWeaponTargetUnit(unit, slot);
  if (!target || !target->typeIndex) {
    // The unit has gone since it was targeted, so the slot is emptied and the script told, and
    // later calls find no target.
    ClearWithScript(unit, slot);
    return 0;
  }
  *out = Piece_GetSweetSpotPosition(target);
  const WeaponType* w = s.weaponType;
  // Leading needs a weapon that allows it, a target that can move and more than 5 kills; the speed
  // test also guards the division below.
  if ((s.flags & kSlotHasWeapon) && w && !(w->flags & kWeaponNoLead) && target->motion && unit->kills > 5 &&
      w->weaponVelocity != 0) {
    // Doubles hold the squares of 16.16 distances, which would overflow 32 bits.
    const double dx = double(out->x) - unit->position.x, dy = double(out->y) - unit->position.y,
                 dz = double(out->z) - unit->position.z;
    const int64_t d = int64_t(std::sqrt(dx * dx + dy * dy + dz * dz));
    // Distance and speed are both 16.16, so the shift keeps the time in 16.16 as well. At distance
    // 100 and speed 10 the time is 10, cut to about 8, and a target moving 2 along x is led by
    // about 16.
    int64_t t = (d << 16) / w->weaponVelocity;
    t = (t * 0xCCCC) >> 16;  // 80 per cent of the flight time
    const Vec3i& v = target->motion->velocity;
    out->x += int32_t((v.x * t) >> 16);
    out->y += int32_t((v.y * t) >> 16);
    out->z += int32_t((v.z * t) >> 16);
  }
  return 1;
}

// A null target has number 0 and never matches, since slots holding 0 are passed over.
int Unit_IsTargetingUnit(const Unit* unit, const Unit* target) {
  for (const WeaponSlot& s : unit->weapons)
    if (s.target[1] == kTargetUnitTag && s.target[0] != 0 && uint16_t(s.target[0]) == NumberOf(target)) return 1;
  return 0;
}

void Unit_EnableAutoTarget(Unit* unit, int slot) { SwitchAutoTarget(unit, slot, true); }
void Unit_DisableAutoTarget(Unit* unit, int slot) { SwitchAutoTarget(unit, slot, false); }

int Unit_GetFirstWeaponSlot(const Unit* unit) {
  for (int i = 0; i < kUnitWeaponSlots; ++i)
    if (unit->weapons[i].flags & kSlotHasWeapon) return i;
  // Slot 0 is also the answer for a unit with no weapon, so the caller must test the slot's flag
  // if that matters.
  return 0;
}

int Unit_CanReclaimUnit(const Unit* reclaimer, const Unit* target) {
  if (!target || !(reclaimer->type->flags2 & kUnitCanReclamate) || InAir(target)) return 0;
  return target->type->flags2 & kUnitCanCapture ? 0 : 1;
}

int Unit_CanRepairUnit(const Unit* repairer, const Unit* target) {
  if (!target || !(repairer->type->flags2 & kUnitCanRepair) || target->health == target->type->maxdamage ||
      InAir(target))
    return 0;
  const int32_t top = WholePixels(target->position.y) + WholePixels(UnitType_ModelHeight(target->type));
  const UnitType* t = repairer->type;
  // A flying repairer needs the target's top at or above the sea unless it is amphibious.
  if (CanFly(t)) return (t->flags & kUnitAmphibious) || top >= SeaLevel() ? 1 : 0;
  // The movement class's depth takes precedence over the type's own. With the sea at 50 and a
  // depth of 20, a top at 30 is reached and one at 29 is not.
  const int32_t depth = t->movementClass ? t->movementClass->maxWaterDepth : t->maxwaterdepth;
  return top >= SeaLevel() - depth ? 1 : 0;
}

int Unit_CanLoadUnit(const Unit* transporter, const Unit* target) {
  const UnitType* tt = transporter->type;
  const UnitType* ct = target->type;
  if ((ct->flags2 & kUnitCantBeTransported) || !(tt->flags2 & kUnitCanLoad)) return 0;
  int cargo = 0;
  for (const Unit* c = transporter->firstCargo; c; c = c->nextLink) ++cargo;
  if (cargo >= tt->transportcapacity || !target->motion || ct->footprintx > tt->transportsize || InAir(target))
    return 0;
  // A transporter that cannot fly takes only types with a negative minimum water depth.
  if (!CanFly(tt) && ct->minwaterdepth >= 0) return 0;
  // The target's top must be strictly above the sea; 64 bits keep the sum and the shift from
  // overflowing.
  if (int64_t(target->position.y) + UnitType_ModelHeight(ct) <= int64_t(SeaLevel()) << 16) return 0;
  return target->buildFractionLeft == 0.0f ? 1 : 0;
}

// Armour comes first, then veterancy: 100 with a modifier of 0x8000 becomes 50, and 10 kills make
// it 46. The result is applied here even when the victim is remote, and only then sent; water
// damage is not sent.
void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, uint16_t direction) {
  if (!victim) return;
  if (kind != kDamageRepair && amount < kDamageDestroy) {
    if (victim->activity & kActivityArmored) amount = int32_t((int64_t(amount) * victim->type->damagemodifier) >> 16);
    amount = VeteranScaled(victim, amount);
  }
  uint8_t m[kDamageMessageLength] = {kMsgDamage};
  Bytes_PutU16(m + 1, victim->unitNumber);
  Bytes_PutU16(m + 3, NumberOf(attacker));
  // The message has 16 bits for the amount; a negative one is sent as 0 and so cannot heal.
  Bytes_PutU16(m + 5, uint16_t(std::clamp(amount, 0, 32767)));
  // Only the high byte of the direction travels, so 0x1234 arrives as 0x1200.
  m[7] = uint8_t(direction >> 8);
  m[8] = uint8_t(kind);
  Unit_ProcessDamage(m);
  if (IsRemoteOwner(victim->owner) && kind != kDamageWater) {
    // The receiver accepts an attacker only if it belongs to the sender, so the message goes out
    // under the id of the attacker's owner.
    const int32_t from = attacker && attacker->owner ? attacker->owner->dpid : Net_GetLocalPlayerDpid();
    Net_SendToAll(from, m, sizeof m);
  }
}

// The order of the exits matters: a repair leaves before any alarm or attacker is recorded, while
// paralysis records both but takes no health. The amounts were scaled by the sender and are not
// scaled again.
void Unit_ProcessDamage(const uint8_t* message) {
  Unit* victim = Unit_FromNumber(Bytes_GetU16(message + 1));
  if (!victim || (victim->flags & kUnitFlagDying)) return;
  Unit* attacker = Unit_FromNumber(Bytes_GetU16(message + 3));
  const int32_t amount = Bytes_GetU16(message + 5);
  const uint8_t kind = message[8];
  const int32_t maximum = victim->type->maxdamage;
  if (kind == kDamageRepair) {
    victim->health = ClampHealth(std::min(int32_t(victim->health) + amount, maximum), maximum);
    return;
  }
  Radar_SetBlip(victim);
  if (kind != kDamageWater) Ai_OnUnitAttacked(attacker, victim);
  victim->damageKind = kind;
  if (attacker) {
    victim->lastAttacker = attacker;
    victim->attackerPlayer = attacker->ownerNumber;
    if (IsLocalPlayerUnit(attacker) || IsLocalPlayerUnit(victim)) Game_AddBattleActivity(1);
  }
  if (kind == kDamageParalysis) {
    ParalyzeLocal(victim, amount);
    return;
  }
  victim->health = ClampHealth(int32_t(victim->health) - amount, maximum);
  if (victim->health <= 0) {
    // The owner only marks the unit as dying, and from then on further messages for it are ignored
    // at the top.
    if (IsLocalOwner(victim->owner)) victim->flags |= kUnitFlagDying;
    else victim->health = 0;  // a replica waits for its owner's death message
    return;
  }
  // Only a survivor of a weapon hit has its scripts started.
  if (kind != kDamageWeapon || !victim->script) return;
  const int d = message[7] << 8;
  victim->script->StartScript(kScriptHitByWeapon, nullptr, 0, 2, Math_CosMul(d, 400), Math_SinMul(d, 400), 0, 0);
  // Health 150 of 400 gives 37; the test for a positive maximum avoids a division by zero.
  const int32_t percent = maximum > 0 ? std::clamp(int32_t(victim->health) * 100 / maximum, 0, 100) : 0;
  victim->script->StartScript(kScriptTakeDamage, nullptr, 0, 1, percent, 0, 0, 0);
}

void Unit_ReceiveDamageMessage(int32_t fromDpid, const uint8_t* message, int length) {
  // Checked first, because the reads below use fixed offsets up to byte 8.
  if (length != kDamageMessageLength) return;
  const int sender = Player_FromWire(fromDpid, fromDpid, true);
  if (sender < 0 || !Unit_FromWire(Bytes_GetU16(message + 1), sender, false)) return;
  const uint16_t attacker = Bytes_GetU16(message + 3);
  const bool ownAttacker = attacker != 0 && Unit_FromWire(attacker, sender, true);
  if ((attacker != 0 && !ownAttacker) || (message[8] == kDamageRepair && !ownAttacker)) return;
  Unit_ProcessDamage(message);
}

// Skips the damage path, so neither armour nor veterancy shortens the ticks and no attacker is
// recorded.
void Unit_Paralyze(Unit* unit, int32_t ticks) {
  if (unit) ParalyzeLocal(unit, ticks);
}
