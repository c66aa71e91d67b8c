// Units. Stand-in: the record's slot field, the fields the piece positions read, the owner and
// account that reclaiming pays into, and an empty per-tick pass.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "world/economy.h"

class ScriptMachine;
struct ObjectState;

struct Unit {
  uint16_t typeIndex;  // 0: the slot is free
  uint16_t angles[3] = {};  // about the x axis, heading, about the z axis
  Vec3i position = {};      // 16.16 pixels
  ScriptMachine* script = nullptr;     // the unit's script, null when its type has none
  ObjectState* objectState = nullptr;  // the unit's model instance
  uint8_t owner = 10;                  // player slot, 10 none
  ResourceAccount account = {};
};

// The per-tick pass over every unit.
void Unit_UpdateAll();
