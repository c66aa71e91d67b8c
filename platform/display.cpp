#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sdlwindow.h"

namespace {
// Each buffer has a lock of its own, held from Display_Lock to Display_Unlock, so that the
// cursor thread (front buffer only) never waits for the main thread's drawing.
struct Buffer {
  std::recursive_mutex mutex;
  std::vector<uint8_t> pixels;
};

struct DisplayState {
  std::mutex stateMutex;  // everything below but the buffers' pixels
  bool open = false;
  bool fullScreen = false;
  int width = 0;
  int height = 0;
  bool lost = false;
  int failOpens = 0;
  int failPalettes = 0;
  DisplayColour palette[256] = {};
  uint64_t paletteLoads = 0;
  std::atomic<bool> dirty{false};
  // The last presented frame.
  std::vector<uint8_t> lastFrame;
  std::vector<uint32_t> lastRgb;
  DisplayColour lastPalette[256] = {};
  int lastWidth = 0;
  int lastHeight = 0;
  uint64_t presents = 0;
  // SDL objects, main thread only.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

// Never destroyed: the cursor thread may still be drawing while the process exits.
Buffer& g_front = *new Buffer;
Buffer& g_back = *new Buffer;
DisplayState& g_display = *new DisplayState;

constexpr int kMaxSide = 8192;

void DestroyRenderer() {
  if (g_display.texture) SDL_DestroyTexture(g_display.texture);
  if (g_display.renderer) SDL_DestroyRenderer(g_display.renderer);
  g_display.texture = nullptr;
  g_display.renderer = nullptr;
}

// Sets the window to the mode and makes the renderer and its streaming texture.
bool SetUpWindow(SDL_Window* window, int width, int height, bool fullScreen) {
  if (SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  if (!fullScreen) SDL_SetWindowSize(window, width, height);
  if (!g_display.renderer) {
    g_display.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!g_display.renderer) g_display.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_display.renderer) return false;
  }
  if (g_display.texture) SDL_DestroyTexture(g_display.texture);
  g_display.texture =
      SDL_CreateTexture(g_display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!g_display.texture) return false;
  // The display's size is the logical size: full screen scales it to the desktop with bars.
  SDL_RenderSetLogicalSize(g_display.renderer, width, height);
  SDL_ShowCursor(SDL_DISABLE);  // the game draws its own cursor
  return true;
}

uint32_t Rgb(const DisplayColour& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }
}  // namespace

SDL_Renderer* Display_SdlRenderer() { return g_display.renderer; }

bool Display_Open(int width, int height, bool fullScreen) {
  std::scoped_lock buffers(g_front.mutex, g_back.mutex);
  {
    std::lock_guard<std::mutex> lock(g_display.stateMutex);
    if (g_display.failOpens > 0) {
      --g_display.failOpens;
      return false;
    }
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  if (SDL_Window* window = Win_SdlWindow()) {
    if (!SetUpWindow(window, width, height, fullScreen)) return false;
  }
  g_front.pixels.assign(size_t(width) * size_t(height), 0);
  if (fullScreen)
    g_back.pixels.assign(size_t(width) * size_t(height), 0);
  else
    g_back.pixels.clear();
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.open = true;
  g_display.fullScreen = fullScreen;
  g_display.width = width;
  g_display.height = height;
  g_display.lost = false;
  g_display.lastFrame.clear();
  g_display.lastRgb.clear();
  g_display.dirty = true;
  return true;
}

void Display_Close() {
  std::scoped_lock buffers(g_front.mutex, g_back.mutex);
  DestroyRenderer();
  g_front.pixels.clear();
  g_back.pixels.clear();
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.open = false;
  g_display.fullScreen = false;
  g_display.width = g_display.height = 0;
}

bool Display_IsOpen() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.open;
}

bool Display_IsFullScreen() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.fullScreen;
}

int Display_Width() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.width;
}

int Display_Height() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.height;
}

bool Display_HasBackBuffer() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.open && g_display.fullScreen;
}

bool Display_Lock(DisplayBuffer buffer, DisplayPixels* out) {
  Buffer& b = buffer == DISPLAY_FRONT ? g_front : g_back;
  b.mutex.lock();
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  if (!g_display.open || g_display.lost || b.pixels.empty()) {
    b.mutex.unlock();
    return false;
  }
  *out = {g_display.width, g_display.height, g_display.width, b.pixels.data()};
  return true;
}

