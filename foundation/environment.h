// The display environment: the one Environment record of the process, the window procedure,
// the 8-bit display set-up and mode switch, and the program's orderly and fatal ends.
//
// The display itself (front and back buffer, palette, present) is platform/display; the
// record keeps what the game reads and writes: size, palette and brightness, colour tables,
// draw target, rings of keys and mouse events, the cursor, the timer rate, the frame counter.
#pragma once
#include <cstdint>

#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "platform/display.h"

struct Surface;       // the graphics core's pixel-block record
struct OPENRIDUDEVA;  // a mounted archive

// Mode flags (`flags`), set before Env_Init.
constexpr uint32_t kEnvFullScreen = 0x001;    // bit 0
constexpr uint32_t kEnvOpenDisplay = 0x002;   // bit 1: open the window and the display
constexpr uint32_t kEnvAlphaTable = 0x010;    // bits 4 to 8: the five colour tables
constexpr uint32_t kEnvShadeTable = 0x020;
constexpr uint32_t kEnvLightTable = 0x040;
constexpr uint32_t kEnvGrayTable = 0x080;
constexpr uint32_t kEnvBlueTable = 0x100;
constexpr uint32_t kEnvCursorThread = 0x200;  // bit 9: start the cursor thread
constexpr uint32_t kEnvStartFlags = 0x3F2;    // window and display, five colour tables, cursor thread

// State flags (`stateFlags`).
constexpr uint16_t kEnvStateInitialised = 0x001;   // bit 0
// The graphics core reads and writes the same bit as "page flipping wanted": set by the
// start-up, cleared by the game's initialisation, switched by the debug keys.
constexpr uint16_t kEnvStatePageFlipping = 0x001;
constexpr uint16_t kEnvStateFullScreen = 0x002;    // bit 1: full screen active
constexpr int kEnvStateModeCopyShift = 1;          // bits 2 to 9 copy mode flags 1 to 8
constexpr uint16_t kEnvStateCursorThread = 0x400;  // bit 10: cursor thread wanted (mode bit 9)
constexpr uint16_t kEnvStateQuitting = 0x800;      // bit 11

// Sizes of the colour tables.
constexpr uint32_t kAlphaTableSize = 65536;
constexpr uint32_t kShadeTableSize = 8192;
constexpr uint32_t kLightTableSize = 8192;
constexpr uint32_t kGrayTableSize = 256;
constexpr uint32_t kBlueTableSize = 256;

using EnvCloseHandler = void (*)(uintptr_t user);
using EnvDeviceMessageHook = int64_t (*)(uint32_t message, uint64_t wParam, int64_t lParam);

// The frame counter (Env_CountFrame).
struct FrameCounter {
  int32_t accumulated;    // milliseconds in the current second
  uint64_t lastTick;      // clock of the last frame (Sys_Milliseconds)
  int32_t framesCounted;  // in the current second
  int32_t framesPerSecond;
};

struct Environment {
  void* instance;
  int32_t showCommand;
  const char* className;   // "Kelvane Class"
  const char* title;       // "Kelvane"
  const char* menuName;    // none
  EnvDeviceMessageHook deviceMessageHook;
  Surface* restoreSurface;     // copied into the back buffer after every full-screen set-up
  uint32_t flipAvailable;      // 1 once the back buffer exists
  EnvRect clipRect;            // the display's clip rectangle
  Surface* drawTarget;         // the memory surface the game draws its frames into
  uint8_t* alphaTable;         // "ALPHA TABLE", 65,536 bytes
  uint8_t* shadeTable;         // "SHADE TABLE", 8,192 bytes
  uint8_t* lightTable;         // "LIGHT TABLE", 8,192 bytes
  uint8_t* grayTable;          // "GRAY TABLE", 256 bytes
  uint8_t* blueTable;          // "BLUE TABLE", 256 bytes
  int32_t width;               // display size in pixels
  int32_t height;
  uint32_t drawTargetActive;   // 1 while the draw target is in use
  volatile int active;         // 1 while the window is the active one
  uint32_t viewWord;           // kept for the game view
  int32_t timerRate;           // timer units per second
  uint16_t stateFlags;
  KeyRing keys;
  MouseRing mouse;
  MouseEvent mouseState;       // the current mouse state (Input_GetMouseState, Input_SetMouseState)
  CursorState cursor;
  FrameCounter frames;
  EnvRect defaultClip;         // (0, 0, 639, 479)
  int32_t defaultWidth;        // 640
  int32_t defaultHeight;       // 480
  uint32_t flags;              // mode flags
  const void* font;            // text font and colours of the text routines
  uint32_t textForeground;
  uint32_t textBackground;
  uint32_t textTransparent;
  DisplayColour palette[256];  // the current palette
  float brightness;            // 1.0 by default
  OPENRIDUDEVA* archives;      // the mounted archives
  int32_t archiveCount;
  uint64_t physicalMemory;     // bytes
  char startFolder[256];
  char dataFolder[256];
  volatile int quitting;       // set by Env_Quit (mirrors state bit 11)
  EnvCloseHandler closeHandler;
  uintptr_t closeUser;
};

