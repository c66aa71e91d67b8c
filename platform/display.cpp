#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/pixelexpand.h"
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
  // The last presented frame, kept only when asked for (tests).
  bool keepLastFrame = false;
  std::vector<uint8_t> lastFrame;
  DisplayColour lastPalette[256] = {};
  int lastWidth = 0;
  int lastHeight = 0;
  uint64_t presents = 0;
  // SDL objects, main thread only.
  SDL_Renderer* renderer = nullptr;
  bool softwareRenderer = false;  // it draws into the window's own surface
  SDL_Texture* texture = nullptr;
  SDL_PixelFormat* format = nullptr;  // the texture's
  // The palette in the format of the last frame's destination; remade when the palette or that
  // format changes.
  PixelExpandTable table = {};
  uint32_t tableFormat = SDL_PIXELFORMAT_UNKNOWN;
  bool coloursStale = true;
};

// Never destroyed: the cursor thread may still be drawing while the process exits.
Buffer& g_front = *new Buffer;
Buffer& g_back = *new Buffer;
DisplayState& g_display = *new DisplayState;

constexpr int kMaxSide = 8192;

void DestroyTexture() {
  if (g_display.texture) SDL_DestroyTexture(g_display.texture);
  if (g_display.format) SDL_FreeFormat(g_display.format);
  g_display.texture = nullptr;
  g_display.format = nullptr;
}

void DestroyRenderer() {
  DestroyTexture();
  if (g_display.renderer) SDL_DestroyRenderer(g_display.renderer);
  g_display.renderer = nullptr;
  g_display.softwareRenderer = false;
}

// The window's own 32-bit format when the renderer takes it for textures (then showing the
// texture is a plain copy), else ARGB8888.
uint32_t TextureFormat(SDL_Window* window) {
  const uint32_t own = SDL_GetWindowPixelFormat(window);
  SDL_RendererInfo info;
  if (SDL_ISPIXELFORMAT_FOURCC(own) || SDL_BYTESPERPIXEL(own) != 4 || SDL_GetRendererInfo(g_display.renderer, &info) != 0)
    return SDL_PIXELFORMAT_ARGB8888;
  for (uint32_t i = 0; i < info.num_texture_formats; ++i)
    if (info.texture_formats[i] == own) return own;
  return SDL_PIXELFORMAT_ARGB8888;
}

// Sets the window to the mode and makes the renderer and its streaming texture.
bool SetUpWindow(SDL_Window* window, int width, int height, bool fullScreen) {
  if (SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  if (!fullScreen) SDL_SetWindowSize(window, width, height);
  if (!g_display.renderer) {
    g_display.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!g_display.renderer) g_display.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_display.renderer) return false;
    SDL_RendererInfo info;
    g_display.softwareRenderer =
        SDL_GetRendererInfo(g_display.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  }
  DestroyTexture();
  const uint32_t format = TextureFormat(window);
  g_display.texture = SDL_CreateTexture(g_display.renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  g_display.format = SDL_AllocFormat(format);
  if (!g_display.texture || !g_display.format) {
    DestroyTexture();
    return false;
  }
  // Every pixel is opaque: the texture replaces what is under it, with no blending.
  SDL_SetTextureBlendMode(g_display.texture, SDL_BLENDMODE_NONE);
  g_display.coloursStale = true;
  // The display's size is the logical size: full screen scales it to the desktop with bars.
  SDL_RenderSetLogicalSize(g_display.renderer, width, height);
  SDL_ShowCursor(SDL_DISABLE);  // the game draws its own cursor
  return true;
}

uint32_t Rgb(const DisplayColour& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

// The front buffer through the palette into 32-bit pixels of the given format.
void ExpandFront(void* pixels, int pitch, const SDL_PixelFormat* format) {
  if (g_display.coloursStale || g_display.tableFormat != format->format) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      const DisplayColour& c = g_display.palette[i];
      colours[i] = SDL_MapRGBA(format, c.red, c.green, c.blue, 255);
    }
    PixelExpand_SetColours(&g_display.table, colours);
    g_display.tableFormat = format->format;
    g_display.coloursStale = false;
  }
  const int width = g_display.width;
  for (int y = 0; y < g_display.height; ++y)
    PixelExpand_Row(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + ptrdiff_t(y) * pitch),
                    g_front.pixels.data() + size_t(y) * width, width, g_display.table);
}

// The software renderer draws into the window's own surface; when that surface is the frame's
// size (a window at 1:1), the frame goes straight into it and the renderer's copy of a texture
// is not needed. Null otherwise.
SDL_Surface* DirectSurface() {
  if (!g_display.softwareRenderer) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(Win_SdlWindow());
  if (!surface || surface->w != g_display.width || surface->h != g_display.height ||
      surface->format->BytesPerPixel != 4)
    return nullptr;
  return surface;
}

// The front buffer into the window's surface or the streaming texture, under the front buffer's
// and the state's locks; true when it went to the surface. A target that cannot be locked keeps
// its last frame, as a failed update would.
bool ExpandIntoWindow() {
  if (SDL_Surface* surface = DirectSurface()) {
    if (SDL_LockSurface(surface) != 0) return true;
    ExpandFront(surface->pixels, surface->pitch, surface->format);
    SDL_UnlockSurface(surface);
    return true;
  }
  void* texels;
  int pitch;
  if (SDL_LockTexture(g_display.texture, nullptr, &texels, &pitch) != 0) return false;
  ExpandFront(texels, pitch, g_display.format);
  SDL_UnlockTexture(g_display.texture);
  return false;
}

// Shows the frame: a texture is copied first, and the bars around a scaled frame are cleared
// only when there are bars.
void ShowFrame(int width, int height, bool direct) {
  if (direct) {
    SDL_RenderPresent(g_display.renderer);
    return;
  }
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(g_display.renderer, &outWidth, &outHeight);
  if (int64_t(outWidth) * height != int64_t(outHeight) * width) {
    SDL_SetRenderDrawColor(g_display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_display.renderer);
  }
  SDL_RenderCopy(g_display.renderer, g_display.texture, nullptr, nullptr);
  SDL_RenderPresent(g_display.renderer);
}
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
  int width, height;
  bool direct = false;
  {
    std::lock_guard<std::recursive_mutex> front(g_front.mutex);
    std::lock_guard<std::mutex> lock(g_display.stateMutex);
    if (!g_display.open || g_display.lost) return false;
    width = g_display.width;
    height = g_display.height;
    if (g_display.texture) direct = ExpandIntoWindow();
    if (g_display.keepLastFrame) {
      g_display.lastFrame = g_front.pixels;
      std::memcpy(g_display.lastPalette, g_display.palette, sizeof g_display.palette);
      g_display.lastWidth = width;
      g_display.lastHeight = height;
    }
    ++g_display.presents;
    g_display.dirty = false;
  }
  if (g_display.texture) ShowFrame(width, height, direct);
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
  g_display.coloursStale = true;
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

void Display_KeepLastFrame(bool keep) {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  g_display.keepLastFrame = keep;
  if (!keep) g_display.lastFrame.clear();
}

std::vector<uint32_t> Display_LastFrameRgb() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  std::vector<uint32_t> rgb(g_display.lastFrame.size());
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = 0xFF000000u | Rgb(g_display.lastPalette[g_display.lastFrame[i]]);
  return rgb;
}

uint64_t Display_PresentCount() {
  std::lock_guard<std::mutex> lock(g_display.stateMutex);
  return g_display.presents;
}