void Display_Unlock(DisplayBuffer buffer, const DisplayRect*, const DisplayRect*) {
  // The whole frame is expanded at each present, so the changed areas only say that one is due.
  if (buffer == DISPLAY_FRONT) {
    g_display.dirty = true;
    g_front.mutex.unlock();
  } else {
    g_back.mutex.unlock();
  }
}

bool Display_Flip() {
  {
    std::scoped_lock buffers(g_front.mutex, g_back.mutex);
    std::lock_guard<std::mutex> lock(g_display.stateMutex);
    if (!g_display.open || !g_display.fullScreen || g_display.lost) return false;
    g_front.pixels.swap(g_back.pixels);
  }
  return Display_Present();
}

bool Display_Present() {
  std::vector<uint32_t> rgb;
  int width, height;
  {
    std::lock_guard<std::recursive_mutex> front(g_front.mutex);
    std::lock_guard<std::mutex> lock(g_display.stateMutex);
    if (!g_display.open || g_display.lost) return false;
    width = g_display.width;
    height = g_display.height;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | Rgb(g_display.palette[i]);
    rgb.resize(g_front.pixels.size());
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = colours[g_front.pixels[i]];
    g_display.lastFrame = g_front.pixels;
    std::memcpy(g_display.lastPalette, g_display.palette, sizeof g_display.palette);
    g_display.lastWidth = width;
    g_display.lastHeight = height;
    ++g_display.presents;
    g_display.dirty = false;
  }
  if (g_display.texture) {
    SDL_UpdateTexture(g_display.texture, nullptr, rgb.data(), width * 4);
    SDL_SetRenderDrawColor(g_display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_display.renderer);
    SDL_RenderCopy(g_display.renderer, g_display.texture, nullptr, nullptr);
    SDL_RenderPresent(g_display.renderer);
  }
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.lastRgb = std::move(rgb);
  return true;
}

bool Display_PresentPending() {
  if (!g_display.dirty.load()) return false;
  return Display_Present();
}

namespace {
// A palette load or read that the display refuses (tests); under the state mutex.
bool RefusePalette() {
  if (g_display.failPalettes <= 0) return false;
  --g_display.failPalettes;
  return true;
}
}  // namespace

bool Display_SetPalette(const DisplayColour* entries, int first, int count) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  if (RefusePalette()) return false;
  int begin = std::clamp(first, 0, 256), end = std::clamp(first + std::max(count, 0), 0, 256);
  for (int i = begin; i < end; ++i) g_display.palette[i] = entries[i - first];
  ++g_display.paletteLoads;
  g_display.dirty = true;
  return true;
}

bool Display_GetPalette(DisplayColour out[256]) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  if (RefusePalette()) return false;
  std::memcpy(out, g_display.palette, sizeof g_display.palette);
  return true;
}

void Display_FailNextPalettes(int count) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.failPalettes = std::max(count, 0);
}

uint64_t Display_PaletteLoads() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.paletteLoads;
}

bool Display_IsLost() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.lost;
}

bool Display_Restore() {
  std::scoped_lock buffers(g_front.mutex, g_back.mutex);
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  if (!g_display.open) return false;
  if (g_display.lost) {
    // A restored surface has lost its contents.
    std::fill(g_front.pixels.begin(), g_front.pixels.end(), 0);
    std::fill(g_back.pixels.begin(), g_back.pixels.end(), 0);
    g_display.lost = false;
  }
  return true;
}

void Display_SimulateLoss(bool lost) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.lost = lost;
}

void Display_FailNextOpens(int count) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.failOpens = std::max(count, 0);
}

std::vector<DisplayMode> Display_ListModes() {
  std::vector<DisplayMode> modes;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w < 640 || m.h < 480) continue;
    DisplayMode mode{m.w, m.h, m.refresh_rate};
    bool seen = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& d) {
      return d.width == mode.width && d.height == mode.height && d.refresh == mode.refresh;
    });
    if (!seen) modes.push_back(mode);  // one entry for each size and rate, whatever the pixel format
  }
  return modes;
}

bool Display_DesktopSize(int* width, int* height) {
  SDL_DisplayMode m;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  *width = m.w;
  *height = m.h;
  return true;
}

bool Display_LastFrame(std::vector<uint8_t>* pixels, int* width, int* height, DisplayColour palette[256]) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  if (g_display.lastFrame.empty()) return false;
  *pixels = g_display.lastFrame;
  *width = g_display.lastWidth;
  *height = g_display.lastHeight;
  std::memcpy(palette, g_display.lastPalette, sizeof g_display.lastPalette);
  return true;
}

std::vector<uint32_t> Display_LastFrameRgb() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.lastRgb;
}

uint64_t Display_PresentCount() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.presents;
}
