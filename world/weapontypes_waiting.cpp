/*
 * Keeps a zero-filled table of slots that hold only an id name, found by index or by name.
 */
#include "world/weapontypes_waiting.h"

#include <cstdio>

#include "foundation/textcase.h"

struct WeaponType {
  char idName[32];
};

namespace {
WeaponType g_slots[kWeaponSlotCount];
}  // namespace

WeaponType* Weapon_GetType(int slot) { return slot >= 0 && slot < kWeaponSlotCount ? &g_slots[slot] : nullptr; }

WeaponType* Weapon_FindTypeByName(const char* name) {
  if (!name || !*name) return nullptr;
  for (WeaponType& w : g_slots)
    if (Text_CompareNoCase(w.idName, name) == 0) return &w;
  return nullptr;
}

void Weapon_SetIdNameWaiting(int slot, const char* name) {
  // A null name empties the slot's name, longer ones are cut to 31 characters.
  if (WeaponType* w = Weapon_GetType(slot)) snprintf(w->idName, sizeof w->idName, "%s", name ? name : "");
}
