// Surfaces: 8-bit pixel blocks (the back buffer, memory pictures, frame pixels), the lock of
// the back buffer with its record of open locks, the memory draw target, presentation of a
// finished frame, clears and copies, and surfaces kept in a bank box.
#pragma once
#include <cstdint>

#include "foundation/timers.h"

class OrbaBank;

// Inclusive on all four sides: covers right - left + 1 columns and bottom - top + 1 rows.
using GfxRect = EnvRect;
struct GfxPoint {
  int32_t x, y;
};

constexpr uint32_t kSurfaceMemory = 0x1;  // pixels in ordinary memory

struct Surface {
  int32_t width;
  int32_t height;
  uint32_t pitch;   // bytes from one row start to the next
  uint8_t* pixels;  // first byte of the top row
  int16_t originX;  // a surface drawn at (x, y) puts its pixel (0, 0) at (x - originX, y - originY)
  int16_t originY;
  int32_t clipLeft, clipTop, clipRight, clipBottom;  // inclusive
  uint32_t flags;
};

// Kinds of a recorded lock.
constexpr uint8_t kLockBackBuffer = 0;
constexpr uint8_t kLockFrontBuffer = 1;
constexpr int kMaxRecordedLocks = 10;

// One block holding the record and width x height pixels (pitch = width).
Surface* Gfx_CreateSurface(const char* tag, int32_t width, int32_t height);
// Makes an existing record describe caller-owned pixels.
void Gfx_InitSurface(Surface* surface, int32_t width, int32_t height, uint32_t pitch, uint8_t* pixels);
// Frees a surface made by Gfx_CreateSurface or Gfx_LoadSurface; null or a non-memory surface is ignored.
void Gfx_FreeSurface(Surface* surface);
void Gfx_ResetClipRect(Surface* surface);
GfxRect* Gfx_GetClipRect(const Surface* surface, GfxRect* out);
void Gfx_SetClipRect(Surface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Locks of the back buffer (or the draw target) and the front buffer.
int Gfx_LockBackBuffer(Surface* out);
int Gfx_UnlockBackBuffer(Surface* surface);
int Gfx_LockFrontBuffer(Surface* out);
// Rectangles here are {left, top, right, bottom} with right and bottom exclusive.
int Gfx_UnlockFrontBuffer(Surface* surface, const GfxRect* rectA, const GfxRect* rectB);

// The record of open locks, used by the crash path to unlock everything.
// Push returns 1 when the lock was recorded, 0 when the record was full.
int Gfx_PushLock(Surface* surface, uint8_t kind);
void Gfx_PopLock();
int Gfx_LockDepth();
void Gfx_UnlockAll();

void Gfx_SetDrawTarget(Surface* surface);
void Gfx_ResetDrawTarget();
// 0, or kGfxPresentFailed when the display could not be restored.
int Gfx_RestoreSurfaces();
void Gfx_SetRestoreSurface(Surface* surface);
int Gfx_SetPageFlipping(int on);
// 0 when the frame was presented or there was nothing to present; kGfxPresentFailed when the
// display kept refusing it and the frame was dropped.
constexpr int kGfxPresentFailed = -1;
int Gfx_UpdateScreen();
// Gives the display environment and the cursor the graphics core's palette loader, back-buffer
// refill and cursor picture drawing; called once at start-up.
void Gfx_InstallDisplayHooks();

int Gfx_ClearSurface(Surface* surface, uint8_t colour);
void Gfx_CopySurface(Surface* destination, Surface* source, int32_t x, int32_t y);
void Gfx_BlitRect(Surface* destination, const Surface* source, const GfxRect* sourceRect, const GfxPoint* point);
void Gfx_CopySurfaceKeyed(Surface* destination, const Surface* source, int32_t x, int32_t y, uint8_t key);
void Gfx_BlitRectKeyed(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                       const GfxPoint* point, uint8_t key);
void Gfx_DrawTile(Surface* surface, int32_t x, int32_t y, const uint8_t* tile);

// The surface of one drawing call: the given one, or the back buffer locked until the end of
// the call. get() is null when the back buffer could not be locked.
class SurfaceLock {
 public:
  explicit SurfaceLock(Surface* surface);
  ~SurfaceLock();
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  Surface* get() const { return surface_; }

 private:
  Surface locked_{};
  Surface* surface_;
  bool taken_;
};

// A surface in the bank's current box: u32 width, u32 height, then the rows without padding.
// Loading refuses a box shorter than its rows or a side above kMaxLoadedSide.
constexpr uint32_t kMaxLoadedSide = 8192;
void Gfx_SaveSurface(const Surface* surface, OrbaBank* bank);
Surface* Gfx_LoadSurface(OrbaBank* bank);
