// Damage to units. Stand-in: damage is applied on this machine only (no message 0x0b, no
// armour, veterancy, paralysis, radar blip, scripts or computer-player reactions).
#pragma once
#include <cstdint>

struct Unit;

// Stand-in: the victim must exist and not be dying; repair heals up to the type's maximum,
// paralysis does nothing, other kinds take the health down and a local owner's unit at 0 or
// less gets the dying flag; the attacker becomes the last attacker.
void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, uint16_t direction);
