#include "graphics/surface.h"

#include <algorithm>
#include <cstring>

#include "foundation/bank.h"
#include "foundation/crash.h"
#include "foundation/environment.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "graphics/anm.h"
#include "graphics/blit.h"
#include "graphics/palette.h"

// ---------------------------------------------------------------------------------------------
// Records.

Surface* Gfx_CreateSurface(const char* tag, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  auto* s = static_cast<Surface*>(Mem_Alloc(tag, sizeof(Surface) + size_t(width) * size_t(height)));
  if (!s) return nullptr;
  Gfx_InitSurface(s, width, height, uint32_t(width), reinterpret_cast<uint8_t*>(s + 1));
  return s;
}

void Gfx_InitSurface(Surface* surface, int32_t width, int32_t height, uint32_t pitch, uint8_t* pixels) {
  *surface = {};
  surface->width = width;
  surface->height = height;
  surface->pitch = pitch;
  surface->pixels = pixels;
  surface->flags = kSurfaceMemory;
  Gfx_ResetClipRect(surface);
}

void Gfx_FreeSurface(Surface* surface) {
  if (surface && (surface->flags & kSurfaceMemory)) Mem_Free(surface);
}

void Gfx_ResetClipRect(Surface* surface) {
  Gfx_SetClipRect(surface, 0, 0, surface->width - 1, surface->height - 1);
}

GfxRect* Gfx_GetClipRect(const Surface* surface, GfxRect* out) {
  *out = {surface->clipLeft, surface->clipTop, surface->clipRight, surface->clipBottom};
  return out;
}

void Gfx_SetClipRect(Surface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  surface->clipLeft = left;
  surface->clipTop = top;
  surface->clipRight = right;
  surface->clipBottom = bottom;
}

// ---------------------------------------------------------------------------------------------
// Locks and their record.

namespace {

struct LockEntry {
  Surface* surface;
  uint8_t kind;
};
struct LockRecord {
  LockEntry entries[kMaxRecordedLocks];
  int count;
  int unrecorded;  // locks taken while the record was full; their unlocks pop nothing
};
LockRecord g_locks;

bool FullScreen() { return (Env_Get()->stateFlags & kEnvStateFullScreen) != 0; }

// A locked display buffer described as a surface: the screen's size, the display's clip
// rectangle, not a memory surface.
void Describe(Surface* out, const DisplayPixels& px) {
  const Environment* env = Env_Get();
  Gfx_InitSurface(out, px.width, px.height, uint32_t(px.pitch), px.pixels);
  Gfx_SetClipRect(out, env->clipRect.left, env->clipRect.top, env->clipRect.right, env->clipRect.bottom);
  out->flags = 0;
}

void Record(Surface* surface, uint8_t kind) {
  if (!Gfx_PushLock(surface, kind)) ++g_locks.unrecorded;
}

void Unrecord() {
  if (g_locks.unrecorded > 0)
    --g_locks.unrecorded;
  else
    Gfx_PopLock();
}

DisplayPixels PixelsOf(const Surface* s) { return {s->width, s->height, int(s->pitch), s->pixels}; }

// Copies the restore surface into the display's back buffer at (0, 0).
void RefillBackBuffer() {
  const Surface* restore = Env_Get()->restoreSurface;
  DisplayPixels px;
  if (!restore || !Display_Lock(DISPLAY_BACK, &px)) return;
  Surface back;
  Describe(&back, px);
  Blit_CopySurface(&back, restore, 0, 0);
  Display_Unlock(DISPLAY_BACK);
}

void Fill(Surface* s, uint8_t colour) { std::memset(s->pixels, colour, size_t(s->pitch) * size_t(s->height)); }

}  // namespace

int Gfx_PushLock(Surface* surface, uint8_t kind) {
  if (g_locks.count >= kMaxRecordedLocks) return 0;
  g_locks.entries[g_locks.count++] = {surface, kind};
  return 1;
}

void Gfx_PopLock() {
  if (g_locks.count > 0) --g_locks.count;
}

int Gfx_LockDepth() { return g_locks.count; }

