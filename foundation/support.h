// The support library's start-up and its command-line switches.
#pragma once
#include <cstdint>

// The process's command line, where the library switches are looked for. The start-up passes
// it before Crash_InitLibrary; until then the process's own arguments are used.
void Crash_SetCommandLine(const char* commandLine);

// Flags of Crash_InitLibrary.
constexpr uint32_t kLibNoExceptionFilter = 2;
constexpr uint32_t kLibKeepFloatMode = 4;
constexpr uint32_t kLibNoDiagnosticsThread = 8;

// The library's start-up; later calls do nothing. The diagnostics thread is never started:
// the flag that suppresses it is the only mode this program runs in.
void Crash_InitLibrary(uint32_t flags);

// True when the token begins, compared case-insensitively, with one of the library's
// switches; the command-line parser skips such tokens.
bool Lib_IsLibrarySwitch(const char* token);

// The position just after the switch in the command line, or null. A switch is found
// anywhere, case-insensitively, when the character after it ends the line, is white space
// or "=".
const char* Lib_FindSwitch(const char* switchText);

// The library's flags, each evaluated once on first use from its "on" and "off" switches:
// the default, 1 when an "on" switch is present, then 0 when an "off" switch is (off wins).
enum LibFlag {
  LIB_MEM_FUSSY,        // on "-memfussy", "-memfrontalign"; off "-memnofussy"
  LIB_MEM_FRONT_ALIGN,  // on "-memfrontalign"
  LIB_MEM_PROTECT,      // default on; off "-gonzo"
  LIB_MEM_SET,          // on "-memset"; off "-memnoset"
  LIB_FPU_FUSSY,        // on "-fpufussy"; off "-fpunofussy"
  LIB_IMAGEHLP,         // default on: crash reports name symbols; on "-enableimagehlp", off
                        // "-disableimagehlp"
  LIB_FLAG_COUNT
};
int Lib_Flag(LibFlag flag);
// The fill value of "-memset": the number after "=" or a blank, decimal or hexadecimal after
// "0x"; 0xDEADBEEF when there is none.
uint32_t Lib_MemSetValue();
// Forgets the evaluated values, so that the next use reads the command line again (tests).
void Lib_ResetSwitches();
