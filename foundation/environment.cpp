/*
 * Holds the process-wide display record and keeps it in step with the window, the display and the
 * input rings. Env_SetDefaults and then the mode flags come before Env_Init, which sets up input
 * and colour tables and, when asked, the window and display. From then on the window procedure
 * turns window messages into key and mouse events, and size or full-screen changes go through
 * Env_SetDisplayMode, which writes the mode really in effect back to the record. Env_Quit leads
 * through a destroy message to the quit message; Env_Shutdown releases input, archives, tables and
 * display.
 */
#include "foundation/environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/archive.h"
#include "foundation/memory.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {
Environment g_environment;
Environment* g_current = &g_environment;
FatalSink g_fatalSink = nullptr;
EnvGraphicsHooks g_hooks{};
const char kInitFailed[] = "Error:  Environment Initialization Failed!\nCheck your DirectX setup";

const char* Caption() { return g_current->title ? g_current->title : "Kelvane"; }

// The colour tables: mode flag, field, size and tag, in the order they are made.
struct ColourTable {
  uint32_t modeFlag;
  uint8_t* Environment::*field;
  uint32_t size;
  const char* tag;
};
// Allocation and release walk this one list. A new table needs a mode flag among bits 1 to 8,
// because Env_Init copies just those bits into the state flags that FreeColourTables reads.
const ColourTable kTables[] = {
    {kEnvShadeTable, &Environment::shadeTable, kShadeTableSize, "SHADE TABLE"},
    {kEnvAlphaTable, &Environment::alphaTable, kAlphaTableSize, "ALPHA TABLE"},
    {kEnvLightTable, &Environment::lightTable, kLightTableSize, "LIGHT TABLE"},
    {kEnvGrayTable, &Environment::grayTable, kGrayTableSize, "GRAY TABLE"},
    {kEnvBlueTable, &Environment::blueTable, kBlueTableSize, "BLUE TABLE"},
};

void AllocColourTables(Environment* env) {
  for (const ColourTable& t : kTables) {
    if (!(env->flags & t.modeFlag)) {
      env->*t.field = nullptr;
      continue;
    }
    auto* table = static_cast<uint8_t*>(Mem_Alloc(t.tag, t.size));
    std::memset(table, 0, t.size);
    env->*t.field = table;
  }
}

// Goes by the state flags rather than the mode flags, so a later change of `flags` cannot cause a
// table to be missed. The alpha flag 0x010, shifted left by one, is tested as state bit 0x020.
void FreeColourTables(Environment* env) {
  for (const ColourTable& t : kTables) {
    // State bits 5 to 9 say which tables were made.
    if (env->stateFlags & (t.modeFlag << kEnvStateModeCopyShift)) Mem_Free(env->*t.field);
    env->*t.field = nullptr;
  }
}

int LoadPalette(Environment* env) {
  if (g_hooks.setPalette) return g_hooks.setPalette(env->palette, 0, 256);
  return Display_SetPalette(env->palette, 0, 256) ? 1 : 0;
}

// Takes the size from the display rather than from the request, so after a fallback the record
// describes the mode that is really open.
void NoteMode(Environment* env, bool fullScreen) {
  env->width = Display_Width();
  env->height = Display_Height();
  env->stateFlags = uint16_t(fullScreen ? env->stateFlags | kEnvStateFullScreen : env->stateFlags & ~kEnvStateFullScreen);
  env->flipAvailable = Display_HasBackBuffer() ? 1 : 0;
}

void PushButton(uint32_t message, uint64_t flags, int64_t position, uint32_t doubleClick) {
  // The position packs x into the low 16 bits and y into the next 16: 0x00640032 gives x = 50 and
  // y = 100.
  MouseEvent e{int32_t(position & 0xFFFF), int32_t((position >> 16) & 0xFFFF), uint32_t(flags), Env_GetTicks(),
               message, doubleClick};
  Input_PushMouseEvent(e);
}
}  // namespace

Environment* Env_Get() { return g_current; }

void Env_SetGraphicsHooks(const EnvGraphicsHooks& hooks) { g_hooks = hooks; }

void Env_SetDefaults(Environment* env) {
  env->flags &= ~0x3FFu;
  env->defaultWidth = 640;
  env->defaultHeight = 480;
  env->defaultClip = {0, 0, 639, 479};
  env->brightness = 1.0f;
}

