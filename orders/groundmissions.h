// The ground mission table: the orders of units that move over land and water (every type
// without canfly), and the handlers that make them stand, move, guard, patrol and make way.
// Each handler does one step of its order, sets what the order waits for and returns an
// executor result code (orders/orderflags.h).
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// Adds the 22 ground records to the mission-type registry (game initialisation).
void Mission_RegisterGroundTable();

// The default standing order of mobile units: watches for enemies to engage.
int32_t Mission_Standby(Unit* unit, UnitMission* mission, uint32_t events);
// The standing order of a mine: self-destructs when an enemy on the ground comes near.
int32_t Mission_Standby_Mine(Unit* unit, UnitMission* mission, uint32_t events);
// Drives to the target position, within param1 + 4 pixels.
int32_t Mission_Move_Ground(Unit* unit, UnitMission* mission, uint32_t events);
// Guards the target unit from one side drawn once: defends, repairs and helps it build.
int32_t Mission_Follow_Ground(Unit* unit, UnitMission* mission, uint32_t events);
// A guard's answer to an attack on the unit it guards: an enemy attacker that the guard may
// chase is engaged (true), else the guard's self-aiming weapons turn on it.
bool Mission_DefendGuarded(Unit* guard, Unit* guarded, uint32_t events);
// One point of a patrol route; the queue holds the route and turns round it.
int32_t Mission_Patrol(Unit* unit, UnitMission* mission, uint32_t events);
// Makes way, out to the border of a rectangle round the unit (a unit leaving a factory).
int32_t Mission_Park(Unit* unit, UnitMission* mission, uint32_t events);
