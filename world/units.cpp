#include "world/units.h"

void Unit_UpdateAll() {}
