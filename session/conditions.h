// Victory and defeat conditions of a mission. Stand-in: no conditions; the events go nowhere.
#pragma once

struct Unit;

void Condition_OnUnitCreated(Unit* unit);
