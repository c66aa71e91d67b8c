// Impacts and area damage. Stand-in: a unit's explosion only starts the explosion animation of
// its weapon at the unit's position; no sound, shake or damage.
#pragma once

struct Unit;

// The dying unit's explosion with its type's self-destruct weapon when selfDestruct is set,
// else its death-explosion weapon.
void Unit_Explode(Unit* unit, int selfDestruct);
