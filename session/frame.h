// The in-game frame: the network and the ticks, the keys of the game, the units in view, the
// orders and build menu, the picture and a captured movie frame; its time profile; the debug
// keys and the resetting of the order buttons.
#pragma once
#include <cstdint>

enum ProfileSection {
  kProfileNetwork,
  kProfileUnits,
  kProfileLogic,
  kProfileRenderStatic,
  kProfileRenderStuff,
  kProfileRenderFog,
  kProfileSfx,
  kProfileWeapon,
  kProfileMisc,
  kProfileSections
};

// The labels the frame render draws for the sections, by index.
extern const char* const kProfileSectionNames[kProfileSections];

// Milliseconds per section of the last frame (shown) and of the current one (accumulators).
struct FrameProfiler {
  uint32_t timeStamp;
  int32_t frameSum;  // at least 1, so that percentages can be drawn
  int32_t shown[kProfileSections];
  int32_t accumulators[kProfileSections];
  int32_t showFlag;
};

// A probe selection of the Shift+F1 and Shift+F2 keys.
struct UnitProbe {
  int32_t on;
  uint16_t unitNumber;
};

// Movie capture, the probes and the debug display of the in-game frame.
struct InGameFrameState {
  char movieDir[256];          // folder of the current capture, "<images>\MOVIE###"
  int32_t movieCaptureNumber;  // 0 capture off, else the number of the capture folder
  uint32_t nextCaptureTick;    // game time of the next captured frame
  UnitProbe unitStateProbe;
  UnitProbe unitBuilderProbe;
  uint8_t debugDisplay;        // 0..4, stepped by the debug key 'm'
  int32_t lastAreYouThere;     // timer time of the last are-you-there of a paused network game
};

constexpr uint16_t kGameFlagDebug = 0x0001;
constexpr uint16_t kGameFlagDebugKeys = 0x0002;
constexpr uint16_t kInGameChatOpen = 0x0004;
constexpr uint8_t kNoArmedAction = 1;

// The services the frame and its keys call: fixed call points that tests may replace with
// recording ones.
struct InGameCalls {
  void (*countDueTicks)();
  void (*runTick)(int network);
  void (*runAfterTicks)();
  int (*syncGameStart)();
  int (*pumpQueues)(int force);
  int (*processMessages)();
  void (*sendAreYouThere)(int32_t fromDpid);
  void (*handleKeys)();
  void (*edgeScroll)();
  void (*buildHotUnits)();
  void (*updateBuildMenu)();
  void (*drawFrame)(int drawWorld, int present);
  int (*saveScreenshot)(const char* folder, const char* prefix);
  int (*createPath)(const char* path);
  void (*openTabMenu)();
  void (*openChat)();
  void (*openShareMenu)();
  void (*openUnitInfo)();
  void (*openGameMenu)();
  uint32_t (*runConsoleLine)(const char* line, int commandClasses);
  void (*prevBuildPage)(int redraw);
  void (*nextBuildPage)(int redraw);
  void (*setBuildPage)(int page);
  void (*setQuickKeys)(int enabled);
  int (*setPageFlipping)(int on);
  int (*saveSettings)();
};
InGameCalls& Game_InGameCalls();

// One in-game frame; called every idle frame while a game runs.
void Game_RunFrame();
// Takes one key from the keyboard ring and acts on it; then, in debug-key mode, the debug keys.
void Game_HandleKeys();
// The extra keys of the debug-key mode.
void Game_HandleDebugKeys(uint32_t key);
// No order armed, none sticky, and the pressed buttons of the top panel's order group released.
void Game_ResetOrderButtons();
// Non-zero: the armed order stays while Shift is held; 0: as Game_ResetOrderButtons.
void Game_SetOrderSticky(int sticky);
// Ctrl+F10: switches movie capture off, or on into a new numbered folder.
void Game_ToggleMovieCapture();
