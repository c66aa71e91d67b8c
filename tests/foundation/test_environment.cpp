/*
 * Exercises the environment layer from start-up to quit: opening and switching the display, the
 * window procedure, the input rings, the frame-rate text, dialogs and fatal exits. The tests share
 * one Environment object, which the fixture resets to defaults before a test and shuts down after
 * it. Dialogs, palette calls, refills and hooks are recorded in globals that the tests then
 * compare with the environment and the display. Input arrives either by calling Env_WindowProc
 * directly or by feeding events and pumping the queue with Drain.
 */
#include "foundation/environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/timers.h"
#include "platform/dialogs.h"
#include "platform/eventfeed.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {
// The full-screen state is taken while the box is being shown, so a test can tell whether full
// screen was left before the dialog or only afterwards.
struct Box {
  std::string caption, text;
  DialogKind kind;
  bool fullScreenAtTheTime;
};
std::vector<Box> g_boxes;

// Milliseconds handed out by FakeClock. Time moves only when a test changes this, which makes
// frame counts and event stamps exact.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

int g_paletteCalls = 0;
const DisplayColour* g_paletteEntries = nullptr;
int g_paletteFirst = -1, g_paletteCount = -1;
// Records its arguments and still forwards to the display, so the display's load counter and shown
// colours stay true. entries is the start of the whole palette, while Display_SetPalette wants the
// first colour to load, hence entries + first.
int FakeSetPalette(const DisplayColour* entries, int first, int count) {
  ++g_paletteCalls;
  g_paletteEntries = entries;
  g_paletteFirst = first;
  g_paletteCount = count;
  Display_SetPalette(entries + first, first, count);
  return 1;
}
int g_refills = 0;
void FakeRefill() { ++g_refills; }

class EnvironmentTest : public ::testing::Test {
 protected:
  // Defaults come first because the lines after them override single fields. The graphics hooks
  // are emptied, so palette work goes straight to the display until a test installs the fakes.
  void SetUp() override {
    g_boxes.clear();
    g_paletteCalls = g_refills = 0;
    Dialog_SetSink([](const std::string& caption, const std::string& text, DialogKind kind) {
      g_boxes.push_back({caption, text, kind, Display_IsFullScreen()});
    });
    Env_SetGraphicsHooks({});
    env = Env_Get();
    Env_SetDefaults(env);
    env->className = "Kelvane Class";
    env->title = "Kelvane";
    env->closeHandler = nullptr;
  }
  void TearDown() override {
    // Some tests have already shut down or never called Init, so Env_Shutdown must accept being
    // called again. The queue is drained after the window is destroyed because destruction posts a
    // quit message, which would otherwise end the next test's loop.
    Env_Shutdown(env);
    Win_Destroy();
    Drain();
    Env_SetGraphicsHooks({});
    Dialog_SetSink(nullptr);
    Sys_SetClock(nullptr);
  }
  // Dispatches every waiting message; false once the quit message arrived.
  static bool Drain() {
    // Peeking first keeps Win_GetMessage from being called on an empty queue. A quit message
    // returns at once, so messages behind it are not dispatched by this call.
    WinMessage m;
    while (Win_PeekMessage(&m)) {
      if (!Win_GetMessage(&m)) return false;
      Win_DispatchMessage(m);
    }
    return true;
  }
  // Replaces the flags completely, so a loop over several cases carries nothing over from the
  // previous one.
  int Init(uint32_t flags) {
    env->flags = flags;
    return Env_Init(env);
  }
  Environment* env = nullptr;
};

// Empties the key ring, oldest code first. Zero means the ring is empty and ends the loop.
std::vector<uint32_t> Keys() {
  std::vector<uint32_t> keys;
  while (uint32_t k = Input_GetKey()) keys.push_back(k);
  return keys;
}

int g_closeCalls = 0;
uintptr_t g_closeUser = 0;
void OnClose(uintptr_t user) {
  ++g_closeCalls;
  g_closeUser = user;
}

