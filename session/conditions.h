// Victory and defeat conditions of a mission. Stand-in: no conditions; the events go nowhere.
#pragma once

struct Unit;

void Condition_OnUnitCreated(Unit* unit);
void Condition_OnUnitKilled(Unit* unit);
void Condition_OnUnitCaptured(Unit* unit);
