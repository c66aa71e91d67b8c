#include "foundation/mouse.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/environment.h"
#include "foundation/memory.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {
constexpr uint32_t kCursorPeriodMs = 33;
constexpr size_t kCursorThreadStack = 32768;
const char* const kSaveUnderTags[3] = {"SAVEMOUSE 1", "SAVEMOUSE 2", "SAVEMOUSE 3"};

// The display lock's three statics. The event exists before anything can take the lock and
// is never destroyed, so that a thread still running at exit never finds it gone.
std::atomic<uint32_t> g_lockWord{0};
std::atomic<uint32_t> g_lockOwner{0};
SysEvent& LockEvent() {
  static SysEvent& event = *new SysEvent;
  return event;
}

CursorPictureOps g_ops{};

// The current mouse state is written by the window procedure and by the cursor thread (its
// position, before each redraw) and read by the game: every access goes under this lock.
std::mutex g_stateLock;

CursorState& Cursor() { return Env_Get()->cursor; }
MouseRing& Ring() { return Env_Get()->mouse; }

struct PictureSize {
  int width = 0, height = 0, originX = 0, originY = 0;
};

bool Measure(const AnmFrame* picture, PictureSize* out) {
  if (!picture || !g_ops.measure) return false;
  g_ops.measure(picture, &out->width, &out->height, &out->originX, &out->originY);
  return out->width >= 0 && out->height >= 0 && out->width * int64_t(out->height) <= kCursorMaxPixels;
}

DisplayPixels View(CursorSaveUnder& s) { return {s.width, s.height, s.width, s.pixels}; }

void Resize(CursorSaveUnder& s, const PictureSize& size) {
  s.width = size.width;
  s.height = size.height;
}

// Copies the whole source into the destination with its (0, 0) at (x, y), clipped to both.
void CopyInto(const DisplayPixels& dst, const DisplayPixels& src, int x, int y) {
  int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
  int sx1 = std::min(src.width, dst.width - x), sy1 = std::min(src.height, dst.height - y);
  if (!dst.pixels || !src.pixels || sx0 >= sx1) return;
  for (int sy = sy0; sy < sy1; ++sy)
    std::memcpy(dst.pixels + size_t(sy + y) * dst.pitch + (sx0 + x), src.pixels + size_t(sy) * src.pitch + sx0,
                size_t(sx1 - sx0));
}

void SetStatePosition(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  Env_Get()->mouseState.x = x;
  Env_Get()->mouseState.y = y;
}

MouseEvent State() {
  std::lock_guard<std::mutex> lock(g_stateLock);
  return Env_Get()->mouseState;
}

DisplayRect Area(int x, int y, const CursorSaveUnder& s) { return {x, y, x + s.width, y + s.height}; }

void CursorThread() {
  CursorState& c = Cursor();
  Sys_SetThreadPriority(SYS_PRIORITY_HIGHEST);
  while (!c.stopRequest.load()) {
    uint64_t start = Sys_Milliseconds();
    {
      DisplayLock lock(kLockOwnerMouse);
      DisplayPixels front;
      // A redraw whose front buffer cannot be locked (mode switch, loss) waits for the next period.
      if (c.picture && c.drawingEnabled.load() && Display_Lock(DISPLAY_FRONT, &front)) {
        int x, y;
        Win_GetCursorPos(&x, &y);
        SetStatePosition(x, y);
        DisplayRect a, b;
        Input_RedrawCursor(front, x, y, &a, &b);
        Display_Unlock(DISPLAY_FRONT, &a, &b);
        Win_Wake();
      }
    }
    uint64_t now = Sys_Milliseconds();
    Sys_Sleep(now < start + kCursorPeriodMs ? uint32_t(start + kCursorPeriodMs - now) : 1);
  }
  c.stopRequest = 0;  // the acknowledgement
}

// The back buffer the hide and show calls draw on: the flip chain's, else the window's.
bool LockBack(DisplayPixels* out, DisplayBuffer* which) {
  *which = Display_HasBackBuffer() ? DISPLAY_BACK : DISPLAY_FRONT;
  return Display_Lock(*which, out);
}
}  // namespace

