#include "foundation/timers.h"

namespace {
int g_rate = 30;
}

void Env_InitTimers(int32_t unitsPerSecond) { g_rate = unitsPerSecond; }
void Env_RunTimers() {}
