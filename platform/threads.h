// Threads, locks, events, the clock and the single-instance lock.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Milliseconds since an arbitrary start, 32 bits wrapping like the system tick count.
uint32_t Sys_GetTickCount();
// A 64-bit monotonic millisecond clock; tests may replace it (null restores the real one).
uint64_t Sys_Milliseconds();
void Sys_SetClock(uint64_t (*clock)());
void Sys_Sleep(uint32_t ms);
// Seconds of calendar time.
int64_t Sys_CalendarTime();
// The local time of day of a calendar time.
void Sys_LocalTimeOfDay(int64_t calendar, int* hour, int* minute, int* second);

// The single-instance lock: true when this process now holds the named lock, false when
// another process holds it. The lock lasts until the process ends.
bool Sys_AcquireInstanceLock(const std::string& name);

// Thread priorities; raising one above normal is best effort (it needs the system's leave).
// The lowest is only a little below normal: a lowered thread cannot be raised again without
// that leave, so it stays close to the others.
enum SysThreadPriority { SYS_PRIORITY_LOWEST = -2, SYS_PRIORITY_NORMAL = 0, SYS_PRIORITY_HIGHEST = 2 };

// A named thread. Sys_StartThread gives null when the thread cannot start; Sys_JoinThread
// waits for it to end and frees the handle (null is ignored).
struct SysThread;
SysThread* Sys_StartThread(const std::string& name, size_t stackSize, std::function<void()> body);
void Sys_JoinThread(SysThread* thread);
// Lets the thread run on by itself and frees the handle when it ends (null is ignored).
void Sys_DetachThread(SysThread* thread);
// Sets the calling thread's priority.
void Sys_SetThreadPriority(SysThreadPriority priority);

// An auto-reset event: Set wakes one waiter (or the next one to wait), which resets it.
class SysEvent {
 public:
  SysEvent();
  ~SysEvent();
  void Set();
  void Wait();
  // False when the time ran out.
  bool WaitFor(uint32_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
