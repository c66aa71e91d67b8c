// Units. Stand-in: the record's slot field, the fields the piece positions read, and an empty
// per-tick pass.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

class ScriptMachine;
struct Player;
struct ObjectState;

struct Unit {
  uint16_t typeIndex;  // 0: the slot is free
  uint16_t angles[3] = {};  // about the x axis, heading, about the z axis
  Vec3i position = {};      // 16.16 pixels
  ScriptMachine* script = nullptr;     // the unit's script, null when its type has none
  ObjectState* objectState = nullptr;  // the unit's model instance
  Player* owner = nullptr;
  int16_t lastLosCell[2] = {};  // where the sight was last stamped: x, z
  uint8_t losTableIndex = 0;    // the sight's stamp byte
  // Stand-in for the unit type's sightdistance and its model height in whole pixels.
  int16_t typeSightDistance = 0;
  uint8_t typeEyeHeight = 0;
};

// The per-tick pass over every unit.
void Unit_UpdateAll();
