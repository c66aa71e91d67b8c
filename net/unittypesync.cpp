#include "net/unittypesync.h"

void UnitSync_ApplyAndDestroy() {}
void UnitSync_Destroy() {}