std::vector<uint32_t> g_deviceMessages;
// Returns 0 while the window procedure is expected to answer 1, which shows that the hook's result
// is not passed on.
int64_t DeviceHook(uint32_t message, uint64_t, int64_t) {
  g_deviceMessages.push_back(message);
  return 0;
}
}  // namespace

TEST_F(EnvironmentTest, DefaultsClearModeFlagsAndSetSizeClipAndBrightness) {
  env->flags = 0xFFFF;
  env->brightness = 3.0f;
  Env_SetDefaults(env);
  // 0xFFFF becomes 0xFC00: the low ten bits are cleared and the higher ones survive.
  EXPECT_EQ(env->flags, 0xFC00u);
  EXPECT_EQ(env->defaultWidth, 640);
  EXPECT_EQ(env->defaultHeight, 480);
  // The clip edges are inclusive, so a width of 640 gives 639.
  EXPECT_EQ(env->defaultClip.right, 639);
  EXPECT_EQ(env->defaultClip.bottom, 479);
  EXPECT_FLOAT_EQ(env->brightness, 1.0f);
}

TEST_F(EnvironmentTest, WithoutTheDisplayBitInitGivesRingsAndTablesButNoWindow) {
  ASSERT_EQ(Init(kEnvAlphaTable | kEnvGrayTable | kEnvBlueTable), 1);
  EXPECT_FALSE(Win_Exists());
  EXPECT_FALSE(Display_IsOpen());
  EXPECT_NE(env->alphaTable, nullptr);
  EXPECT_EQ(env->shadeTable, nullptr);
  EXPECT_EQ(env->lightTable, nullptr);
  EXPECT_NE(env->grayTable, nullptr);
  EXPECT_NE(env->blueTable, nullptr);
  EXPECT_EQ(env->alphaTable[65535], 0);
  // Each table that was built is noted in stateFlags one bit to the left of its request flag.
  EXPECT_EQ(env->stateFlags, kEnvStateInitialised | ((kEnvAlphaTable | kEnvGrayTable | kEnvBlueTable) << 1));
  EXPECT_EQ(env->width, 640);
  EXPECT_EQ(env->height, 480);
  EXPECT_EQ(env->keys.capacity, 30);
  EXPECT_EQ(env->mouse.capacity, 20);
  EXPECT_EQ(env->cursor.hideCount, 1);
  EXPECT_EQ(env->cursor.threadDraws.load(), 0u);
  EXPECT_GT(env->physicalMemory, 0u);
  EXPECT_NE(env->startFolder[0], '\0');
  // The key ring belongs to Init and not to the window, so it works here too.
  Input_PushKey(65);
  EXPECT_EQ(Input_GetKey(), 65u);
  // Shutdown must leave the pointers null, since TearDown calls it a second time on this same
  // environment.
  Env_Shutdown(env);
  EXPECT_EQ(env->alphaTable, nullptr);
  EXPECT_EQ(env->mouse.events, nullptr);
}

TEST_F(EnvironmentTest, InitOpensTheWindowAndTheDisplay) {
  struct Case {
    uint32_t flags;
    bool fullScreen;
  } cases[] = {{kEnvStartFlags, false}, {kEnvStartFlags | kEnvFullScreen, true}};
  for (const Case& c : cases) {
    uint64_t loads = Display_PaletteLoads();
    // Cleared so that the 1 checked below can only come from this Init.
    env->active = 0;
    ASSERT_EQ(Init(c.flags), 1);
    EXPECT_TRUE(Win_Exists());
    EXPECT_EQ(env->active, 1);
    EXPECT_TRUE(Display_IsOpen());
    EXPECT_EQ(Display_IsFullScreen(), c.fullScreen);
    EXPECT_EQ(Display_Width(), 640);
    EXPECT_EQ((env->stateFlags & kEnvStateFullScreen) != 0, c.fullScreen);
    EXPECT_EQ(env->flipAvailable, c.fullScreen ? 1u : 0u);
    EXPECT_EQ(env->stateFlags & kEnvStateCursorThread, kEnvStateCursorThread);
    EXPECT_EQ(env->cursor.threadDraws.load(), 1u);
    EXPECT_EQ(env->clipRect.right, 639);
    // Start-up loads the palette exactly once in either mode.
    EXPECT_EQ(Display_PaletteLoads(), loads + 1);
    EXPECT_TRUE(g_boxes.empty());
    Env_Shutdown(env);
    EXPECT_EQ(env->cursor.threadDraws.load(), 0u);
    EXPECT_FALSE(Display_IsOpen());
    // The window and its quit message must be gone before the next case calls Init.
    Win_Destroy();
    Drain();
  }
}

