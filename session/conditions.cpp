#include "session/conditions.h"

void Condition_OnUnitCreated(Unit*) {}