int Gfx_LockBackBuffer(Surface* out) {
  Environment* env = Env_Get();
  if (env->drawTargetActive && env->drawTarget) {
    *out = *env->drawTarget;
    return 1;
  }
  DisplayPixels px;
  // In a window the front buffer is the picture drawn into (it is shown at the next present).
  const DisplayBuffer buffer = FullScreen() ? DISPLAY_BACK : DISPLAY_FRONT;
  if (!Display_Lock(buffer, &px)) return 0;
  Describe(out, px);
  Record(out, buffer == DISPLAY_BACK ? kLockBackBuffer : kLockFrontBuffer);
  return 1;
}

int Gfx_UnlockBackBuffer(Surface*) {
  Environment* env = Env_Get();
  if (env->drawTargetActive && env->drawTarget) return 1;
  if (FullScreen() && !Display_HasBackBuffer()) return 0;
  // Every display lock taken here is counted, recorded or not: an unlock without one has
  // nothing to release, and succeeds.
  if (g_locks.count == 0 && g_locks.unrecorded == 0) return 1;
  Display_Unlock(FullScreen() ? DISPLAY_BACK : DISPLAY_FRONT);
  Unrecord();
  return 1;
}

int Gfx_LockFrontBuffer(Surface* out) {
  DisplayPixels px;
  if (!Display_Lock(DISPLAY_FRONT, &px)) return 0;
  Describe(out, px);
  return 1;
}

int Gfx_UnlockFrontBuffer(Surface*, const GfxRect* rectA, const GfxRect* rectB) {
  if (!Display_IsOpen()) return 0;
  auto convert = [](const GfxRect* r, DisplayRect* out) -> const DisplayRect* {
    if (!r) return nullptr;
    *out = {r->left, r->top, r->right, r->bottom};
    return out;
  };
  DisplayRect a, b;
  Display_Unlock(DISPLAY_FRONT, convert(rectA, &a), convert(rectB, &b));
  return 1;
}

void Gfx_UnlockAll() {
  Environment* env = Env_Get();
  while (g_locks.count > 0) {
    const LockEntry& top = g_locks.entries[g_locks.count - 1];
    if (top.kind == kLockFrontBuffer)
      Gfx_UnlockFrontBuffer(top.surface, nullptr, nullptr);
    else if (FullScreen() && !env->drawTargetActive && Display_HasBackBuffer())
      Display_Unlock(DISPLAY_BACK);
    Gfx_PopLock();
  }
  g_locks.unrecorded = 0;
}

SurfaceLock::SurfaceLock(Surface* surface) : surface_(surface) {
  if (!surface_ && Gfx_LockBackBuffer(&locked_)) surface_ = &locked_;
  taken_ = surface_ == &locked_;
}

SurfaceLock::~SurfaceLock() {
  if (taken_) Gfx_UnlockBackBuffer(&locked_);
}

// ---------------------------------------------------------------------------------------------
// The draw target and presentation.

void Gfx_SetDrawTarget(Surface* surface) {
  Environment* env = Env_Get();
  env->drawTarget = surface;
  env->drawTargetActive = surface ? 1 : 0;
}

void Gfx_ResetDrawTarget() {
  Environment* env = Env_Get();
  // Ended first, so that a refill after a loss goes to the display's back buffer.
  env->drawTargetActive = 0;
  if (FullScreen() && Display_IsLost() && Display_Restore()) RefillBackBuffer();
}

int Gfx_RestoreSurfaces() {
  if (!FullScreen()) return 0;
  if (!Display_Restore()) return kGfxPresentFailed;
  RefillBackBuffer();
  return 0;
}

void Gfx_SetRestoreSurface(Surface* surface) { Env_Get()->restoreSurface = surface; }

int Gfx_SetPageFlipping(int on) {
  Environment* env = Env_Get();
  env->stateFlags = uint16_t(on ? env->stateFlags | kEnvStatePageFlipping : env->stateFlags & ~kEnvStatePageFlipping);
  return !on || env->flipAvailable;
}

