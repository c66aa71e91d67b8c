#include "world/weapons.h"

#include "foundation/gamestate.h"

void Weapon_AreaDamageAt(const WeaponType*, const Vec3i*, Unit*) {}

void Weapon_InitUnitSlots(Unit* unit) {
  WeaponType* none = &g_gameState->weaponTypes[0];
  for (int i = 0; i < 3; ++i) {
    WeaponSlot& s = unit->weapons[i];
    WeaponType* w = unit->type ? unit->type->weapons[i] : nullptr;
    s.weaponType = w ? w : none;
    s.flags = uint8_t((s.flags & ~(kSlotHasWeapon | (3u << kSlotIndexShift))) | (i << kSlotIndexShift) |
                      (s.weaponType != none ? kSlotHasWeapon : 0));
  }
}

void Unit_EnableAutoTarget(Unit* unit, int slot) {
  if (slot == 3) {
    for (int i = 0; i < 3; ++i) Unit_EnableAutoTarget(unit, i);
    return;
  }
  if (slot < 0 || slot > 2) return;
  WeaponSlot& s = unit->weapons[slot];
  if (s.flags & kSlotHasWeapon) s.flags |= kSlotAutoTarget;
}

void Unit_ClearWeaponTarget(Unit*, int) {}

void Weapon_UpdateUnit(Unit*) {}
