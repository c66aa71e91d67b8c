// The attack orders of the ground table: chasing a unit until it is in reach of a weapon,
// suppressing fire at a point on the ground, driving into a unit to blow up beside it, and the
// special attack with the third weapon.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// Attacks the target unit with the weapon of slot param1, moving to get it into reach; param3
// is a leash in pixels from (originX, originZ), 0 for none.
int32_t Mission_Attack_Chase(Unit* unit, UnitMission* mission, uint32_t events);
// Fires the weapon of slot param1 at the target position (slot 2 alone, else slots 0 and 1),
// closing in by a random part of the range after each approach that gave no shot.
int32_t Mission_Suppress(Unit* unit, UnitMission* mission, uint32_t events);
// Drives to within the type's kamikazedistance of the target unit, then self-destructs.
int32_t Mission_Attack_Kamikaze(Unit* unit, UnitMission* mission, uint32_t events);
// Becomes the attack the order choice gives on the target, with the third weapon.
int32_t Mission_AttackSpecial(Unit* unit, UnitMission* mission, uint32_t events);