namespace {

// A display that keeps failing is given this many tries per frame; then the frame is dropped.
constexpr int kPresentAttempts = 3;

// Copies the back buffer to the front and shows it.
bool BlitBackToFront() {
  DisplayPixels back, front;
  if (!Display_Lock(DISPLAY_BACK, &back)) return false;
  if (!Display_Lock(DISPLAY_FRONT, &front)) {
    Display_Unlock(DISPLAY_BACK);
    return false;
  }
  Surface from, to;
  Describe(&from, back);
  Describe(&to, front);
  Blit_CopySurface(&to, &from, 0, 0);
  Display_Unlock(DISPLAY_FRONT);
  Display_Unlock(DISPLAY_BACK);
  return Display_Present();
}

int PresentBackBuffer() {
  const Environment* env = Env_Get();
  if ((env->stateFlags & kEnvStatePageFlipping) && env->flipAvailable) return Display_Flip() ? 0 : kGfxPresentFailed;
  for (int attempt = 0; attempt < kPresentAttempts; ++attempt) {
    if (BlitBackToFront()) return 0;
    if (Display_IsLost() && Display_Restore()) {
      RefillBackBuffer();
      return 0;
    }
  }
  return kGfxPresentFailed;
}

// A front buffer that cannot be locked: a lost display is restored and shows nothing this
// frame; any other refusal drops the frame.
int LockFailed() {
  if (!Display_IsLost()) return kGfxPresentFailed;
  Display_Restore();
  return 0;
}

// Under the display lock: the draw target goes to the front buffer with the cursor drawn into
// it, and the draw target gets its own pixels back.
int PresentDrawTarget(Surface* target) {
  if (target->width != Env_GetScreenWidth() || target->height != Env_GetScreenHeight()) return 0;
  DisplayLock lock(kLockOwnerMain);
  DisplayPixels front;
  if (!Display_Lock(DISPLAY_FRONT, &front)) return LockFailed();
  Surface screen;
  Describe(&screen, front);
  const DisplayPixels frame = PixelsOf(target);
  const bool cursor = Input_OverlayCursor(frame);
  Blit_CopySurface(&screen, target, 0, 0);
  if (cursor) Input_RemoveCursorOverlay(frame);
  Display_Unlock(DISPLAY_FRONT);
  return Display_Present() ? 0 : kGfxPresentFailed;
}

// A window: the draw target is copied into the window's picture and the cursor drawn there; it
// stays until the next present overwrites it.
int PresentWindow(Surface* target) {
  DisplayLock lock(kLockOwnerMain);
  DisplayPixels front;
  if (!Display_Lock(DISPLAY_FRONT, &front)) return LockFailed();
  Surface dib;
  Describe(&dib, front);
  if (target) Gfx_CopySurface(&dib, target, 0, 0);
  Input_OverlayCursor(front);
  Display_Unlock(DISPLAY_FRONT);
  return Display_Present() ? 0 : kGfxPresentFailed;
}

}  // namespace

int Gfx_UpdateScreen() {
  Environment* env = Env_Get();
  Surface* target = env->drawTargetActive ? env->drawTarget : nullptr;
  if (!FullScreen()) return PresentWindow(target);
  return target ? PresentDrawTarget(target) : PresentBackBuffer();
}

namespace {

void MeasureCursor(const AnmFrame* f, int* width, int* height, int* originX, int* originY) {
  *width = f->width;
  *height = f->height;
  *originX = f->originX;
  *originY = f->originY;
}

void DrawCursor(const AnmFrame* f, const DisplayPixels& target, int x, int y) {
  Surface s;
  Gfx_InitSurface(&s, target.width, target.height, uint32_t(target.pitch), target.pixels);
  Anm_DrawFrame(&s, f, x, y);
}

int SetPaletteHook(const DisplayColour* entries, int first, int count) { return Gfx_SetPalette(entries, first, count); }

}  // namespace

namespace {
// After a fault the screen goes back to the desktop with nothing left locked and no cursor.
void HandBackDisplay() {
  {
    DisplayLock lock(kLockOwnerMain);
    Input_SetCursorImage(nullptr);
    Gfx_UnlockAll();
  }
  Env_ReleaseDirectDraw(Env_Get());
}
}  // namespace

