// Threads, locks, events, the clock and the single-instance lock.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Milliseconds since an arbitrary start, 32 bits wrapping like the system tick count.
uint32_t Sys_GetTickCount();
// A 64-bit monotonic millisecond clock; tests may replace it (null restores the real one).
uint64_t Sys_Milliseconds();
void Sys_SetClock(uint64_t (*clock)());
void Sys_Sleep(uint32_t ms);
// Seconds of calendar time.
int64_t Sys_CalendarTime();

// The single-instance lock: true when this process now holds the named lock, false when
// another process holds it. The lock lasts until the process ends.
bool Sys_AcquireInstanceLock(const std::string& name);
