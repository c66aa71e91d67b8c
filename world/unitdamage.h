// The target and damage operations of units. Stand-in: a weapon slot's unit target is set and
// read; damage is not built here yet.
#pragma once

struct Unit;

// The slot (0..2) aims at the target unit: target words (its number, 0x8000); the weapon event
// bits 10 to 14 of the unit are cleared. A slot outside 0..2 changes nothing.
void Unit_SetWeaponTargetUnit(Unit* unit, Unit* target, int slot);
// The record of the unit the slot (0..2) targets when it holds a unit target with a non-zero
// number inside the array, else null; the record may be a free slot, callers test it.
Unit* Unit_GetWeaponTargetUnit(const Unit* unit, int slot);