void Input_SetCursorPictureOps(const CursorPictureOps& ops) {
  DisplayLock lock(kLockOwnerMain);
  g_ops = ops;
}

bool DisplayLock_Take(uint32_t tag) {
  for (;;) {
    if (g_lockWord.exchange(tag) == 0) {
      g_lockOwner = tag;
      return true;
    }
    if (g_lockOwner.load() == tag) return false;
    LockEvent().Wait();
  }
}

void DisplayLock_Release() {
  g_lockOwner = 0;
  g_lockWord.exchange(0);
  LockEvent().Set();
}

uint32_t DisplayLock_Owner() { return g_lockOwner.load(); }

void Input_InitMouse(int32_t capacity, int startThread) {
  Input_ShutdownMouse();
  MouseRing& r = Ring();
  r.capacity = std::max(capacity, 1);
  r.events = static_cast<MouseEvent*>(Mem_Alloc("MOUSE EVENTS", sizeof(MouseEvent) * size_t(r.capacity)));
  r.write = r.read = 0;
  CursorState& c = Cursor();
  for (int i = 0; i < 3; ++i)
    c.saveUnder[i] = {0, 0, static_cast<uint8_t*>(Mem_Alloc(kSaveUnderTags[i], kCursorMaxPixels))};
  c.picture = nullptr;
  c.hideCount = 1;
  c.drawnX = c.drawnY = 0;
  c.drawingEnabled = 0;
  c.threadDraws = 0;
  c.stopRequest = 0;
  c.thread = nullptr;
  if (startThread) {
    c.thread = Sys_StartThread("Cursor Thread", kCursorThreadStack, CursorThread);
    if (c.thread) c.threadDraws = 1;
  }
}

void Input_ShutdownMouse() {
  MouseRing& r = Ring();
  if (!r.events) return;
  CursorState& c = Cursor();
  if (c.thread) {
    // Joined, not merely polled: nothing below may be freed while the thread can draw with it.
    c.stopRequest = 1;
    Sys_JoinThread(c.thread);
    c.thread = nullptr;
    c.threadDraws = 0;
  }
  for (CursorSaveUnder& s : c.saveUnder) {
    Mem_Free(s.pixels);
    s = {0, 0, nullptr};
  }
  Mem_Free(r.events);
  r.events = nullptr;
  r.write = r.read = 0;
}

void Input_PushMouseEvent(const MouseEvent& event) {
  MouseRing& r = Ring();
  if (!r.events) return;
  int32_t next = (r.write + 1) % r.capacity;
  if (next == r.read) return;
  r.events[r.write] = event;
  r.write = next;
}

int Input_PeekMouseEvent(MouseEvent* out) {
  MouseRing& r = Ring();
  if (!r.events || r.read == r.write) {
    *out = State();
    return 0;
  }
  *out = r.events[r.read];
  return 1;
}

int Input_GetMouseEvent(MouseEvent* out) {
  if (!Input_PeekMouseEvent(out)) return 0;
  MouseRing& r = Ring();
  r.read = (r.read + 1) % r.capacity;
  return 1;
}

void Input_ClearMouseEvents() { Ring().write = Ring().read = 0; }
void Input_GetMouseState(MouseEvent* out) { *out = State(); }
void Input_SetMouseState(const MouseEvent& state) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  Env_Get()->mouseState = state;
}
void Input_SetCursorPos(int32_t x, int32_t y) { Win_SetCursorPos(x, y); }
void Input_GetCursorPos(int32_t* x, int32_t* y) { Win_GetCursorPos(x, y); }

int Input_SetCursorImage(const AnmFrame* picture) {
  PictureSize size;
  // The save-unders hold 1,600 pixels: a larger picture is refused.
  if (picture && g_ops.measure && !Measure(picture, &size)) return 0;
  DisplayLock lock(kLockOwnerMain);
  Cursor().picture = picture;
  return 1;
}

const AnmFrame* Input_GetCursorImage() { return Cursor().picture; }
void Input_EnableCursor(int on) { Cursor().drawingEnabled = on ? 1 : 0; }

