// The operations that the generic mission table shares with the ground and air orders: the
// unit script's build calls, the wait for the build stance and the size of a reclaim blow.
#pragma once
#include <cstdint>

struct Unit;
class UnitMission;

// Runs "StartBuilding" (heading relative to the unit's own heading) here and on the other
// machines, and marks the mission as building.
void Mission_StartBuildScript(Unit* unit, UnitMission* mission, uint16_t heading);
// "StopBuilding" here and on the other machines when the mission is building; clears the mark.
void Mission_StopBuildScript(Unit* unit, UnitMission* mission);
// 1 when the unit's script has taken its build stance (script bit 0); otherwise the mission
// waits for mask plus a script value change, and 2.
int32_t Mission_WaitBuildStance(Unit* unit, UnitMission* mission, uint32_t mask);
// The damage of one reclaim blow of the reclaimer on the target, with the work factor n.
int32_t Mission_ReclaimUnitAmount(const Unit* reclaimer, const Unit* target, int32_t n);
