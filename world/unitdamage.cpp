#include "world/unitdamage.h"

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
