// The 8-bit palettised display: full screen (the desktop mode, with the display's size as the
// logical size, scaled and letter-boxed) or a window of the display's size. It holds a primary
// (front) buffer and, in full screen, a back buffer of 8-bit pixels. Only the main thread hands
// frames to SDL: each present expands the front buffer through the shown palette into a
// streaming texture, or straight into the window's surface when the renderer is the software
// one and the window shows the frame at 1:1. Other threads (the cursor thread) may lock and change the front buffer; the
// change is shown by the main thread's next present (Display_PresentPending).
//
// Headless (SDL's dummy video driver, or no video at all) the buffers work the same and, when a
// test asks for it, the last presented frame and palette can be read back; the display can be
// told to report surface loss.
#pragma once
#include <cstdint>
#include <vector>

struct DisplayColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};

// A locked buffer: rows of `pitch` bytes, top row first.
struct DisplayPixels {
  int width;
  int height;
  int pitch;
  uint8_t* pixels;
};

// A screen area; right and bottom are exclusive.
struct DisplayRect {
  int left;
  int top;
  int right;
  int bottom;
};

struct DisplayMode {
  int width;
  int height;
  int refresh;  // Hz, 0 when unknown
};

enum DisplayBuffer { DISPLAY_FRONT = 0, DISPLAY_BACK = 1 };

// Opens the display (again) at width x height, full screen or windowed, on the program's window
// when one exists (platform/window), else headless. The buffers start black; the palette is kept.
// False when the size is not usable or the mode cannot be set.
bool Display_Open(int width, int height, bool fullScreen);
// Releases the buffers (the window stays).
void Display_Close();
bool Display_IsOpen();
bool Display_IsFullScreen();
int Display_Width();
int Display_Height();
// True when a back buffer exists (full screen: front and back flip).
bool Display_HasBackBuffer();

// Locks a buffer for drawing; false when there is no such buffer or the surfaces are lost.
// Any thread may lock; a lock waits while another thread holds the same buffer, and the same
// thread may lock again. Code that also takes the display lock takes it first.
bool Display_Lock(DisplayBuffer buffer, DisplayPixels* out);
// Unlocks. Unlocking the front buffer marks it to be shown by the next present; the two
// rectangles (null for none) are the areas that changed (null and null: the whole buffer).
void Display_Unlock(DisplayBuffer buffer, const DisplayRect* changedA = nullptr,
                    const DisplayRect* changedB = nullptr);

// Full screen: exchanges the front and back buffer and presents. Windowed: false.
bool Display_Flip();
// Main thread: expands the front buffer through the palette into the window now.
bool Display_Present();
// Main thread: presents when the front buffer changed since the last present (the window's
// message pump calls it). True when it presented.
bool Display_PresentPending();

// The shown palette: entries first .. first + count - 1 (clamped to 0..255). False, and
// nothing changes, when the display refuses the palette.
bool Display_SetPalette(const DisplayColour* entries, int first, int count);
bool Display_GetPalette(DisplayColour out[256]);
// Tests: makes the next count palette loads or reads fail.
void Display_FailNextPalettes(int count);
// How many times Display_SetPalette has run since the program started (tests).
uint64_t Display_PaletteLoads();

// Surface loss: a lost display refuses locks and presents until restored.
bool Display_IsLost();
bool Display_Restore();
// Tests: makes the display report loss (true) until Display_Restore.
void Display_SimulateLoss(bool lost);
// Tests: makes the next count Display_Open calls fail.
void Display_FailNextOpens(int count);

// The 8-bit modes the display offers, 640 x 480 and up, in the system's order (full screen:
// the modes of the display; each can be shown scaled). Empty when the list cannot be read.
std::vector<DisplayMode> Display_ListModes();
// The desktop's size; false when it cannot be read.
bool Display_DesktopSize(int* width, int* height);

// Tests: each present keeps a copy of the frame and its palette while this is on (off at start).
void Display_KeepLastFrame(bool keep);
// The last frame presented while frames were kept (width x height bytes, pitch = width), its
// palette and size; false when none has been kept since the display opened.
bool Display_LastFrame(std::vector<uint8_t>* pixels, int* width, int* height, DisplayColour palette[256]);
// That frame as 0xFFRRGGBB values through its palette: the colours the window shows.
std::vector<uint32_t> Display_LastFrameRgb();
uint64_t Display_PresentCount();