TEST_F(EnvironmentTest, InitFailureShowsTheBoxAndGivesZero) {
  // Ten refusals also cover repeated attempts inside Init. Those left over are cancelled right
  // after the call, or they would hit a later test.
  Display_FailNextOpens(10);
  EXPECT_EQ(Init(kEnvStartFlags), 0);
  Display_FailNextOpens(0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Kelvane");
  EXPECT_EQ(g_boxes[0].text, "Error:  Environment Initialization Failed!\nCheck your DirectX setup");
  EXPECT_FALSE(Win_Exists());
  EXPECT_EQ(env->cursor.threadDraws.load(), 0u);  // the cursor thread does not outlive the failure
}

TEST_F(EnvironmentTest, TogglingFullScreenTwiceLoadsThePaletteTwiceAndReturns) {
  ASSERT_EQ(Init(kEnvStartFlags), 1);
  env->palette[7] = {10, 20, 30, 0};
  // Installed after Init, so the start-up palette load is not counted in g_paletteCalls; the loads
  // baseline is taken after it for the same reason.
  Env_SetGraphicsHooks({FakeSetPalette, FakeRefill});
  uint64_t loads = Display_PaletteLoads();
  Env_ToggleFullscreen();
  EXPECT_TRUE(Display_IsFullScreen());
  EXPECT_EQ(env->stateFlags & kEnvStateFullScreen, kEnvStateFullScreen);
  Env_ToggleFullscreen();
  EXPECT_FALSE(Display_IsFullScreen());
  EXPECT_EQ(env->stateFlags & kEnvStateFullScreen, 0);
  EXPECT_EQ(Display_Width(), 640);
  EXPECT_EQ(Display_Height(), 480);
  EXPECT_EQ(g_paletteCalls, 2);
  EXPECT_EQ(Display_PaletteLoads(), loads + 2);
  // Compares addresses: the palette call must receive the environment's own array, from entry 0.
  EXPECT_EQ(g_paletteEntries, env->palette);
  EXPECT_EQ(g_paletteFirst, 0);
  EXPECT_EQ(g_paletteCount, 256);
  DisplayColour shown[256];
  Display_GetPalette(shown);
  EXPECT_EQ(shown[7].green, 20);
  EXPECT_EQ(g_refills, 0);  // no restore surface is named
}

TEST_F(EnvironmentTest, ApplyPaletteHandsTheCurrentPaletteToTheDisplayAgain) {
  // Makes sure that no display is open, whatever ran before, for the case that must give 0.
  Display_Close();
  EXPECT_EQ(Env_ApplyPalette(), 0) << "no display";
  ASSERT_EQ(Init(kEnvStartFlags), 1);
  env->palette[9] = {1, 2, 3, 0};
  const DisplayColour other{200, 200, 200, 0};
  // Changes only the display; env->palette[9] still holds 1, 2, 3, which the next call has to
  // bring back.
  Display_SetPalette(&other, 9, 1);  // the display shows something else meanwhile
  EXPECT_EQ(Env_ApplyPalette(), 1);
  DisplayColour shown[256];
  Display_GetPalette(shown);
  EXPECT_EQ(std::vector<int>({shown[9].red, shown[9].green, shown[9].blue}), std::vector<int>({1, 2, 3}));
  // The single refusal is used up by the next call, so the hook case after it can succeed.
  Display_FailNextPalettes(1);
  EXPECT_EQ(Env_ApplyPalette(), 0) << "refused by the display";
  Env_SetGraphicsHooks({FakeSetPalette, FakeRefill});  // with the graphics core it goes through its palette call
  EXPECT_EQ(Env_ApplyPalette(), 1);
  EXPECT_EQ(g_paletteCalls, 1);
  EXPECT_EQ(g_paletteEntries, env->palette);
}

// The frame-rate text: "FRATE 26" in the palette's yellow at the top-left corner of the back
// buffer, in cells of 6 x 7 pixels, on a transparent background; nothing in a window.
TEST_F(EnvironmentTest, FrameRateTextGoesToTheBackBufferInFullScreen) {
  ASSERT_EQ(Init(kEnvStartFlags & ~kEnvCursorThread), 1);  // the test's clock jumps
  ASSERT_EQ(Env_SetDisplayMode(1), 1);
  DisplayColour palette[256];
  // All entries start as pure blue, far from yellow, which leaves 77 as the clear nearest match.
  // Entry 3 is the grey used as the old picture.
  for (DisplayColour& c : palette) c = {0, 0, 255, 0};
  palette[77] = {250, 250, 10, 0};  // the nearest to yellow
  palette[3] = {40, 40, 40, 0};
  Display_SetPalette(palette, 0, 256);
  auto back = [] {
    DisplayPixels px;
    EXPECT_TRUE(Display_Lock(DISPLAY_BACK, &px));
    std::vector<uint8_t> out(px.pixels, px.pixels + size_t(px.pitch) * px.height);
    Display_Unlock(DISPLAY_BACK);
    return out;
  };
  {
    DisplayPixels px;
    ASSERT_TRUE(Display_Lock(DISPLAY_BACK, &px));
    std::fill(px.pixels, px.pixels + size_t(px.pitch) * px.height, uint8_t(3));
    Display_Unlock(DISPLAY_BACK);
  }
  Sys_SetClock(FakeClock);
  g_now = 5000;
  env->frames = {0, g_now, 0, 0};
  // Counting starts at 5000, so 25 frames of 40 ms reach 6000. The expected 26 shows that exactly
  // 1000 ms does not yet complete the second; the next frame, at 6040, does.
  for (int i = 0; i < 25; ++i) {
    g_now += 40;
    Env_CountFrame();
  }
  g_now += 40;  // the 26th frame completes the second
  EXPECT_EQ(Env_CountFrameAndShow(), 26);
  const std::vector<uint8_t> px = back();
  // The display width serves as the row length, so the copied rows must carry no padding.
  const int pitch = Display_Width();
  auto lit = [&](int x, int y) { return px[size_t(y) * pitch + x] == 77; };
  // 'F' in the first cell, 'T' in the fourth, a blank fifth column in every cell.
  const char* f[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(lit(x, y), f[y][x] == '#') << "F at " << x << "," << y;
  // T is the fourth character, so its cell starts at 3 * 6 = 18: the bar covers 18 to 22 and the
  // stem stands at 20.
  for (int x = 18; x < 23; ++x) EXPECT_TRUE(lit(x, 0)) << "T's bar";
  for (int y = 1; y < 7; ++y) EXPECT_TRUE(lit(20, y) && !lit(19, y) && !lit(21, y)) << "T's stem";
  int digits = 0;
  // Scans the whole buffer, so stray pixels anywhere fail. Eight characters of 6 pixels bound the
  // text at x 48; the space is the sixth, at 30 to 35, and the digits start at 36. Digits are only
  // required to light something, their shapes are not compared.
  for (size_t i = 0; i < px.size(); ++i) {
    const int x = int(i % pitch), y = int(i / pitch);
    ASSERT_TRUE(px[i] == 3 || px[i] == 77) << "only the text's colour on the old picture";
    if (px[i] != 77) continue;
    EXPECT_TRUE(x < 8 * 6 && y < 7) << "outside the text at " << x << "," << y;
    EXPECT_NE(x % 6, 5) << "the cells' spacing column at " << x;
    EXPECT_FALSE(x >= 30 && x < 36) << "the blank cell";
    if (x >= 36) ++digits;
  }
  EXPECT_GT(digits, 0);

  ASSERT_EQ(Env_SetDisplayMode(0), 1);
  DisplayPixels front;
  ASSERT_TRUE(Display_Lock(DISPLAY_FRONT, &front));
  std::fill(front.pixels, front.pixels + size_t(front.pitch) * front.height, uint8_t(3));
  Display_Unlock(DISPLAY_FRONT);
  // A new second has only just begun, so the last completed rate, 26, is still returned although
  // nothing is drawn.
  g_now += 40;
  EXPECT_EQ(Env_CountFrameAndShow(), 26);
  ASSERT_TRUE(Display_Lock(DISPLAY_FRONT, &front));
  const bool untouched = std::all_of(front.pixels, front.pixels + size_t(front.pitch) * front.height,
                                     [](uint8_t c) { return c == 3; });
  Display_Unlock(DISPLAY_FRONT);
  EXPECT_TRUE(untouched) << "a window shows no frame rate";
}

TEST_F(EnvironmentTest, FullScreenSetUpRefillsTheBackBufferFromTheRestoreSurface) {
  ASSERT_EQ(Init(kEnvStartFlags), 1);
  Env_SetGraphicsHooks({FakeSetPalette, FakeRefill});
  int named = 0;
  // Any non-null pointer names a surface here; FakeRefill never follows it.
  env->restoreSurface = reinterpret_cast<Surface*>(&named);
  EXPECT_EQ(Env_SetDisplayMode(1), 1);
  EXPECT_EQ(g_refills, 1);
  EXPECT_EQ(Env_SetDisplayMode(0), 1);
  // Going back to a window does not refill, so the count stays at 1.
  EXPECT_EQ(g_refills, 1);
  // The environment outlives the local variable, and TearDown still uses it, so the pointer must
  // not remain.
  env->restoreSurface = nullptr;
}

TEST_F(EnvironmentTest, FailedSwitchKeepsADisplayToDrawTo) {
  // failures is the number of opens refused in a row. Attempts run from the requested mode to the
  // previous mode, then a window at the old size, then the default window. With 2 refusals, 800
  // wide and the old full screen both fail and the 640 window opens; with 3, only the default
  // window is left.
  struct Case {
    const char* name;
    bool startFull;
    int failures;
    int askWidth;
    bool endFull;
    int endWidth;
  } cases[] = {
      {"to full screen, previous mode kept", false, 1, 640, false, 640},
      {"to a new size, previous mode kept", true, 1, 800, true, 640},
      {"previous mode fails too: a window", true, 2, 800, false, 640},
      {"every attempt at the old size fails: the default window", true, 3, 800, false, 640},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Init(kEnvStartFlags | (c.startFull ? kEnvFullScreen : 0)), 1) << c.name;
    uint64_t loads = Display_PaletteLoads();
    Display_FailNextOpens(c.failures);
    // The switch takes its size from these fields, so they are set before the call. On failure
    // they must return to the size really open, which is why the height ends at 480 and not 600.
    env->width = c.askWidth;
    env->height = 600;
    // The result is 0 even though a display is open: it reports on the requested mode, not on the
    // fallback.
    EXPECT_EQ(Env_SetDisplayMode(c.askWidth == 640 ? 1 : c.startFull), 0) << c.name;
    EXPECT_TRUE(Display_IsOpen()) << c.name;
    EXPECT_EQ(Display_IsFullScreen(), c.endFull) << c.name;
    EXPECT_EQ((env->stateFlags & kEnvStateFullScreen) != 0, c.endFull) << c.name;
    EXPECT_EQ(Display_Width(), c.endWidth) << c.name;
    EXPECT_EQ(env->width, c.endWidth) << c.name;
    EXPECT_EQ(env->height, 480) << c.name;
    // Refused attempts load no palette; only the display that finally opens gets one.
    EXPECT_EQ(Display_PaletteLoads(), loads + 1) << c.name;
    DisplayPixels front;
    ASSERT_TRUE(Display_Lock(DISPLAY_FRONT, &front)) << c.name;
    Display_Unlock(DISPLAY_FRONT);
    Env_Shutdown(env);
    Win_Destroy();
    Drain();
  }
}

TEST_F(EnvironmentTest, DisplaySizeChangesInTheCurrentMode) {
  ASSERT_EQ(Init(kEnvStartFlags), 1);
  Env_SetDisplaySize(800, 600);
  EXPECT_EQ(Display_Width(), 800);
  EXPECT_EQ(Display_Height(), 600);
  EXPECT_EQ(Env_GetScreenWidth(), 800);
  EXPECT_EQ(Env_GetScreenHeight(), 600);
  EXPECT_FALSE(Display_IsFullScreen());
}

TEST_F(EnvironmentTest, WindowProcedureTable) {
  // 3000 ms giving 90 means 30 timer ticks a second.
  g_now = 3000;  // timer time 90
  Sys_SetClock(FakeClock);
  ASSERT_EQ(Init(kEnvStartFlags & ~kEnvCursorThread), 1);
  Env_WindowProc(WIN_MSG_ACTIVATE, 0, 0);
  EXPECT_EQ(env->active, 0);
  Env_WindowProc(WIN_MSG_ACTIVATE, 1, 0);
  EXPECT_EQ(env->active, 1);

  // F1 + 8 is F9, giving 234, and A + 16 is Q, giving 113 with Alt. The character message gives
  // 97, so four messages leave three codes.
  Env_WindowProc(WIN_MSG_KEYDOWN, WIN_KEY_F1 + 8, 0);
  Env_WindowProc(WIN_MSG_SYSKEYDOWN, WIN_KEY_A + 16, kWinKeyAltHeld);
  Env_WindowProc(WIN_MSG_CHAR, 'a', 0);
  Env_WindowProc(WIN_MSG_KEYDOWN, WIN_KEY_A, 0);  // a plain letter types through its character
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{234, 113, 97}));

  // The position is packed with x in the low 16 bits and y in the high 16.
  Env_WindowProc(WIN_MSG_MOUSEMOVE, WIN_MK_LBUTTON, 100 | 200 << 16);
  MouseEvent e;
  // A move updates the current state but is not queued: the first event taken from the ring below
  // is already a button.
  Input_GetMouseState(&e);
  EXPECT_EQ(e.x, 100);
  EXPECT_EQ(e.y, 200);
  EXPECT_EQ(e.keyFlags, uint32_t(WIN_MK_LBUTTON));
  EXPECT_EQ(e.time, 90u);
  EXPECT_EQ(e.message, 512u);
  struct Button {
    uint32_t message;
    uint32_t doubleClick;
  } buttons[] = {{WIN_MSG_LBUTTONDOWN, 0}, {WIN_MSG_LBUTTONUP, 0},     {WIN_MSG_LBUTTONDBLCLK, 1},
                 {WIN_MSG_RBUTTONDOWN, 0}, {WIN_MSG_RBUTTONDBLCLK, 1}, {WIN_MSG_RBUTTONUP, 0}};
  // With all high bits set, y must come back as 65535 and not as -1. The six events fit the mouse
  // ring's 20 places.
  for (const Button& b : buttons) Env_WindowProc(b.message, WIN_MK_RBUTTON, 7 | 65535 << 16);
  for (const Button& b : buttons) {
    ASSERT_EQ(Input_GetMouseEvent(&e), 1);
    EXPECT_EQ(e.message, b.message);
    EXPECT_EQ(e.doubleClick, b.doubleClick);
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.y, 65535);
    EXPECT_EQ(e.time, 90u);
  }
  EXPECT_EQ(Input_GetMouseEvent(&e), 0);

  g_deviceMessages.clear();
  EXPECT_EQ(Env_WindowProc(WIN_MSG_DEVICECHANGE, 0, 0), 1);  // no hook yet
  Env_SetDeviceMessageHook(DeviceHook);
  EXPECT_EQ(Env_WindowProc(WIN_MSG_DEVICECHANGE, 1, 2), 1);
  EXPECT_EQ(Env_WindowProc(WIN_MSG_MCINOTIFY, 1, 2), 1);
  // The first device message came before the hook was set, so just the two later ones are
  // recorded.
  EXPECT_EQ(g_deviceMessages, (std::vector<uint32_t>{537, 953}));
}