void Gfx_InstallDisplayHooks() {
  Env_SetGraphicsHooks({SetPaletteHook, RefillBackBuffer});
  Input_SetCursorPictureOps({MeasureCursor, DrawCursor});
  Crash_SetDisplayHandBack(HandBackDisplay);
}

// ---------------------------------------------------------------------------------------------
// Clears and copies.

int Gfx_ClearSurface(Surface* surface, uint8_t colour) {
  SurfaceLock lock(surface);
  if (!lock.get()) return 0;
  Fill(lock.get(), colour);
  return 1;
}

void Gfx_CopySurface(Surface* destination, Surface* source, int32_t x, int32_t y) {
  if (destination && source) return Blit_CopySurface(destination, source, x - source->originX, y - source->originY);
  if (destination) {
    SurfaceLock back(nullptr);
    if (back.get()) Blit_CopySurface(destination, back.get(), x, y);
    return;
  }
  if (!source) return;
  SurfaceLock back(nullptr);
  if (back.get()) Blit_CopySurface(back.get(), source, x - source->originX, y - source->originY);
}

void Gfx_BlitRect(Surface* destination, const Surface* source, const GfxRect* sourceRect, const GfxPoint* point) {
  SurfaceLock d(destination);
  if (d.get() && source) Blit_CopyRect(d.get(), source, sourceRect, point);
}

void Gfx_CopySurfaceKeyed(Surface* destination, const Surface* source, int32_t x, int32_t y, uint8_t key) {
  SurfaceLock d(destination);
  if (d.get() && source) Blit_CopySurfaceKeyed(d.get(), source, x - source->originX, y - source->originY, key);
}

void Gfx_BlitRectKeyed(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                       const GfxPoint* point, uint8_t key) {
  SurfaceLock d(destination);
  if (d.get() && source) Blit_CopyRectKeyed(d.get(), source, sourceRect, point, key);
}

void Gfx_DrawTile(Surface* surface, int32_t x, int32_t y, const uint8_t* tile) {
  SurfaceLock d(surface);
  if (d.get()) Blit_CopyTile32(d.get(), x, y, tile);
}

// ---------------------------------------------------------------------------------------------
// Surfaces in a bank box.

void Gfx_SaveSurface(const Surface* surface, OrbaBank* bank) {
  bank->SeekBox(0);
  uint8_t header[8];
  for (int i = 0; i < 4; ++i) {
    header[i] = uint8_t(uint32_t(surface->width) >> (8 * i));
    header[4 + i] = uint8_t(uint32_t(surface->height) >> (8 * i));
  }
  bank->WriteBox(header, 8);
  for (int32_t y = 0; y < surface->height; ++y)
    bank->WriteBox(surface->pixels + ptrdiff_t(y) * surface->pitch, surface->width);
}

Surface* Gfx_LoadSurface(OrbaBank* bank) {
  bank->SeekBox(0);
  uint8_t header[8];
  if (bank->ReadBox(header, 8) < 8) return nullptr;
  uint32_t width = 0, height = 0;
  for (int i = 0; i < 4; ++i) {
    width |= uint32_t(header[i]) << (8 * i);
    height |= uint32_t(header[4 + i]) << (8 * i);
  }
  // The box is a save file's: a size it cannot hold is refused before anything is allocated.
  if (width > kMaxLoadedSide || height > kMaxLoadedSide) return nullptr;
  if (uint64_t(width) * height > uint64_t(std::max(bank->GetBoxSize() - 8, 0))) return nullptr;
  Surface* s = Gfx_CreateSurface("Loaded Surface", int32_t(width), int32_t(height));
  if (!s) return nullptr;
  for (uint32_t y = 0; y < height; ++y)
    if (bank->ReadBox(s->pixels + size_t(y) * width, int32_t(width)) < int32_t(width)) {
      Gfx_FreeSurface(s);
      return nullptr;
    }
  return s;
}
