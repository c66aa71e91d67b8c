// Units. Stand-in: the record's slot field, the fields the piece positions read, the chain of
// handles, and an empty per-tick pass.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

class ScriptMachine;
struct ObjectState;
struct UnitRef;

struct Unit {
  uint16_t typeIndex;  // 0: the slot is free
  uint16_t angles[3] = {};  // about the x axis, heading, about the z axis
  Vec3i position = {};      // 16.16 pixels
  ScriptMachine* script = nullptr;     // the unit's script, null when its type has none
  ObjectState* objectState = nullptr;  // the unit's model instance
  UnitRef* firstRef = nullptr;         // head of the chain of handles on this unit
};

// The per-tick pass over every unit.
void Unit_UpdateAll();