TEST_F(EnvironmentTest, CloseRequestGoesToTheCloseHandlerOrDestroysTheWindow) {
  ASSERT_EQ(Init(kEnvStartFlags & ~kEnvCursorThread), 1);
  g_closeCalls = 0;
  Env_SetCloseHandler(OnClose, 77);
  Env_WindowProc(WIN_MSG_CLOSE, 0, 0);
  EXPECT_EQ(g_closeCalls, 1);
  EXPECT_EQ(g_closeUser, 77u);
  // With a handler set, closing is the handler's decision and the window stays.
  EXPECT_TRUE(Win_Exists());
  Env_SetCloseHandler(nullptr, 0);
  Env_WindowProc(WIN_MSG_CLOSE, 0, 0);
  EXPECT_FALSE(Win_Exists());
  EXPECT_FALSE(Drain());  // the destruction ends the loop
  EXPECT_EQ(env->quitting, 0);  // without the full shutdown
}

TEST_F(EnvironmentTest, EventsReachTheRingsAsTheGamesCodesAndEvents) {
  ASSERT_EQ(Init(kEnvStartFlags & ~kEnvCursorThread), 1);
  // Clears what Init left in the queue before the first event is fed.
  Drain();
  Feed_Key("Q", FEED_CTRL);
  Feed_Key("F9", FEED_CTRL);
  Feed_Key("Q", 0);
  Feed_Text("q");
  Feed_Key("Escape", 0);
  Feed_Key("Insert", FEED_ALT);
  ASSERT_TRUE(Drain());
  // Releases Ctrl in the window layer, so the held state cannot carry over to later key presses.
  Win_SetKeyHeld(WIN_KEY_CONTROL, false);
  // The plain Q press adds no code of its own; its letter comes from the fed text. F9 gives 214
  // with Ctrl, against 234 without.
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{186, 17, 214, 'q', 27, 238}));

  Feed_MouseButton(FEED_LEFT, true, 1, 10, 20);
  Feed_MouseButton(FEED_LEFT, false, 1, 10, 20);
  Feed_MouseButton(FEED_LEFT, true, 2, 10, 20);
  Feed_MouseButton(FEED_LEFT, false, 2, 10, 20);
  ASSERT_TRUE(Drain());
  // A press with click count 2 arrives as 515 with the double-click mark, while both releases are
  // plain 514.
  uint32_t expected[][2] = {{513, 0}, {514, 0}, {515, 1}, {514, 0}};
  for (auto& want : expected) {
    MouseEvent e;
    ASSERT_EQ(Input_GetMouseEvent(&e), 1);
    EXPECT_EQ(e.message, want[0]);
    EXPECT_EQ(e.doubleClick, want[1]);
    EXPECT_EQ(e.x, 10);
  }
  Feed_Window(FEED_FOCUS_LOST);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(env->active, 0);
}

