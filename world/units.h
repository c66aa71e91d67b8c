// Units. Stand-in: the record's slot field, the fields the piece positions read, and an empty
// per-tick pass.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

class ScriptMachine;
struct ObjectState;
struct WeaponType;

// One of a unit's three weapon slots. Stand-in: the weapon type only.
struct WeaponSlot {
  WeaponType* weaponType = nullptr;  // the table's slot 0 (the empty weapon) when it holds none
};
constexpr int kUnitWeaponSlots = 3;

// Unit flags bits 0-1: the layer, 1 on the ground or water, 2 in the air.
constexpr uint32_t kUnitLayerMask = 0x3;
constexpr uint32_t kUnitLayerAir = 0x2;

struct Unit {
  uint16_t typeIndex;  // 0: the slot is free
  uint16_t angles[3] = {};  // about the x axis, heading, about the z axis
  Vec3i position = {};      // 16.16 pixels
  ScriptMachine* script = nullptr;     // the unit's script, null when its type has none
  ObjectState* objectState = nullptr;  // the unit's model instance
  WeaponSlot weapons[kUnitWeaponSlots] = {};  // primary, secondary, tertiary
  uint32_t flags = 0;                         // layer bits 0-1
  // Stand-ins for what the unit type gives: its box's maximum y (16.16) and two of its flags.
  int32_t typeBoxMaxY = 0;
  bool typeFloater = false;
  bool typeCanHover = false;
};

// The per-tick pass over every unit.
void Unit_UpdateAll();