void Input_HideCursor() {
  CursorState& c = Cursor();
  if (c.threadDraws.load() || !c.saveUnder[0].pixels) return;
  if (++c.hideCount != 1) return;
  DisplayPixels back;
  DisplayBuffer which;
  if (!LockBack(&back, &which)) return;
  CopyInto(back, View(c.saveUnder[0]), c.drawnX, c.drawnY);
  Display_Unlock(which);
}

void Input_ShowCursor() {
  CursorState& c = Cursor();
  if (c.threadDraws.load() || !c.saveUnder[0].pixels) return;
  if (--c.hideCount > 0) return;
  PictureSize size;
  if (!Measure(c.picture, &size) || !g_ops.draw) return;
  int x, y;
  Win_GetCursorPos(&x, &y);
  SetStatePosition(x, y);
  DisplayPixels back;
  DisplayBuffer which;
  if (!LockBack(&back, &which)) return;
  c.drawnX = x - size.originX;
  c.drawnY = y - size.originY;
  Resize(c.saveUnder[0], size);
  CopyInto(View(c.saveUnder[0]), back, -c.drawnX, -c.drawnY);
  g_ops.draw(c.picture, back, x, y);
  Display_Unlock(which);
}

void Input_RedrawCursor(const DisplayPixels& screen, int32_t mouseX, int32_t mouseY, DisplayRect* changedA,
                        DisplayRect* changedB) {
  CursorState& c = Cursor();
  PictureSize size;
  if (!Measure(c.picture, &size) || !g_ops.draw || !c.saveUnder[0].pixels) return;
  CursorSaveUnder& first = c.saveUnder[0];
  CursorSaveUnder& second = c.saveUnder[1];
  CursorSaveUnder& third = c.saveUnder[2];
  int newX = mouseX - size.originX, newY = mouseY - size.originY;
  int oldX = c.drawnX, oldY = c.drawnY;
  // The clean background of the new area: the screen there, with the old cursor's area
  // replaced by what lay under it.
  Resize(second, size);
  CopyInto(View(second), screen, -newX, -newY);
  CopyInto(View(second), View(first), oldX - newX, oldY - newY);
  // The new area with the cursor.
  Resize(third, size);
  std::memcpy(third.pixels, second.pixels, size_t(size.width) * size_t(size.height));
  g_ops.draw(c.picture, View(third), size.originX, size.originY);
  // The old area as it must look with the new cursor where the two overlap.
  CopyInto(View(first), View(third), newX - oldX, newY - oldY);
  if (changedA) *changedA = Area(oldX, oldY, first);
  CopyInto(screen, View(first), oldX, oldY);
  CopyInto(screen, View(third), newX, newY);
  if (changedB) *changedB = Area(newX, newY, third);
  Resize(first, size);
  std::memcpy(first.pixels, second.pixels, size_t(size.width) * size_t(size.height));
  c.drawnX = newX;
  c.drawnY = newY;
}

bool Input_OverlayCursor(const DisplayPixels& frame) {
  CursorState& c = Cursor();
  CursorSaveUnder& first = c.saveUnder[0];
  if (!first.pixels) return false;
  PictureSize size;
  if (!c.threadDraws.load() || !c.drawingEnabled.load() || !Measure(c.picture, &size) || !g_ops.draw) {
    // The frame goes out without a cursor: there is nothing under one to restore.
    first.width = first.height = 0;
    return false;
  }
  int x, y;
  Win_GetCursorPos(&x, &y);
  c.drawnX = x - size.originX;
  c.drawnY = y - size.originY;
  Resize(first, size);
  CopyInto(View(first), frame, -c.drawnX, -c.drawnY);
  g_ops.draw(c.picture, frame, x, y);
  return true;
}

void Input_RemoveCursorOverlay(const DisplayPixels& frame) {
  CursorState& c = Cursor();
  if (c.saveUnder[0].pixels) CopyInto(frame, View(c.saveUnder[0]), c.drawnX, c.drawnY);
}
