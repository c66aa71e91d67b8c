// Unit damage. Stand-in: damage changes health on this machine only (no message 0x0b, armour,
// veterancy, scripts or attacker records); a local unit brought to 0 is flagged as dying.
#pragma once
#include <cstdint>

struct Unit;

constexpr int kDamageRepair = 10;

// The only way damage is dealt; kind 10 heals up to the maximum.
void Unit_ApplyDamage(Unit* attacker, Unit* victim, int32_t amount, int kind, int direction);
