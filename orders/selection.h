// The selection: a bit in each unit's flags, and the ways of changing it. Built so far: the
// selectable test, clearing, dropping and listing, all, by category,
// cycling and by squad.
#pragma once
#include <cstdint>
#include <vector>

struct Unit;

// Flag 0x20, finished, not capture-locked, and not carried unless on an air base.
bool Select_IsSelectable(const Unit* unit);
// Selects the local player's selectable members of squad (0..9), leaving out the "CTRL_F"
// members when an armed unit is among them; unless add, the other selectable units are
// deselected. 1 when a unit was selected; a squad outside 0..9 changes nothing.
int Select_SelectSquad(int32_t squad, int add);
// Deselects every unit (also clearing the cycle bits) and closes the in-game menus.
void Select_ClearSelection();
// A selected unit that is no longer selectable loses its bit, and the orders panel redraws.
void Select_DropIfUnselectable(Unit* unit);
// Empties units, then appends the local player's selected units in unit order.
void Select_ListSelectedUnits(std::vector<Unit*>* units);
// Over the focus player's units: the selection moves to the next selectable unit after the
// first selected one, wrapping to the first selectable unit.
void Select_CycleSelection();
// Centres the view on the focus player's commander, selecting it alone when select is set.
// Stand-in: the view is centred; the selection is left alone.
void Select_CenterOnCommander(int select);
// Selects every selectable unit of the local player.
void Select_SelectAll();
// Selects the local player's selectable units of the named category; unless add, deselects
// its other selectable units. An unknown name is an empty category.
void Select_SelectByCategory(const char* category, int add);
// The local player's selected unit after unit (before it when backwards) in unit order,
// wrapping round to unit itself; a unit outside the range counts as the first. Null if none.
Unit* Select_NextSelectedUnit(Unit* unit, int backwards);