TEST_F(EnvironmentTest, DestructionLeavesFullScreenAndPostsTheQuit) {
  ASSERT_EQ(Init(kEnvStartFlags | kEnvFullScreen), 1);
  // Calls the procedure directly, so this checks the handling of the message without destroying
  // the window first.
  Env_WindowProc(WIN_MSG_DESTROY, 0, 0);
  EXPECT_EQ(env->stateFlags & kEnvStateFullScreen, 0);
  WinMessage m;
  EXPECT_EQ(Win_GetMessage(&m), 0);
}

TEST_F(EnvironmentTest, QuitLeavesFullScreenShowsTheTextAndEndsTheLoop) {
  ASSERT_EQ(Init(kEnvStartFlags | kEnvFullScreen), 1);
  Env_Quit("Goodbye");
  EXPECT_EQ(env->quitting, 1);
  EXPECT_EQ(env->stateFlags & kEnvStateQuitting, kEnvStateQuitting);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Kelvane");
  EXPECT_EQ(g_boxes[0].text, "Goodbye");
  // Recorded as the box appeared, so full screen had been left before the text was shown.
  EXPECT_FALSE(g_boxes[0].fullScreenAtTheTime);
  EXPECT_FALSE(Drain());
}

TEST_F(EnvironmentTest, QuitWithoutTextOrWindowStillEndsTheLoop) {
  ASSERT_EQ(Init(kEnvAlphaTable), 1);
  // Without the display bit Init opens no window, so the test installs the window procedure
  // itself.
  Win_SetWindowProc(Env_WindowProc);
  Env_Quit(nullptr);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(Drain());
}

