// Crash and out-of-memory reports: a plain-text report of the first fault of a run, appended
// to "ErrorLog.txt" beside the program.
#pragma once
#include <cstddef>

#include "platform/crash.h"

// The report's bounds, in characters.
constexpr size_t kReportSize = 29528;
constexpr size_t kReportStackRoom = 28528;  // the call stack and stack dump end below this
constexpr size_t kReportStackBuffer = 42060;

// Where reports go: "ErrorLog.txt" through the user data overlay; empty when it cannot be
// placed (the report is then built but not written).
const char* Crash_ReportPath();

// Names the calling thread for the crash report ("Main Thread", "Load Thread"): a fault of
// the thread then goes through Crash_GameExceptionHook with that name.
void Crash_EnterThread(const char* threadName);
// The process-wide filter: a fault of any thread is reported as "Global Exception Handler"
// (after the thread's own report, which it then finds written already).
void Crash_InstallProcessFilter();
// Notes once what the report needs to know of the program, its folder and the machine, so
// that a fault has nothing left to look up.
void Crash_PrepareReports();

// The name of an exception code, "Unknown exception type" for any other.
const char* Crash_ExceptionName(uint32_t code);

// Writes the report of the fault with the text that names the caller (a thread name, "Global
// Exception Handler", "Out of memory handler"). Only the first report of a run is written;
// later calls write nothing. Returns 0.
int Crash_WriteReport(const FaultRecord* fault, const char* text);
// The report, then the display handed back to the desktop. Returns 0: the fault goes on.
int Crash_GameExceptionHook(const FaultRecord* fault, const char* threadName);
// The display environment registers how it hands the screen back: under the display lock,
// clear the cursor, unlock every surface and release the display mode; null removes it.
void Crash_SetDisplayHandBack(void (*handBack)());

// Writes a report of the calling place, named "Integer Divide by Zero", without ending the
// program.
void Main_RaiseReport(const char* text);
// The memory manager's out-of-memory callback: the log line, a report, a box, then the
// program ends with exit code 3. It never returns.
[[noreturn]] void Main_OutOfMemoryHandler(size_t size);
// Puts Main_OutOfMemoryHandler back as the memory manager's callback (after a caller removed
// it around an allocation that may fail).
void Main_InstallOutOfMemoryHandler();
// Appends the text and its terminating zero to "DEBUG.FIL" in the current folder, creating the
// file when missing.
void Main_AppendDebugFile(const char* text);