int Env_Init(Environment* env) {
  // Set first, since the caption, Env_SetDisplayMode and the window procedure reach the record
  // through Env_Get and not through this parameter.
  g_current = env;
  env->physicalMemory = Sys_PhysicalMemory();
  env->frames = {0, Sys_Milliseconds(), 0, 0};
  env->restoreSurface = nullptr;
  env->flipAvailable = 0;
  env->quitting = 0;
  // Plain assignment: it wipes the state left from earlier use, and it must precede
  // Input_InitMouse, which is told from this bit whether the cursor thread is wanted.
  env->stateFlags = (env->flags & kEnvCursorThread) ? kEnvStateCursorThread : 0;
  Input_InitKeys(kKeyRingSlots);
  Input_InitMouse(20, (env->stateFlags & kEnvStateCursorThread) ? 1 : 0);
  Input_SetMouseState({});
  env->dataFolder[0] = '\0';
  std::string folder = Sys_CurrentFolder();
  std::snprintf(env->startFolder, sizeof env->startFolder, "%s", folder.c_str());
  env->archives = nullptr;
  env->archiveCount = 0;
  // The mask keeps mode bits 1 to 8 and the shift moves them to state bits 2 to 9. Mode bit 0 is
  // left out, because full screen is recorded by NoteMode once a mode is really open.
  env->stateFlags |= kEnvStateInitialised | uint16_t((env->flags & 0x1FE) << kEnvStateModeCopyShift);
  env->width = env->defaultWidth;
  env->height = env->defaultHeight;
  AllocColourTables(env);
  if (!(env->flags & kEnvOpenDisplay)) return 1;

  env->clipRect = env->defaultClip;
  env->deviceMessageHook = nullptr;
  bool fullScreen = (env->flags & kEnvFullScreen) != 0;
  if (Win_Create(Caption(), env->width, env->height, fullScreen)) {
    Win_SetWindowProc(Env_WindowProc);
    Win_Show();
    env->active = 1;  // a window that is shown is the active one
    if (Env_SetDisplayMode(fullScreen)) return 1;
  }
  // The program ends after this: the cursor thread must not outlive what it draws with.
  Input_ShutdownMouse();
  Env_ReleaseDirectDraw(env);
  Dialog_MessageBox(Caption(), kInitFailed, DIALOG_ERROR);
  Win_Destroy();
  return 0;
}

int Env_SetDisplayMode(int fullScreen) {
  DisplayLock lock(kLockOwnerMain);
  Environment* env = Env_Get();
  bool wasOpen = Display_IsOpen(), wasFull = Display_IsFullScreen();
  int oldWidth = Display_Width(), oldHeight = Display_Height();
  env->flipAvailable = 0;
  // The new buffers start black: nothing of the old screen lies under the cursor.
  env->cursor.saveUnder[0].width = env->cursor.saveUnder[0].height = 0;
  if (!Display_Open(env->width, env->height, fullScreen != 0)) {
    // The program always keeps a display to draw to: the previous mode, else a window.
    bool restored = wasOpen && Display_Open(oldWidth, oldHeight, wasFull);
    // Next come windows: one of the old size (or of the wanted size if nothing was open), then one
    // of the default size.
    if (!restored) restored = Display_Open(wasOpen ? oldWidth : env->width, wasOpen ? oldHeight : env->height, false);
    if (!restored) restored = Display_Open(env->defaultWidth, env->defaultHeight, false);
    if (restored) {
      NoteMode(env, Display_IsFullScreen());
      LoadPalette(env);
    }
    // Still 0 after a successful fallback: the caller learns that the requested mode was refused,
    // while the record already holds the one in use.
    return 0;
  }
  NoteMode(env, fullScreen != 0);
  if (fullScreen && env->restoreSurface && g_hooks.refillBackBuffer) g_hooks.refillBackBuffer();
  LoadPalette(env);
  return 1;
}

int Env_ApplyPalette() {
  if (!Display_IsOpen()) return 0;
  return LoadPalette(Env_Get());
}

void Env_ToggleFullscreen() { Env_SetDisplayMode((Env_Get()->stateFlags & kEnvStateFullScreen) ? 0 : 1); }

// The size goes into the record before the switch, as Env_SetDisplayMode reads it there; if the
// switch fails but a fallback opens, NoteMode replaces it with the fallback's size.
void Env_SetDisplaySize(int32_t width, int32_t height) {
  Environment* env = Env_Get();
  env->width = width;
  env->height = height;
  Env_SetDisplayMode((env->stateFlags & kEnvStateFullScreen) ? 1 : 0);
}

int Env_ListDisplayModes(EnvModeList* list) {
  list->count = 0;
  if (!(Env_Get()->stateFlags & kEnvStateFullScreen)) {
    int screenW = 0, screenH = 0;
    Display_DesktopSize(&screenW, &screenH);
    const DisplayMode windowed[] = {{640, 480, 0}, {800, 600, 0}, {1024, 768, 0}, {1280, 1024, 0}, {1600, 1200, 0}};
    // The three sizes up to 1024 wide are listed whatever the desktop; larger ones must fit. A
    // 1920 x 1080 desktop adds 1280 x 1024 but not 1600 x 1200, which is too tall.
    for (const DisplayMode& m : windowed)
      if (m.width <= 1024 || (screenW >= m.width && screenH >= m.height)) list->modes[list->count++] = m;
    return 1;
  }
  std::vector<DisplayMode> modes = Display_ListModes();
  if (modes.empty()) return 0;
  for (size_t i = 0; i < modes.size() && list->count < kEnvMaxDisplayModes; ++i) list->modes[list->count++] = modes[i];
  return 1;
}

