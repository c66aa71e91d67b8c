/*
 * Tests the game's per-frame step, Game_IdleFrame, and the start-up and shutdown around it,
 * Game_Init and Game_Shutdown. The IdleFrame fixture swaps the calls a frame makes for stubs that
 * append to g_log, so a test queues keys or mouse events, runs a frame and compares the log with
 * what is left in the queues. Derived fixtures add a demo data folder and an in-memory registry,
 * which have to be in place before Game_Init runs. The CloseMenus tests do without the fixture and
 * open real panels from layouts they write. The game state, the call tables, the fake clock and
 * the registry backend are process-wide, so whatever a test replaces must be put back before the
 * next one.
 */
#include "session/game.h"
#include "session/gamestart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "platform/files.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "orders/missiontypes.h"
#include "foundation/timers.h"
#include "session/campaign.h"
#include "platform/registry.h"
#include "tests/support/gui_fixture.h"
#include "ui/gui/manager.h"
#include "session/modes.h"
#include "session/tick.h"
#include "graphics/anm.h"
#include "tests/support/data_folder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/session_fixture.h"
#include "world/gamedata.h"
#include "world/messagelog.h"
#include "world/sides.h"
#include "world/unittypes.h"

namespace {

// The stubs' entries in call order; comparing the whole vector checks the order and the absence of
// extra calls at once.
std::vector<std::string> g_log;
// What the developerAccess stub answers. It lives at file scope, like the other stub state here,
// because the stub lambdas capture nothing.
int g_developer = 0;
int g_guiTakes = 0;  // mouse events the GUI frame removes from the queue
MouseEvent g_guiSaw;

void Log(const std::string& s) { g_log.push_back(s); }

// Gives each test a fresh game state, a clock that moves only when told to, empty input queues and
// a frame whose outside calls are logged instead of made.
class IdleFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    Input_InitKeys(kKeyRingSlots);
    Input_InitMouse(32, 0);
    // The copy has to be taken before the first stub is installed, since TearDown puts back
    // exactly what was saved here.
    saved_ = Game_FrameCalls();
    // A reference into the live table, so each assignment below takes effect at once.
    FrameCalls& c = Game_FrameCalls();
    c.developerAccess = [] { return g_developer; };
    c.toggleFullscreen = [] { Log("fullscreen"); };
    // Only logs, and leaves the menu flag and the panels alone; whatever else changes after the
    // close key was done by the frame itself.
    c.closeMenus = [](int force) {
      Log("close menus " + std::to_string(force));
      return 0;
    };
    // The folder and picture stubs touch no disk; the logged arguments are what the screenshot
    // tests compare.
    c.createPath = [](const char* path) {
      Log(std::string("mkdir ") + path);
      return 1;
    };
    c.saveScreenshot = [](const char* folder, const char* prefix) {
      Log(std::string("shot ") + folder + " " + prefix);
      return 1;
    };
    // Stands for a GUI that uses up mouse events: it takes g_guiTakes of them off the front of the
    // queue, which lets a test choose what the frame finds there afterwards.
    c.guiFrame = [] {
      Log("gui");
      Input_PeekMouseEvent(&g_guiSaw);
      for (int i = 0; i < g_guiTakes; ++i) {
        MouseEvent taken;
        Input_GetMouseEvent(&taken);
      }
      return 1;
    };
    c.updateMusicMood = [] { Log("music"); };
    c.updateSpeech = [] { Log("speech"); };
    c.runTimers = [] { Log("timers"); };
    g_log.clear();
    g_developer = 0;
    g_guiTakes = 0;
    Env_Get()->quitting = 0;
    // With no mode callback a frame logs just the shared steps; a test that wants one sets it
    // itself.
    g_gameState->modeCallback = nullptr;
  }
  // Undoes SetUp. The call table outlives the fixture, so without the restore later tests would
  // run against these stubs.
  void TearDown() override {
    Game_FrameCalls() = saved_;
    Input_ClearKeys();
    Input_ShutdownMouse();
    Env_Get()->quitting = 0;
    FakeClock_Remove();
  }
  GameState& gs() { return *g_gameState; }
  FrameCalls saved_;
};

