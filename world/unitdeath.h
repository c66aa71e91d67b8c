// Unit death. Stand-in: a kill frees what the unit owns, tells the holders of its handles,
// takes its sight away, lifts it off the map and frees the slot; no death message,
// statistics, wreck, death script or commander rules.
#pragma once
#include <cstdint>

struct Unit;

// Kills a unit on this machine for the reason (a damage kind, 0 a slot taken over by a
// creation message); a slot without a unit is ignored.
void Unit_Kill(Unit* unit, int reason);