TEST_F(EnvironmentTest, ErrorBoxHasTheCaptionErrorAndGoesOn) {
  // Runs without Init: the box needs neither window nor display, and the call returns.
  EXPECT_EQ(Env_ErrorBox("Disk full"), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Error");
  EXPECT_EQ(g_boxes[0].text, "Disk full");
}

TEST_F(EnvironmentTest, FatalErrorShowsTheTextAndExitsWithOne) {
  // This style runs the test program afresh for the child process instead of continuing from a
  // fork, which matters when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fatal = [](const char* text) {
    // The exit happens in a child process, whose g_boxes the parent cannot see. The box is printed
    // to stderr instead, which is the text EXPECT_EXIT matches.
    Dialog_SetSink([](const std::string& caption, const std::string& t, DialogKind kind) {
      std::fprintf(stderr, "BOX[%s|%s|%d]", caption.c_str(), t.c_str(), int(kind));
    });
    Env_FatalError(text);
  };
  EXPECT_EXIT(fatal("gamedata\\missing.vks"), ::testing::ExitedWithCode(1),
              ::testing::HasSubstr("BOX[Kelvane|gamedata\\missing.vks|2]"));
  // A null text skips the box but still exits with 1.
  EXPECT_EXIT(fatal(nullptr), ::testing::ExitedWithCode(1), ::testing::Not(::testing::HasSubstr("BOX")));
}

