// Victory and defeat conditions of a mission. Stand-in: no mission's conditions are read; every
// game answers by the rule of skirmish and multiplayer games (victory: no player outside the
// local player's alliance has units left; defeat: the local player has none), and the unit
// events go nowhere.
#pragma once

struct Unit;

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