using Log_ = std::vector<std::string>;
// The steps a frame runs whatever the input, in their required order; what a key causes is
// expected before them and the mode callback after them.
const Log_ kFrameSteps = {"gui", "music", "speech", "timers"};

// Joins two expected logs. The first is taken by value, so passing kFrameSteps as the first part
// leaves the constant unchanged.
Log_ Then(Log_ first, const Log_& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST_F(IdleFrame, RunsTheSharedStepsThenTheModeCallback) {
  gs().modeCallback = [] { Log("mode"); };
  Game_IdleFrame();
  EXPECT_EQ(g_log, Then(kFrameSteps, {"mode"}));
}

// Two ways to get a frame without the callback: the quitting flag suppresses one that is set, and
// switching to mode 8 removes it altogether.
TEST_F(IdleFrame, NoCallbackOnceQuittingOrOutsideTheModes) {
  gs().modeCallback = [] { Log("mode"); };
  Env_Get()->quitting = 1;
  Game_IdleFrame();
  EXPECT_EQ(g_log, kFrameSteps);
  Env_Get()->quitting = 0;
  g_log.clear();
  // The mode switch would install a close handler through this table, so that call is replaced by
  // an empty one and the table restored right after the switch.
  ModeCalls savedModes = Game_ModeCalls();
  Game_ModeCalls().setCloseHandler = [](void (*)()) {};
  Game_SetMode(8);
  Game_ModeCalls() = savedModes;
  EXPECT_EQ(gs().modeCallback, nullptr);
  Game_IdleFrame();
  EXPECT_EQ(g_log, kFrameSteps);
}

// One row of the key table: the key and the state it arrives in, then whether the frame takes it
// off the queue, what it calls and whether the game is still paused.
struct KeyCase {
  const char* name;
  uint32_t key;
  int developer;
  bool menuHolds;
  int gameType;
  bool consumed;
  Log_ calls;
  bool pausedAfter;  // the game starts paused
};

class IdleFrameKeys : public IdleFrame, public ::testing::WithParamInterface<KeyCase> {};

// Runs one frame for each row with the key under test at the front of the queue and the game
// paused.
TEST_P(IdleFrameKeys, GlobalKeyTable) {
  const KeyCase& c = GetParam();
  g_developer = c.developer;
  if (c.menuHolds) gs().inGameFlags |= kInGameMenuHolds;
  Campaign_Create(c.gameType);
  gs().clock.clockFlags |= kClockPaused;
  Input_PushKey(c.key);
  // A marker behind the tested key. If the frame consumed the key, the next read gives 'z'; if
  // not, it gives the key itself.
  Input_PushKey('z');
  Game_IdleFrame();
  EXPECT_EQ(g_log, Then(c.calls, kFrameSteps)) << c.name;
  EXPECT_EQ(Input_GetKey(), c.consumed ? uint32_t('z') : c.key) << c.name;
  EXPECT_EQ((gs().clock.clockFlags & kClockPaused) != 0, c.pausedAfter) << c.name;
  // The stubbed closeMenus does not touch the flag, so finding it cleared shows that the frame
  // releases the menu hold itself.
  if (c.key == kKeyCloseMenu && c.consumed) {
    EXPECT_EQ(gs().inGameFlags & kInGameMenuHolds, 0) << c.name;
  }
}

// Closing a menu with F2 ends the pause in skirmish (2) and campaign (1) but leaves it in
// multiplayer (3). A key the frame does not handle stays queued for others, even while a menu
// holds the game.
INSTANTIATE_TEST_SUITE_P(
    Table, IdleFrameKeys,
    ::testing::Values(
        KeyCase{"tilde with developer access", 126, 1, false, 2, true, {"fullscreen"}, true},
        KeyCase{"tilde without developer access", 126, 0, false, 2, false, {}, true},
        KeyCase{"F2 with a menu, skirmish", 227, 0, true, 2, true, {"close menus 0"}, false},
        KeyCase{"F2 with a menu, campaign", 227, 0, true, 1, true, {"close menus 0"}, false},
        KeyCase{"F2 with a menu, multiplayer", 227, 0, true, 3, true, {"close menus 0"}, true},
        KeyCase{"F2 without a menu", 227, 1, false, 2, false, {}, true},
        KeyCase{"a letter", 'a', 1, true, 2, false, {}, true},
        KeyCase{"F9 without Ctrl", 234, 1, true, 2, false, {}, true}));

TEST_F(IdleFrame, F2ClosesTheMenusWhileTheMenuStillHoldsTheGameSoOnlyARefreshIsAsked) {
  // Puts the real function back in place of the stub, because this test is about what it sees in
  // the flags at the moment it is called.
  Game_FrameCalls().closeMenus = saved_.closeMenus;
  // A plain assignment, so that the exact value compared after the frame contains no other bits.
  gs().inGameFlags = kInGameMenuHolds;
  gs().shownUnit = 12;
  Input_PushKey(kKeyCloseMenu);
  Game_IdleFrame();
  EXPECT_EQ(gs().inGameFlags, 0x0010) << "menu released, orders panel refresh requested";
  EXPECT_EQ(gs().shownUnit, 12);
  // A return of 0 does not mean that nothing was done: the refused close during the frame kept
  // shownUnit at 12, while this one resets it to 0 although there is no panel to close.
  EXPECT_EQ(Game_CloseMenus(0), 0) << "with nothing busy the next close goes through, to an empty stack";
  EXPECT_EQ(gs().shownUnit, 0);
}

// The side's in-game main panel open and the given panels over it, each a layout of one button.
void OpenOverTheMainPanel(GuiLayoutFolder& guis, std::initializer_list<const char*> above) {
  // The assertions below only return from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The panel name goes into the loading state first and
  // the same name is then opened, which makes that panel the side's main one.
  FixtureLayout layout;
  layout.gadgets = {GuiFixture_Button("OK", 10, 10, 40, 20)};
  std::strcpy(g_gameState->loading.mainPanelName, "DEMOMAIN2.GUI");
  ASSERT_TRUE(guis.Write("DEMOMAIN2.GUI", layout));
  ASSERT_NE(Gui_OpenPanel(&g_gameState->gui, "DEMOMAIN2.GUI", 0), nullptr);
  for (const char* name : above) {
    ASSERT_TRUE(guis.Write(name, layout));
    ASSERT_NE(Gui_OpenPanel(&g_gameState->gui, name, 0), nullptr);
  }
}

// The menus above the side's in-game main panel close; the main panel stays, and with only it
// open nothing closes.
TEST(CloseMenus, TheMenusAboveTheInGameMainPanelCloseAndItStays) {
  Fixture_FreshGameState();
  GuiLayoutFolder guis;
  ASSERT_NO_FATAL_FAILURE(OpenOverTheMainPanel(guis, {"ARMOPT.GUI", "HELP.GUI"}));
  GuiManager* gui = &g_gameState->gui;
  EXPECT_EQ(Game_CloseMenus(1), 1);
  EXPECT_TRUE(Gui_IsTopPanel(gui, "DEMOMAIN2.GUI"));
  // The result is 1 again although only the main panel is open and it stays, so 1 is no proof that
  // a panel was closed. Once the main panel is gone too, the result is 0.
  EXPECT_EQ(Game_CloseMenus(1), 1);
  EXPECT_TRUE(Gui_IsTopPanel(gui, "DEMOMAIN2.GUI"));
  Gui_ClosePanel(gui);
  EXPECT_EQ(Game_CloseMenus(1), 0);
}

// While the multiplayer tab menu is open only a force closes it; without, a refresh is asked.
TEST(CloseMenus, TheOpenTabMenuIsABusyMenu) {
  Fixture_FreshGameState();
  GuiLayoutFolder guis;
  ASSERT_NO_FATAL_FAILURE(OpenOverTheMainPanel(guis, {"TABMENU.GUI"}));
  GuiManager* gui = &g_gameState->gui;
  // Bit 0x20 marks the tab menu as open, which makes an unforced close back off.
  g_gameState->multiSetupFlags = 0x20;
  g_gameState->shownUnit = 4;
  // The refused close returns 0 and leaves the panel and shownUnit as they were; its one effect is
  // the refresh request. The forced close then removes the panel and clears shownUnit.
  EXPECT_EQ(Game_CloseMenus(0), 0);
  EXPECT_TRUE(Gui_IsTopPanel(gui, "TABMENU.GUI"));
  EXPECT_EQ(g_gameState->inGameFlags, kInGameRefreshOrders);
  EXPECT_EQ(g_gameState->shownUnit, 4);
  EXPECT_EQ(Game_CloseMenus(1), 1);
  EXPECT_TRUE(Gui_IsTopPanel(gui, "DEMOMAIN2.GUI"));
  EXPECT_EQ(g_gameState->shownUnit, 0);
  Gui_ClosePanel(gui);
}

// The parent folder is created before its subfolder, and both before the picture is taken.
TEST_F(IdleFrame, ScreenshotKeyWritesIntoTheScreenshotFolderAndCostsNoGameTime) {
  std::strcpy(gs().imageOutputDir, "pics");
  // Starts the timer at the current time, so the 90 units added next are exactly what would count
  // as elapsed if the frame did not move lastTimerTime up.
  gs().clock.lastTimerTime = int32_t(Env_GetTicks());
  FakeClock_AdvanceUnits(90);  // the time the picture took
  Input_PushKey(kKeyScreenshot);
  Game_IdleFrame();
  EXPECT_EQ(g_log, Then({"mkdir pics", "mkdir pics\\screenshots", "shot pics\\screenshots SHOT"}, kFrameSteps));
  EXPECT_EQ(Input_PeekKey(), 0u);
  EXPECT_EQ(gs().clock.lastTimerTime, int32_t(Env_GetTicks()));
  // Counts from lastTimerTime, which now equals the clock, so neither timer units nor ticks are
  // due after the picture.
  Game_CountDueTicks();
  EXPECT_EQ(gs().clock.elapsedTimerUnits, 0);
  EXPECT_EQ(gs().clock.ticksDue, 0);
}

// The folder name fills its buffer up to the terminator, leaving no room to append the subfolder.
// No folder is made and no picture taken, yet the key is still consumed, so it cannot come round
// again in the next frame.
TEST_F(IdleFrame, ScreenshotFolderThatDoesNotFitIsRefused) {
  std::memset(gs().imageOutputDir, 'd', sizeof gs().imageOutputDir - 1);
  gs().imageOutputDir[sizeof gs().imageOutputDir - 1] = '\0';
  Input_PushKey(kKeyScreenshot);
  Game_IdleFrame();
  EXPECT_EQ(g_log, kFrameSteps);
  EXPECT_EQ(Input_PeekKey(), 0u);
}

// Builds an event whose x serves as its identity, so that two events with the same message can be
// told apart; the other fields are fixed filler.
MouseEvent Event(uint32_t message, int32_t x) { return MouseEvent{x, 20, 0, 5, message, 0}; }

// One row of the mouse table: the queue, how many events the GUI takes from it, the event the game
// should get and how many remain queued.
struct MouseCase {
  const char* name;
  std::vector<uint32_t> queued;  // messages, x = index + 1
  int guiTakes;
  uint32_t expectedMessage;
  int32_t expectedX;
  int leftInQueue;
};

class IdleFrameMouse : public IdleFrame, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(IdleFrameMouse, HandOverTable) {
  const MouseCase& c = GetParam();
  // The fallback event has x = 99, a value no queued event uses, so a hand-over from the mouse
  // state is unmistakable.
  Input_SetMouseState(Event(MOUSE_MOVE, 99));
  for (size_t i = 0; i < c.queued.size(); ++i) Input_PushMouseEvent(Event(c.queued[i], int32_t(i + 1)));
  g_guiTakes = c.guiTakes;
  Game_IdleFrame();
  EXPECT_EQ(gs().frameMouseEvent.message, c.expectedMessage) << c.name;
  EXPECT_EQ(gs().frameMouseEvent.x, c.expectedX) << c.name;
  // Draining the queue after the frame tells an event that was removed from one that was only
  // copied.
  int left = 0;
  MouseEvent e;
  while (Input_GetMouseEvent(&e)) ++left;
  EXPECT_EQ(left, c.leftInQueue) << c.name;
}

// The numbers are the Windows messages for left press (513) and release (514) and right press
// (516) and release (517). With {513, 516} and one event taken, the game gets 516 at x = 2 and it
// stays queued. With {513, 513} the second press also arrives at x = 2 but is removed, leaving
// none.
INSTANTIATE_TEST_SUITE_P(
    Table, IdleFrameMouse,
    ::testing::Values(
        MouseCase{"left alone: removed into the frame", {513, 516}, 0, 513, 1, 1},
        MouseCase{"consumed left release still reaches the game", {514, 516}, 1, 514, 1, 1},
        MouseCase{"consumed right release still reaches the game", {517}, 1, 517, 1, 0},
        MouseCase{"consumed press: the next event is copied, not removed", {513, 516}, 1, 516, 2, 1},
        MouseCase{"consumed press, nothing behind it: the mouse state", {513}, 1, MOUSE_MOVE, 99, 0},
        MouseCase{"empty queue: the mouse state", {}, 0, MOUSE_MOVE, 99, 0},
        MouseCase{"consumed press with the same message behind it: that one is removed", {513, 513}, 1, 513, 2,
                  0}));

// ---- the program's frames ----

int g_frontEndFrames = 0;

// Game_Init only selects the reset mode. The first frame runs that mode and switches to the front
// end without updating it, so the counter is still 0; the three frames after it bring it to 3.
TEST_F(IdleFrame, ProgramStartsInModeZeroAndThenRunsTheFrontEndEveryFrame) {
  DemoDataFolder data;
  MemoryRegistry store;
  RegStore_SetBackend(&store);
  ModeCalls savedModes = Game_ModeCalls();
  Game_ModeCalls().frontEndUpdate = [] { ++g_frontEndFrames; };
  g_frontEndFrames = 0;
  Game_Init();
  EXPECT_EQ(gs().gameMode, kModeReset);
  EXPECT_EQ(gs().modeCallback, Game_ModeReset);
  // The GUI's two glyph fonts, the first current: their 'I' stands on the text's top line.
  ASSERT_NE(gs().gui.fonts[0], nullptr);
  ASSERT_NE(gs().gui.fonts[1], nullptr);
  EXPECT_EQ(gs().gui.currentFont, gs().gui.fonts[0]);
  EXPECT_EQ(Anm_SequenceFrame(&gs().gui.fonts[0]->sequences[0], 'I')->originY, 0);
  Game_IdleFrame();
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
  EXPECT_EQ(g_frontEndFrames, 0);
  for (int i = 0; i < 3; ++i) Game_IdleFrame();
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
  EXPECT_EQ(g_frontEndFrames, 3);
  Game_ModeCalls() = savedModes;
  Game_Shutdown();
  // The store is a local of this test, so the backend must let go of it before it is destroyed.
  RegStore_SetBackend(nullptr);
}

// Adds what a full Game_Init reads: the demo data and a registry in memory. Both are members, so
// they exist before SetUp and outlive TearDown.
class GameData_ : public IdleFrame {
 protected:
  void SetUp() override {
    // The base goes first because it creates the fresh game state; TearDown undoes the steps in
    // the opposite order.
    IdleFrame::SetUp();
    RegStore_SetBackend(&store_);
    InstallArithmeticTables();
  }
  void TearDown() override {
    RemoveColourTables();
    RegStore_SetBackend(nullptr);
    IdleFrame::TearDown();
  }
  MemoryRegistry store_;
  DemoDataFolder data_;
};

TEST_F(GameData_, InitLoadsTheGameDataAndShutdownFreesIt) {
  Game_Init();
  UnitType_EnsureLoaded();  // as the front end's first frame does
  ASSERT_NE(gs().unitTypes.types, nullptr);
  ASSERT_NE(gs().skirmishInfo, nullptr);
  // A reference into the game state, not a copy, so the checks after Game_Shutdown see what the
  // shutdown left there.
  const GameData& d = gs().gameData;
  // the demo palette's second ramp ends at (255, 48, 32): entry 63
  EXPECT_EQ(d.palette[63].red, 255);
  EXPECT_EQ(d.palette[63].green, 48);
  EXPECT_EQ(d.palette[63].blue, 32);
  EXPECT_NE(d.largeFont, nullptr);
  EXPECT_NE(d.smallFont, nullptr);
  ASSERT_NE(d.sequences.cursors[19], nullptr);
  EXPECT_STREQ(d.sequences.cursors[19]->name, "cursornormal");
  EXPECT_EQ(d.sides.count, 1);
  EXPECT_STREQ(d.sides.records[0].commander, "DEMOBUILDER");
  EXPECT_NE(d.sides.records[0].font, nullptr);
  EXPECT_NE(d.sidePanels[0].top, nullptr);
  EXPECT_NE(d.sides.logoSequence, nullptr);
  EXPECT_EQ(d.soundCategories.count, 1);
  // entry 63 averages to grey 111 = 255 x 14 / 32, the white ramp's entry 13
  EXPECT_EQ(Gfx_GetColourTable(kGrayTable)[63], 13);
  EXPECT_EQ(Mission_TypeCount(), kMissionTypeCount);
  EXPECT_NE(Mission_FindType("STOP"), 0);
  Game_Shutdown();
  EXPECT_EQ(d.largeFont, nullptr);
  EXPECT_EQ(Mission_TypeCount(), 0);
  EXPECT_EQ(d.animCount, 0);
  EXPECT_EQ(d.sides.records[0].font, nullptr);
  EXPECT_EQ(d.sides.logos, nullptr);
  EXPECT_EQ(d.soundCategories.count, 0);
  EXPECT_EQ(gs().gui.fonts[0], nullptr);
  EXPECT_EQ(gs().gui.fonts[1], nullptr);
  EXPECT_EQ(gs().gui.commonArt, nullptr);
  EXPECT_EQ(gs().skirmishInfo, nullptr);
  EXPECT_EQ(gs().unitTypes.types, nullptr);
}

// Each switch starts out set and the filter starts at 0, so the values checked afterwards can only
// come from Game_Init. The mask 0x0003 covers the two debug bits; the won bit 0x0010 is not
// checked.
TEST_F(GameData_, InitClearsTheDebugAndCheatSwitchesAndSetsTheMessageFilter) {
  gs().gameFlags = 0x0013;  // debug toggle, debug keys and won
  gs().restartFlag = 1;
  gs().settings.flags = uint16_t(kSettingsDoubleShot | kSettingsHalfShot | kSettingsRadar | kSettingsShootAll);
  gs().settings.messageFilter = 0;
  Game_Init();
  EXPECT_EQ(gs().gameFlags & 0x0003, 0);
  EXPECT_EQ(gs().restartFlag, 0);
  EXPECT_EQ(gs().settings.flags & (kSettingsDoubleShot | kSettingsHalfShot | kSettingsRadar), 0);
  EXPECT_NE(gs().settings.flags & kSettingsShootAll, 0);  // not one of the three
  EXPECT_EQ(gs().settings.messageFilter, 3);
  // With that filter an announcement reaches the screen.
  EXPECT_TRUE(Player_MessageKindShown(1));
  Game_Shutdown();
}

TEST_F(GameData_, TheGameViewCursorTakesTheChosenPictureOnlyWhenItChanges) {
  Game_Init();
  AnmSequence* const* cursors = gs().gameData.sequences.cursors;
  ASSERT_NE(cursors[kCursorArrow], nullptr);
  ASSERT_NE(cursors[kCursorWait], nullptr);
  Game_SetCursor(kCursorArrow);
  EXPECT_EQ(gs().gui.outsideAnimCursor, cursors[kCursorArrow]);
  Game_SetCursor(kCursorWait);
  EXPECT_EQ(gs().cursorIndex, kCursorWait);
  EXPECT_EQ(gs().gui.outsideAnimCursor, cursors[kCursorWait]);
  // Cleared by hand as a probe: if Game_SetCursor told the GUI again, the pointer would be
  // non-null afterwards.
  gs().gui.outsideAnimCursor = nullptr;
  Game_SetCursor(kCursorWait);  // already the wait cursor: the GUI is not told again
  EXPECT_EQ(gs().gui.outsideAnimCursor, nullptr);
  Game_SetCursor(kCursorCount + 1);  // no such picture: only the choice is kept
  EXPECT_EQ(gs().cursorIndex, kCursorCount + 1);
  EXPECT_EQ(gs().gui.outsideAnimCursor, nullptr);
  Game_Shutdown();
}

// The first start fills the empty user folder with the caches and the second has to read them
// back. Marker bytes show which happened, since a table built from the palette would not hold
// them.
TEST_F(GameData_, SecondStartWithEveryCachePresentBuildsNoTable) {
  Game_Init();
  Game_Shutdown();
  // The first start wrote the three caches; replace them with bytes no palette gives.
  const char* names[3] = {"palettes/PALETTE.ALP", "palettes/PALETTE.SHD", "palettes/PALETTE.LHT"};
  const ColourTable tables[3] = {kAlphaTable, kShadeTable, kLightTable};
  const size_t sizes[3] = {65536, 8192, 8192};
  for (int i = 0; i < 3; ++i) {
    // The replacement must have the size that the game itself wrote, so this is checked before the
    // file is overwritten.
    ASSERT_EQ(Fixture_ReadHostFile(data_.User(names[i])).size(), sizes[i]);
    // The fill differs for each table (0xA0, 0xA1, 0xA2), so a cache loaded into the wrong table
    // fails too.
    FixtureBytes marked(sizes[i], uint8_t(0xA0 + i));
    ASSERT_TRUE(Fixture_WriteHostFile(data_.User(names[i]), marked));
  }
  Game_Init();
  for (int i = 0; i < 3; ++i) {
    const uint8_t* t = Gfx_GetColourTable(tables[i]);
    EXPECT_EQ(FixtureBytes(t, t + sizes[i]), FixtureBytes(sizes[i], uint8_t(0xA0 + i))) << names[i];
  }
  Game_Shutdown();
}

// ---- the preferences file ----

class GameInitPreferences : public IdleFrame {
 protected:
  // The sound back-end choice is reset by hand here and in TearDown, so that a preference read in
  // one test does not reach the next.
  void SetUp() override {
    IdleFrame::SetUp();
    RegStore_SetBackend(&store_);
    Sound_GetBackEndChoice() = {};
  }
  void TearDown() override {
    Sound_GetBackEndChoice() = {};
    RegStore_SetBackend(nullptr);
    IdleFrame::TearDown();
  }
  // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before Game_Init reads it.
  void WritePreferences(const std::string& text) { std::ofstream(data_.Content("kelvan.ini"), std::ios::binary) << text; }
  // The three limits that one preference has to set alike, in a form that a single comparison can
  // check.
  std::vector<int> Limits() {
    const GameSettings& s = gs().settings;
    return {s.configuredUnitLimit, s.gameUnitLimit, s.battleRoomUnitLimit};
  }
  DemoDataFolder data_;  // the game initialisation reads its data; kelvan.ini lies beside it
  MemoryRegistry store_;
};

// The limit is held between 20 and 500: 600 becomes 500, 5 becomes 20 and 321 stays. Without the
// entry, or without the file, it is 250.
TEST_F(GameInitPreferences, UnitLimitIsClampedIntoAllThreeLimits) {
  const struct {
    const char* file;  // null: no preferences file
    int limit;
  } cases[] = {
      {"[Preferences]\r\nUnitLimit=600\r\n", 500},
      {"[Preferences]\r\nUnitLimit=5\r\n", 20},
      {"[Preferences]\r\nUnitLimit=321\r\n", 321},
      {"[Preferences]\r\nNoDirectSound=1\r\n", 250},
      {nullptr, 250},
  };
  for (const auto& k : cases) {
    // Removes the previous case's file; otherwise the case without a file would still read it. On
    // the first pass there is nothing to remove, which does no harm.
    std::remove(data_.Content("kelvan.ini").c_str());
    if (k.file) WritePreferences(k.file);
    Fixture_FreshGameState();
    Game_Init();
    EXPECT_EQ(Limits(), std::vector<int>({k.limit, k.limit, k.limit})) << (k.file ? k.file : "no file");
    Game_Shutdown();
  }
}

// Any non-zero value switches a preference on, as the 2 shows, and the same key under another
// section is ignored.
TEST_F(GameInitPreferences, SoundPreferencesChooseTheBackEndAtStartUp) {
  const struct {
    const char* file;
    bool noDirectSound, windowsSound;
  } cases[] = {
      {"[Preferences]\nNoDirectSound=1\n", true, false},
      {"[Preferences]\nUseWindowsSound=2\n", false, true},
      {"[Preferences]\nNoDirectSound=0\nUseWindowsSound=0\n", false, false},
      {"[Other]\nNoDirectSound=1\n", false, false},
  };
  for (const auto& k : cases) {
    WritePreferences(k.file);
    // Without this reset a choice made by an earlier case could pass for the result of this one.
    Sound_GetBackEndChoice() = {};
    Game_Init();
    EXPECT_EQ(Sound_GetBackEndChoice().noDirectSound, k.noDirectSound) << k.file;
    EXPECT_EQ(Sound_GetBackEndChoice().useWindowsSound, k.windowsSound) << k.file;
    Game_Shutdown();
  }
}

// Counts the unit passes; it should advance by one for each game tick.
int g_unitPasses = 0;

TEST_F(IdleFrame, GameRunsItsTicksAtTheChosenSpeed) {
  TickPasses savedPasses = Game_TickPasses();
  Game_TickPasses().updateUnits = [] { ++g_unitPasses; };
  // The ticks need no world: the load thread only reports that it is done.
  InlineLoading loading([] { Game_LoadFlags().fetch_or(kLoadThreadDone); });
  // Supplies the picture for the loading mode, which the two frames below go through before the
  // game begins.
  LoadingPictureFolder picture;
  g_unitPasses = 0;
  Campaign_Create(kGameTypeSkirmish);
  Game_SetSpeed(15, 0);
  Game_SetMode(kModeLoading);
  Game_IdleFrame();  // starts the load thread
  Game_IdleFrame();  // sees it done and enters the game
  ASSERT_EQ(gs().gameMode, kModeInGame);
  for (int i = 0; i < 10; ++i) {
    FakeClock_AdvanceUnits(2);
    Game_IdleFrame();
  }
  // At speed 15 a timer unit is worth one and a half ticks: ten frames of 2 units are 20 units, so
  // 30 ticks, three in each frame.
  EXPECT_EQ(gs().clock.gameTime, 30);
  EXPECT_EQ(g_unitPasses, 30);
  gs().clock.clockFlags |= kClockPaused;
  // These 2 units would bring three more ticks, but while the game is paused its time stays at 30.
  FakeClock_AdvanceUnits(2);
  Game_IdleFrame();
  EXPECT_EQ(gs().clock.gameTime, 30);
  Game_TickPasses() = savedPasses;
}

}  // namespace
