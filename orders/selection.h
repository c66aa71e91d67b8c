// The selection: a bit in each unit's flags, and the ways of changing it. Built so far: the
// selectable test and the selection by squad.
#pragma once
#include <cstdint>

struct Unit;

// Flag 0x20, finished, not capture-locked, and not carried unless on an air base.
bool Select_IsSelectable(const Unit* unit);
// Selects the local player's selectable members of squad (0..9), leaving out the "CTRL_F"
// members when an armed unit is among them; unless add, the other selectable units are
// deselected. 1 when a unit was selected; a squad outside 0..9 changes nothing.
int Select_SelectSquad(int32_t squad, int add);
