#include "foundation/timers.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "foundation/environment.h"
#include "foundation/systemfont.h"
#include "graphics/palette.h"
#include "platform/threads.h"

namespace {
struct TimerTable {
  TimerSlot slots[kTimerSlots];
  int32_t rate = 30;
  int32_t added = 0;     // timers added since the table was last cleared
  uint64_t lastRun = 0;  // timer time
} g_timers;

// Timer time in 64 bits: the product cannot overflow for any uptime that matters.
uint64_t TimerTime() { return Sys_Milliseconds() * uint64_t(std::max(g_timers.rate, 0)) / 1000u; }

void FreeAllSlots() {
  for (TimerSlot& slot : g_timers.slots) slot = {nullptr, 0, -1, 0};
  g_timers.added = 0;
  g_timers.lastRun = TimerTime();
}

void RunDue() {
  uint64_t now = TimerTime();
  int64_t elapsed = int64_t(std::min<uint64_t>(now - g_timers.lastRun, INT32_MAX));
  g_timers.lastRun = now;
  for (TimerSlot& slot : g_timers.slots) {
    if (slot.period < 0) continue;
    slot.remaining = int32_t(std::max<int64_t>(int64_t(slot.remaining) - elapsed, INT32_MIN));
    if (slot.remaining <= 0) {
      // Deliberately no carry-over: a timer never catches up after a slow frame.
      slot.remaining = slot.period;
      if (slot.callback) slot.callback(slot.user);
    }
  }
}
}  // namespace

void Env_InitTimers(int32_t unitsPerSecond) {
  g_timers.rate = unitsPerSecond;
  Env_Get()->timerRate = unitsPerSecond;
  FreeAllSlots();
}

void Env_ClearTimers() { FreeAllSlots(); }

uint32_t Env_GetTicks() { return uint32_t(TimerTime()); }
int32_t Env_GetTickRate() { return g_timers.rate; }

int Env_AddTimer(int32_t period, uintptr_t user, TimerCallback callback) {
  RunDue();
  for (int i = 0; i < kTimerSlots; ++i) {
    TimerSlot& slot = g_timers.slots[i];
    if (slot.period >= 0) continue;
    // A negative period is kept as given: the slot then reads as free and never fires.
    slot = {callback, user, period, period};
    if (g_timers.added < INT32_MAX) ++g_timers.added;
    return i;
  }
  return -1;
}

int Env_RemoveTimer(int slot) {
  // Slots past those ever handed out since the clear are refused, and so is anything past the
  // table however many timers were added.
  if (slot < 0 || slot >= std::min(g_timers.added, kTimerSlots)) return 0;
  g_timers.slots[slot] = {nullptr, 0, -1, 0};
  return 1;
}

void Env_RunTimers() { RunDue(); }

const TimerSlot* Env_TimerSlots() { return g_timers.slots; }

int32_t Env_CountFrame() {
  FrameCounter& f = Env_Get()->frames;
  uint64_t now = Sys_Milliseconds();
  uint64_t since = now - f.lastTick;
  f.accumulated = int32_t(std::min<uint64_t>(uint64_t(std::max(f.accumulated, 0)) + since, INT32_MAX));
  f.lastTick = now;
  ++f.framesCounted;
  if (f.accumulated > 2000) f.accumulated = 1000;  // a long pause: no spike in the report
  if (f.accumulated > 1000) {
    f.framesPerSecond = f.framesCounted;
    f.accumulated -= 1000;
    f.framesCounted = 0;
  }
  return f.framesPerSecond;
}

int32_t Env_CountFrameAndShow() {
  const int32_t fps = Env_CountFrame();
  if (!(Env_Get()->stateFlags & kEnvStateFullScreen)) return fps;
  // Yellow as the display shows it: the shown palette's nearest entry.
  DisplayColour shown[256];
  DisplayPixels back;
  if (!Display_GetPalette(shown) || !Display_Lock(DISPLAY_BACK, &back)) return fps;
  char text[24];
  std::snprintf(text, sizeof text, "FRATE %d", fps);
  SystemFont_Draw(back, 0, 0, text, Gfx_NearestColourExact(shown, Gfx_Rgb(255, 255, 0)));
  Display_Unlock(DISPLAY_BACK);
  return fps;
}

int32_t Env_GetScreenWidth() { return Env_Get()->width; }
int32_t Env_GetScreenHeight() { return Env_Get()->height; }

int Env_PointInRect(const EnvRect& r, int32_t x, int32_t y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

int Env_RectInRect(const EnvRect& inner, const EnvRect& outer) {
  return Env_PointInRect(outer, inner.left, inner.top) && Env_PointInRect(outer, inner.right, inner.bottom);
}

int Env_RectsOverlap(const EnvRect& a, const EnvRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

const char* Env_SkipLines(const char* text, int count) {
  for (; count > 0; --count) {
    while (*text != '\n' && *text != '\0') ++text;
    ++text;
  }
  return text;
}

int Env_StartThread(void (*function)(void* argument), size_t stackSize, void* argument) {
  SysThread* thread = Sys_StartThread("Env thread", stackSize, [function, argument] { function(argument); });
  if (!thread) return 0;
  Sys_DetachThread(thread);
  return 1;
}

void Env_Sleep(uint32_t ms) { Sys_Sleep(ms); }