// The display modes the option screen lists (room for 100).
constexpr int kEnvMaxDisplayModes = 100;
struct EnvModeList {
  int32_t count;
  DisplayMode modes[kEnvMaxDisplayModes];
};

// The graphics core's services that the display set-up calls; the graphics core installs them
// at start-up. Without them the record's palette goes to the display as it stands and no back
// buffer is refilled.
struct EnvGraphicsHooks {
  int (*setPalette)(const DisplayColour* entries, int first, int count);  // Gfx_SetPalette
  void (*refillBackBuffer)();  // copies the restore surface into the back buffer at (0, 0)
};
void Env_SetGraphicsHooks(const EnvGraphicsHooks& hooks);

Environment* Env_Get();
// Clears mode flags 0 to 9, sets the default size 640 x 480, the default clip rectangle
// (0, 0, 639, 479) and the brightness 1.0.
void Env_SetDefaults(Environment* env);
// 1, or 0 after showing "Error:  Environment Initialization Failed!\nCheck your DirectX setup".
int Env_Init(Environment* env);
// (Re)creates the display in the record's size under the display lock; 1 or 0. A failed switch
// restores the previous mode, or falls back to a window, before it returns 0.
int Env_SetDisplayMode(int fullScreen);
void Env_ToggleFullscreen();
// Hands the current palette to the display again (as shown through the brightness); 1, or 0
// without a display or when the display refuses it.
int Env_ApplyPalette();
void Env_SetDisplaySize(int32_t width, int32_t height);
// The 8-bit modes this display offers, 640 x 480 and up (windowed: the fixed list that fits the
// screen); 1, or 0 when the list cannot be read.
int Env_ListDisplayModes(EnvModeList* list);
// Non-zero when the installed display libraries are at least the ones asked for; always so
// here, where no set-up library exists.
int Env_CheckDirectXVersion(uint32_t major, uint32_t minor, uint32_t release, uint32_t build, uint32_t ntVersion);
// The window procedure calls handler(user) on a close request instead of destroying the
// window; (null, 0) removes it.
void Env_SetCloseHandler(EnvCloseHandler handler, uintptr_t user);
void Env_SetDeviceMessageHook(EnvDeviceMessageHook hook);
// The window procedure (also installed on the window by Env_Init).
int64_t Env_WindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
// Releases the display's buffers.
void Env_ReleaseDirectDraw(Environment* env);

// The orderly end: sets the quitting flag, leaves full screen, shows the text (when not null)
// and posts the window's destruction, which ends the message loop.
void Env_Quit(const char* text = nullptr);
void Env_Shutdown(Environment* env);

// Shows the text (nothing for null) in a system-modal error box with the window caption and
// ends the program with exit code 1. Tests may set a fatal sink instead; it must not return
// normally (throw).
[[noreturn]] void Env_FatalError(const char* text);
// A top-most box with the caption "Error" and an OK button; the program goes on. Its result.
int Env_ErrorBox(const char* text);

using FatalSink = void (*)(const char* text);
void Env_SetFatalSink(FatalSink sink);