// No set-up library exists on this platform, and the display layer provides everything the
// check stands guard for: every version asked for is present.
int Env_CheckDirectXVersion(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }

void Env_SetCloseHandler(EnvCloseHandler handler, uintptr_t user) {
  Env_Get()->closeHandler = handler;
  Env_Get()->closeUser = user;
}

void Env_SetDeviceMessageHook(EnvDeviceMessageHook hook) { Env_Get()->deviceMessageHook = hook; }

int64_t Env_WindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
  Environment* env = Env_Get();
  switch (message) {
    case WIN_MSG_DESTROY:
      // Env_Quit has normally left full screen by now; a window destroyed by the default close
      // path has not.
      if (env->stateFlags & kEnvStateFullScreen) Env_SetDisplayMode(0);
      Win_PostQuitMessage(0);
      return 0;
    case WIN_MSG_ACTIVATE:
      env->active = wParam != 0;
      return 0;
    case WIN_MSG_CLOSE:
      if (env->closeHandler)
        env->closeHandler(env->closeUser);
      else
        Win_Destroy();
      return 0;
    case WIN_MSG_KEYDOWN:
      Input_TranslateVirtualKey(uint32_t(wParam), 0);
      return 0;
    case WIN_MSG_SYSKEYDOWN:
      // Alt never opens a system menu here, so nothing else is to be done.
      Input_TranslateVirtualKey(uint32_t(wParam), 1);
      return 0;
    case WIN_MSG_CHAR:
      Input_PushKey(uint32_t(wParam & 0xFF));
      return 0;
    case WIN_MSG_MOUSEMOVE:
      Input_SetMouseState(
          {int32_t(lParam & 0xFFFF), int32_t((lParam >> 16) & 0xFFFF), uint32_t(wParam), Env_GetTicks(), MOUSE_MOVE, 0});
      return 0;
    case WIN_MSG_LBUTTONDOWN:
    case WIN_MSG_LBUTTONUP:
    case WIN_MSG_RBUTTONDOWN:
    case WIN_MSG_RBUTTONUP:
      PushButton(message, wParam, lParam, 0);
      return 0;
    case WIN_MSG_LBUTTONDBLCLK:
    case WIN_MSG_RBUTTONDBLCLK:
      PushButton(message, wParam, lParam, 1);
      return 0;
    case WIN_MSG_DEVICECHANGE:
    case WIN_MSG_MCINOTIFY:
      if (env->deviceMessageHook) env->deviceMessageHook(message, wParam, lParam);
      return 1;
    default:
      return Win_DefaultProc(message, wParam, lParam);
  }
}

void Env_ReleaseDirectDraw(Environment* env) {
  Display_Close();
  env->flipAvailable = 0;
}

void Env_Quit(const char* text) {
  Environment* env = Env_Get();
  env->quitting = 1;
  env->stateFlags |= kEnvStateQuitting;
  // The desktop mode comes back before the box, which would otherwise have to appear over the
  // full-screen picture.
  if (env->stateFlags & kEnvStateFullScreen) Env_SetDisplayMode(0);
  if (text) Dialog_MessageBox(Caption(), text, DIALOG_INFO);
  if (Win_Exists())
    Win_Destroy();  // posts the destruction, which the window procedure answers with the quit
  else
    Win_PostMessage(WIN_MSG_DESTROY, 0, 0);
}

void Env_Shutdown(Environment* env) {
  Input_ShutdownKeys();
  Input_ShutdownMouse();
  File_UnmountAll();
  FreeColourTables(env);
  Env_ReleaseDirectDraw(env);
  env->stateFlags &= uint16_t(~(kEnvStateInitialised | kEnvStateFullScreen));
}

void Env_SetFatalSink(FatalSink sink) { g_fatalSink = sink; }

void Env_FatalError(const char* text) {
  if (g_fatalSink) g_fatalSink(text);
  if (text) Dialog_MessageBox(Caption(), text, DIALOG_ERROR);
  // std::exit runs static destructors and atexit handlers, but not the destructors of the callers'
  // local objects.
  std::exit(1);
}

int Env_ErrorBox(const char* text) {
  Dialog_MessageBox("Error", text ? text : "", DIALOG_ERROR);
  return 1;
}
