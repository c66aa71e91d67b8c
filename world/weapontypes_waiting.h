// Weapon types as the unit types call them, until the weapon table is built: the 256 slots,
// slot 0 being the empty weapon, and the look-up by id name. Stand-in: every slot is empty.
#pragma once

struct WeaponType;

constexpr int kWeaponSlotCount = 256;

// The record of slot 0..255; null outside the table.
WeaponType* Weapon_GetType(int slot);
// The slot whose id name equals name without regard to case, in slot order; null for a null
// or empty name or when none matches.
WeaponType* Weapon_FindTypeByName(const char* name);
// Gives a slot its id name (the weapon loader's job once it exists).
void Weapon_SetIdNameWaiting(int slot, const char* name);
