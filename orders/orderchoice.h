// The choice of a mission type for an action of the player. Stand-in: the actions the units'
// own reactions use, for ground units: 2 move, 3 attack, 8 repair; every other action has none.
#pragma once
#include <cstdint>

struct Unit;
struct Vec3i;

constexpr int kActionMove = 2;
constexpr int kActionAttack = 3;
constexpr int kActionRepair = 8;

// The mission type id for the action by the unit on the target or point; 0 when it has none.
uint8_t Order_ChooseMissionType(int action, Unit* unit, Unit* target, const Vec3i* point);
