#include "net/unittypesync.h"

namespace {
int g_created = 0;
int g_host = 0;
}  // namespace

void UnitSync_Create(int host) {
  g_created = 1;
  g_host = host ? 1 : 0;
}
void UnitSync_Step() {}
int UnitSync_IsComplete() { return 1; }
int UnitSync_IsPlayerComplete(int32_t) { return 1; }
const char* UnitSync_StatusText() { return g_created && g_host ? "OK" : nullptr; }
void UnitSync_ApplyAndDestroy() { UnitSync_Destroy(); }
void UnitSync_Destroy() { g_created = g_host = 0; }
