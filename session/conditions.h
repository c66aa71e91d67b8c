// Victory and defeat conditions of a mission. Stand-in: no mission's conditions are read; every
// game answers by the rule of skirmish and multiplayer games (victory: no player outside the
// local player's alliance has units left; defeat: the local player has none), and the unit
// events go nowhere.
#pragma once
#include <cstdint>

struct Unit;
struct VksNode;

// The mission's conditions and whether they are tested. Stand-in: only the armed word.
struct ConditionManager {
  int32_t armed;
};
void Condition_InitManager(ConditionManager* manager);
// Stand-in: the mission's condition keys are not read yet; the fixed rules below apply.
void Condition_ReadMission(ConditionManager* manager, const VksNode* section);
void Condition_FreeAll(ConditionManager* manager);

void Condition_OnUnitCreated(Unit* unit);
void Condition_OnUnitKilled(Unit* unit);
void Condition_OnUnitCaptured(Unit* unit);
// 1 when the local player has won (lost); 0 once the checks are disarmed.
int Condition_CheckVictory();
int Condition_CheckDefeat();
// Switches the checks off for the session (a mission without start units).
void Condition_Disarm();
// A new session's checks are armed again.
void Condition_Rearm();