TEST_F(EnvironmentTest, FatalSinkTakesTheTextInTests) {
  // The sink takes the place of the exit. Throwing leaves Env_FatalError without returning to its
  // caller, so reaching FAIL means that it came back.
  Env_SetFatalSink([](const char* text) { throw std::string(text); });
  try {
    Env_FatalError("bad block");
    FAIL() << "returned";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "bad block");
  }
  // TearDown does not reset this sink, so it is removed here; otherwise later fatal errors would
  // throw instead of exiting.
  Env_SetFatalSink(nullptr);
}

TEST_F(EnvironmentTest, DisplayModeLists) {
  ASSERT_EQ(Init(kEnvStartFlags), 1);
  EnvModeList list;
  ASSERT_EQ(Env_ListDisplayModes(&list), 1);
  ASSERT_GE(list.count, 3);
  const int fixed[][2] = {{640, 480}, {800, 600}, {1024, 768}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.modes[i].width, fixed[i][0]);
    EXPECT_EQ(list.modes[i].height, fixed[i][1]);
    EXPECT_EQ(list.modes[i].refresh, 0);
  }
  int screenW = 0, screenH = 0;
  ASSERT_TRUE(Display_DesktopSize(&screenW, &screenH));
  // Only entries after the three fixed ones have to fit the desktop; the fixed ones are listed
  // regardless of its size.
  for (int i = 3; i < list.count; ++i) {
    EXPECT_LE(list.modes[i].width, screenW);
    EXPECT_LE(list.modes[i].height, screenH);
  }
  // In full screen the fixed opening entries are not required, only a minimum of 640 by 480 for
  // each mode.
  Env_SetDisplayMode(1);
  ASSERT_EQ(Env_ListDisplayModes(&list), 1);
  ASSERT_GE(list.count, 1);
  for (int i = 0; i < list.count; ++i) {
    EXPECT_GE(list.modes[i].width, 640);
    EXPECT_GE(list.modes[i].height, 480);
  }
}

TEST_F(EnvironmentTest, DisplayLibraryVersionTestPasses) {
  // Any non-zero result counts as a pass; the exact value is left open.
  EXPECT_NE(Env_CheckDirectXVersion(4, 5, 0, 155, 3), 0);
  EXPECT_NE(Env_CheckDirectXVersion(9, 0, 0, 0, 9), 0);
}
