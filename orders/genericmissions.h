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
// 1 when the unit's script is not busy (script bit 1 clear); otherwise the mission waits for
// mask plus a script value change, and 2.
int32_t Mission_WaitNotBusy(Unit* unit, UnitMission* mission, uint32_t mask);

// The handlers of the generic table: the orders that work alike for ground and air units and
// for buildings.
int32_t Mission_Stop(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Activate(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Deactivate(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Cloak_On(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Cloak_Off(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Standing_MoveOrder(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Standing_FireOrder(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_MakeSelectable(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Wait(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_WaitForAttack(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_AttackUType(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_SelfDestruct(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Attack_NoMove(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Guard_NoMove(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_SelfRepair(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_BuildingBuild(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_BuildWeapon(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_Paralyze(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_GetBuilt(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_BeCarried(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_QMove(Unit* unit, UnitMission* mission, uint32_t events);

// Reply categories of the self-destruct countdown: count n (0..5) says kReplyCountdownZero - n.
constexpr int kReplyCountdownZero = 22;
constexpr int kReplyCancelDestruct = 23;
