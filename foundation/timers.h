// Callback timers, the frame counter and small services of the environment.
//
// Timer time counts units of 1/rate second (the program runs 30) on the 64-bit monotonic
// millisecond clock (Sys_Milliseconds, which tests replace). Timers and the frame counter
// belong to the main thread; Env_GetTicks, Env_Sleep and Env_StartThread serve any thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct Environment;

using TimerCallback = void (*)(uintptr_t user);

// One callback timer; period -1 marks a free slot.
struct TimerSlot {
  TimerCallback callback;
  uintptr_t user;
  int32_t period;     // timer units
  int32_t remaining;  // timer units
};
constexpr int kTimerSlots = 10;

// A rectangle whose four edges all belong to it.
struct EnvRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Sets the rate, frees every slot, and starts the run clock from now.
void Env_InitTimers(int32_t unitsPerSecond);
// The same, keeping the rate.
void Env_ClearTimers();
// Timer time now (the low 32 bits; differences stay right across the wrap).
uint32_t Env_GetTicks();
int32_t Env_GetTickRate();
// Adds a timer in the first free slot after running the due ones, so that its period counts
// from now; the slot 0 to 9, or -1 when all are busy.
int Env_AddTimer(int32_t period, uintptr_t user, TimerCallback callback);
// Frees a slot: 1, or 0 for a slot outside 0 to 9 or not below the number of timers added
// since the table was cleared.
int Env_RemoveTimer(int slot);
// Runs the due timers once each (no catch-up after a slow frame); called once per idle frame.
void Env_RunTimers();
// The slot table, for tests and diagnostics.
const TimerSlot* Env_TimerSlots();

// Counts one presented frame; the frames per second of the last full second.
int32_t Env_CountFrame();
// The same; in full screen it also writes "FRATE %d" with the value in yellow at the top-left
// corner of the back buffer (transparent background).
int32_t Env_CountFrameAndShow();

int32_t Env_GetScreenWidth();
int32_t Env_GetScreenHeight();
int Env_PointInRect(const EnvRect& rect, int32_t x, int32_t y);
int Env_RectInRect(const EnvRect& inner, const EnvRect& outer);
int Env_RectsOverlap(const EnvRect& a, const EnvRect& b);
// The position just past the count-th line end; a newline and a zero byte each end a line.
// The caller keeps count within the text.
const char* Env_SkipLines(const char* text, int count);

// Starts a thread with its own run-time state (its random generator starts from seed 1):
// 1 when it started, 0 otherwise. The thread runs detached; it is named "Env thread".
int Env_StartThread(void (*function)(void* argument), size_t stackSize, void* argument);
void Env_Sleep(uint32_t ms);
