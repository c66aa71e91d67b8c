// The support library's start-up. Stand-in: the switches are not read yet.
#pragma once
#include <cstdint>

// The process's command line, where the library switches are looked for.
void Crash_SetCommandLine(const char* commandLine);
// Flags: 2 no process-wide exception filter, 4 leave the floating-point mode alone, 8 no
// diagnostics thread.
void Crash_InitLibrary(uint32_t flags);
