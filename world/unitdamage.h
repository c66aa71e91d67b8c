// The target and damage operations of units. Stand-in: a weapon slot's unit target is set and
// read; damage is applied on this machine only (no message 0x0b, no armour, veterancy,
// paralysis, radar blip, scripts or computer-player reactions).
#pragma once
#include <cstdint>

struct Unit;

// The slot (0..2) aims at the target unit: target words (its number, 0x8000); the weapon event
// bits 10 to 14 of the unit are cleared. A slot outside 0..2 changes nothing.
void Unit_SetWeaponTargetUnit(Unit* unit, Unit* target, int slot);
// The record of the unit the slot (0..2) targets when it holds a unit target with a non-zero
// number inside the array, else null; the record may be a free slot, callers test it.
Unit* Unit_GetWeaponTargetUnit(const Unit* unit, int slot);
// The victim must exist and not be dying; repair heals up to the type's maximum, paralysis does
// nothing, other kinds take the health down and a local owner's unit at 0 or less gets the
// dying flag; the attacker becomes the last attacker.
void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, uint16_t direction);
