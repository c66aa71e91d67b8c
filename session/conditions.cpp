#include "session/conditions.h"

void Condition_OnUnitCreated(Unit*) {}
void Condition_OnUnitKilled(Unit*) {}
void Condition_OnUnitCaptured(Unit*) {}
