#include "foundation/support.h"

void Crash_SetCommandLine(const char*) {}
void Crash_InitLibrary(uint32_t) {}
