// Crash and out-of-memory reports. Stand-in: no report is written yet.
#pragma once
#include <cstddef>

// Names the calling thread for the crash report ("Main Thread", "Load Thread").
void Crash_EnterThread(const char* threadName);
// Ends the program after an allocation failed (exit code 3).
void Main_OutOfMemoryHandler(size_t size);
