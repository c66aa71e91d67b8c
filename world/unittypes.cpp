#include "world/unittypes.h"

void UnitType_EnsureLoaded() {}
