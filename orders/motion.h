// Motion of mobile units. Stand-in: the record exists and is made and freed; nothing moves.
#pragma once

struct Unit;

struct UnitMotion {
  Unit* unit;
};

// Sets up a new record for the unit.
void Move_InitMotion(Unit* unit);
// Frees the unit's record; its pointer becomes null. Nothing when there is none.
void Move_FreeMotion(Unit* unit);
