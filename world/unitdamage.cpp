#include "world/unitdamage.h"

#include <algorithm>

#include "foundation/gamestate.h"
#include "world/unitdeath.h"
#include "world/units.h"

void Unit_SetWeaponTargetUnit(Unit* unit, Unit* target, int slot) {
  if (slot < 0 || slot >= kUnitWeaponSlots || !target) return;
  WeaponSlot& s = unit->weapons[slot];
  s.target[0] = int16_t(target->unitNumber);
  s.target[1] = kTargetUnitTag;
  unit->eventBits = uint16_t(unit->eventBits & ~0x7C00u);
}

Unit* Unit_GetWeaponTargetUnit(const Unit* unit, int slot) {
  if (slot < 0 || slot >= kUnitWeaponSlots) return nullptr;
  const WeaponSlot& s = unit->weapons[slot];
  if (s.target[1] != kTargetUnitTag || s.target[0] == 0) return nullptr;
  return Unit_FromWire(uint16_t(s.target[0]), -1, false);
}

void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, uint16_t direction) {
  (void)direction;
  if (!victim || !(victim->flags & kUnitFlagExists) || (victim->flags & kUnitFlagDying)) return;
  const int32_t max = victim->type->maxdamage;
  if (kind == kDamageRepair) {
    victim->health = int16_t(std::min(int32_t(victim->health) + amount, max));
    return;
  }
  victim->damageKind = uint8_t(kind);
  if (attacker && attacker->owner) {
    victim->lastAttacker = attacker;
    victim->attackerPlayer = uint8_t(attacker->owner - g_gameState->players);
  }
  if (kind == kDamageParalysis) return;
  victim->health = int16_t(std::clamp(int32_t(victim->health) - amount, -32768, max));
  const Player* owner = victim->owner;
  const bool local = owner && owner->inUse &&
                     (owner->controller == kControllerHuman || owner->controller == kControllerComputer);
  if (victim->health <= 0 && local) victim->flags |= kUnitFlagDying;
}
