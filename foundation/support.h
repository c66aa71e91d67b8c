// The support library's start-up and its command-line switches.
#pragma once
#include <cstdint>

// The process's command line, where the library switches are looked for. The start-up passes
// it before Crash_InitLibrary; switches read before that see an empty line.
void Crash_SetCommandLine(const char* commandLine);

// Flags of Crash_InitLibrary.
constexpr uint32_t kLibNoExceptionFilter = 2;
constexpr uint32_t kLibKeepFloatMode = 4;
constexpr uint32_t kLibNoDiagnosticsThread = 8;

// The library's start-up; later calls do nothing.
void Crash_InitLibrary(uint32_t flags);

// True when the token begins, compared case-insensitively, with one of the library's
// switches; the command-line parser skips such tokens.
bool Lib_IsLibrarySwitch(const char* token);
