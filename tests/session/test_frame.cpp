/*
 * Runs the in-game frame and the key handler against real game state, while the services they call
 * are replaced by recorders that append a line of text to one shared log. A test sets flags, due
 * ticks or held keys, runs a frame or presses a key, and then compares the log and the changed
 * state with what it expects. The fixtures install the recorder table and put the old one back, so
 * tests do not see each other's calls. Key tests build a small world of units first, because the
 * frame's settings must be written into that world's game state. The movie folder tests use a data
 * folder on disk instead of the frame fixture.
 */
#include "session/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "net/messages.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/squads.h"
#include "net/pacing.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/gamestart.h"
#include "session/viewmouse.h"
#include "ui/gui/manager.h"
#include "tests/support/ascii_map.h"
#include "tests/support/data_folder.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/session_fixture.h"
#include "world/messagelog.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {

// Filled by the recorders in call order, so one comparison checks which services ran, their order
// and their arguments. The fixtures clear it before a test starts.
std::vector<std::string> g_log;
int32_t g_dueTicks = 0;   // what the count of due ticks finds
int g_syncResult = 0;     // what the start synchronisation reports
uint32_t g_tickCostMs = 0;  // milliseconds a tick run takes on the fake clock

void Log(std::string s) { g_log.push_back(std::move(s)); }
std::string N(const char* what, int n) { return std::string(what) + " " + std::to_string(n); }

// Besides logging, it writes the number of due ticks into the clock, which is how a test steers
// the frame: 0 leads to "after ticks", a positive number to a tick run.
void RecCount() {
  Log("count");
  g_gameState->clock.ticksDue = g_dueTicks;
}
// The logged argument is 0 in single player and 1 in a network game. A nonzero cost moves the fake
// clock by one timer unit whatever its value, so a test that needs the milliseconds measures them
// around the frame.
void RecRunTick(int network) {
  Log(N("ticks", network));
  if (g_tickCostMs) FakeClock_AdvanceUnits(1);
}
void RecAfterTicks() { Log("after ticks"); }
int RecSync() {
  Log("sync");
  return g_syncResult;
}
int RecPump(int force) {
  Log(N("pump", force));
  return 1;
}
int RecProcess() {
  Log("receive");
  return 0;
}
void RecAreYouThere(int32_t dpid) { Log(N("are you there", dpid)); }
void RecKeys() { Log("keys"); }
void RecScroll() { Log("scroll"); }
void RecHot() { Log("hot units"); }
void RecBuildMenu() { Log("build menu"); }
void RecDraw(int world, int present) { Log("draw " + std::to_string(world) + " " + std::to_string(present)); }
int RecShot(const char* folder, const char* prefix) {
  Log(std::string("shot ") + folder + " " + prefix);
  return 1;
}
int RecMkdir(const char* path) {
  Log(std::string("mkdir ") + path);
  return 1;
}
void RecTab() { Log("tab menu"); }
void RecChat() { Log("chat"); }
void RecShare() { Log("share menu"); }
void RecUnitInfo() { Log("unit info"); }
void RecGameMenu() { Log("game menu"); }
// A null line is logged as "last", since a std::string must not be built from a null pointer. The
// backslash key takes this path and gives "console last -1".
uint32_t RecConsole(const char* line, int classes) {
  Log(std::string("console ") + (line ? line : "last") + " " + std::to_string(classes));
  return 0;
}
void RecPrevPage(int redraw) { Log(N("prev page", redraw)); }
void RecNextPage(int redraw) { Log(N("next page", redraw)); }
void RecSetPage(int page) { Log(N("page", page)); }
void RecQuickKeys(int on) { Log(N("quick keys", on)); }
int RecFlip(int on) {
  Log(N("flip", on));
  return 1;
}
int RecSaveSettings() {
  Log("save settings");
  return 1;
}

// The entries are matched to the table's members by position. Several recorders share a signature,
// so two swapped entries would still compile and merely log under the wrong names; a new member of
// the table needs its recorder in the same place here.
const InGameCalls kRecorders = {
    RecCount,  RecRunTick,    RecAfterTicks, RecSync,      RecPump,         RecProcess,  RecAreYouThere,
    RecKeys,   RecScroll,     RecHot,        RecBuildMenu, RecDraw,         RecShot,     RecMkdir,
    RecTab,    RecChat,       RecShare,      RecUnitInfo,  RecGameMenu,     RecConsole,  RecPrevPage,
    RecNextPage, RecSetPage,  RecQuickKeys,  RecFlip,      RecSaveSettings,
};

// Base of the frame and key tests. The constructor swaps in the recorders and brings the globals
// and the parts of the game state that the frame reads to known values; the destructor undoes what
// would leak into a later test.
class FrameTest : public ::testing::Test {
 protected:
  // Without fresh, the game state of a world built before stays.
  explicit FrameTest(bool fresh = true) : saved_(Game_InGameCalls()) {
    // Has to precede the writes below, so that they land in the state the test goes on to use.
    if (fresh) Fixture_FreshGameState();
    // From here on time stands still unless a test or the tick recorder advances it, which makes
    // exact checks of times possible.
    FakeClock_Install();
    Input_InitKeys(kKeyRingSlots);
    // The old table is already in saved_, because the initialiser list runs before this body. The
    // accessor returns a reference, so the assignment changes the table that the game itself calls
    // through.
    Game_InGameCalls() = kRecorders;
    g_log.clear();
    g_dueTicks = 0;
    g_syncResult = 0;
    g_tickCostMs = 0;
    Net_Outbox().clear();
    GameState& gs = *g_gameState;
    gs.networkFlags = 0;
    gs.inGameFlags = 0;
    gs.gameFlags = 0;
    gs.clock.clockFlags = 0;
    gs.clock.gameTime = 0;
    gs.clock.requestedSpeed = gs.clock.currentSpeed = kNormalSpeed;
    gs.profiler = FrameProfiler{};
    gs.inGameFrame = InGameFrameState{};
    gs.settings.flags = 0;
    gs.settings.displayOptions = 0;
    gs.movieOutputRate = 30;
    gs.localPlayer = gs.focusPlayer = 0;
    Game_LoadFlags() = 0;
    // Paired with the Campaign_Free in the destructor. A test that needs another game type has to
    // free this campaign before it creates its own.
    Campaign_Create(kGameTypeSkirmish);
  }
  ~FrameTest() override {
    Game_InGameCalls() = saved_;
    Campaign_Free();
    Game_LoadFlags() = 0;
    g_gameState->networkFlags = 0;
    FakeClock_Remove();
  }
  GameState& gs() { return *g_gameState; }

  InGameCalls saved_;
};

// ---------------------------------------------------------------------------------------------
// The order of the frame's steps.

struct StepCase {
  const char* name;
  uint16_t networkFlags;
  uint16_t inGameFlags;
  uint16_t clockFlags;
  // What the count recorder will report. It has no effect in a case whose steps lack "count", such
  // as the paused single player game with 3 ticks due.
  int32_t dueTicks;
  std::vector<std::string> steps;
};

class FrameSteps : public FrameTest, public ::testing::WithParamInterface<StepCase> {};

// The whole log is compared, so an extra call fails the case just as a missing or misplaced one
// does.
TEST_P(FrameSteps, RunInTheirOrder) {
  const StepCase& c = GetParam();
  gs().networkFlags = c.networkFlags;
  gs().inGameFlags = c.inGameFlags;
  gs().clock.clockFlags = c.clockFlags;
  g_dueTicks = c.dueTicks;
  Game_RunFrame();
  EXPECT_EQ(g_log, c.steps) << c.name;
}

// The closing steps of a frame that no menu holds. Cases where a menu holds the game lack "keys"
// and "scroll" and therefore spell their steps out.
const std::vector<std::string> kTail = {"keys", "scroll", "hot units", "draw 1 1"};
// The head is taken by value, so the tail can be appended to the copy and that copy returned.
// Then({"count", "ticks 0"}, kTail) gives six steps, from "count" to "draw 1 1".
std::vector<std::string> Then(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// However many ticks are due, one frame makes a single call to run them: 3 due still logs one
// "ticks 0". Pausing drops the count in single player, while a paused network game goes on
// counting and also pumps, receives and asks whether the others are there.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameSteps,
    ::testing::Values(
        StepCase{"single player, ticks due", 0, 0, 0, 3, Then({"count", "ticks 0"}, kTail)},
        StepCase{"single player, none due", 0, 0, 0, 0, Then({"count", "after ticks"}, kTail)},
        StepCase{"single player, paused", 0, 0, kClockPaused, 3, Then({"after ticks"}, kTail)},
        // The menu that holds the game stops ticks and keys; the view is still refreshed.
        StepCase{"single player, menu holds", 0, kInGameMenuHolds, 0, 3, {"after ticks", "hot units", "draw 1 1"}},
        StepCase{"network, ticks due", kNetFlagNetworkGame, 0, 0, 2, Then({"count", "ticks 1"}, kTail)},
        StepCase{"network, none due", kNetFlagNetworkGame, 0, 0, 0, Then({"count", "after ticks"}, kTail)},
        // A network game is never stopped by a menu.
        StepCase{"network, menu holds", kNetFlagNetworkGame, kInGameMenuHolds, 0, 2,
                 {"count", "ticks 1", "hot units", "draw 1 1"}},
        StepCase{"network, paused", kNetFlagNetworkGame, 0, kClockPaused, 0,
                 Then({"count", "pump 0", "receive", "are you there 0", "after ticks"}, kTail)}));

TEST_F(FrameTest, APausedNetworkGameReceivesEveryFrameAndAsksAreYouThereEveryTwoSeconds) {
  gs().networkFlags = kNetFlagNetworkGame;
  gs().clock.clockFlags = kClockPaused;
  // The id is passed on to the question, so 77 shows that it comes from the local player and is
  // not a leftover zero.
  gs().players[0].dpid = 77;
  auto asked = [] {
    int n = 0;
    for (const std::string& s : g_log) n += s == "are you there 77";
    return n;
  };
  // The first paused frame asks at once. After that 60 timer units must pass: at 59 the count of
  // questions stays at 1, and one unit more brings it to 2. Receiving does not wait for that
  // interval, hence three receipts in three frames.
  Game_RunFrame();
  EXPECT_EQ(asked(), 1);
  FakeClock_AdvanceUnits(59);
  Game_RunFrame();
  EXPECT_EQ(asked(), 1) << "59 timer units are not yet two seconds";
  FakeClock_AdvanceUnits(1);
  Game_RunFrame();
  EXPECT_EQ(asked(), 2);
  int received = 0;
  for (const std::string& s : g_log) received += s == "receive";
  EXPECT_EQ(received, 3);
}

TEST_F(FrameTest, APausedNetworkGamePumpsTheSendQueuesOnlyWithPacing) {
  gs().networkFlags = kNetFlagNetworkGame;
  gs().clock.clockFlags = kClockPaused;
  const int32_t pacing = g_sendPacing;
  // With pacing off the paused game must still receive; the table's paused network case shows the
  // pump running while pacing has its usual value.
  g_sendPacing = 0;
  Game_RunFrame();
  // The setting is a global that the fixture does not reset, so it is put back here, before the
  // checks, for the tests that follow.
  g_sendPacing = pacing;
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "pump 0"), 0);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "receive"), 1);
}

// Four frames are run. The first has no due ticks and does not ask; the second asks, is told 0 and
// keeps the waiting flag; the third is told 1 and clears it; the fourst finds no flag and asks
// nothing. That leaves two calls in all.
TEST_F(FrameTest, TheStartSynchronisationIsRetriedOnlyInFramesThatRanTicks) {
  gs().networkFlags = kNetFlagNetworkGame;
  Game_LoadFlags() = kLoadWaitingForSync;
  g_dueTicks = 0;
  Game_RunFrame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "sync"), 0);
  g_dueTicks = 1;
  Game_RunFrame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "sync"), 1);
  EXPECT_EQ(Game_LoadFlags() & kLoadWaitingForSync, kLoadWaitingForSync) << "not yet synchronised";
  g_syncResult = 1;
  Game_RunFrame();
  EXPECT_EQ(Game_LoadFlags() & kLoadWaitingForSync, 0);
  Game_RunFrame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "sync"), 2) << "not asked again once done";
}

// One request to rebuild the orders menu, with the flags at the start of the frame and what must
// be left after it. The flags are compared as a whole, so a case also proves that unrelated bits
// survive.
struct RefreshCase {
  const char* name;
  uint16_t inGameFlags;
  bool rebuilt;
  uint16_t flagsAfter;
  uint16_t shownAfter;
};

class OrdersMenuRefresh : public FrameTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(OrdersMenuRefresh, WaitsForTheMenusToClose) {
  const RefreshCase& c = GetParam();
  gs().networkFlags = kNetFlagNetworkGame;  // so that a held game still runs the frame's keys
  gs().inGameFlags = c.inGameFlags;
  // Any nonzero number would do: it makes visible whether the frame clears the shown unit, as it
  // must when the rebuild has to wait, or leaves it alone.
  gs().shownUnit = 9;
  Game_RunFrame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "build menu"), c.rebuilt ? 1 : 0) << c.name;
  EXPECT_EQ(gs().inGameFlags, c.flagsAfter) << c.name;
  EXPECT_EQ(gs().shownUnit, c.shownAfter) << c.name;
}

// The bits 0x0001, 0x0004, 0x0020, 0x0040 and 0x0800 hold the rebuild back. The request bit is
// 0x0010, so with chat open the flags stay 0x0014 and the shown unit becomes 0. Bit 0x0002 holds
// nothing back: the menu is rebuilt, the request is cleared and 0x0002 remains.
INSTANTIATE_TEST_SUITE_P(
    Table, OrdersMenuRefresh,
    ::testing::Values(RefreshCase{"no request", 0, false, 0, 9},
                      RefreshCase{"request, no menu", kInGameRefreshOrders, true, 0, 9},
                      RefreshCase{"request, chat open", kInGameRefreshOrders | 0x0004, false, 0x0014, 0},
                      RefreshCase{"request, game held", kInGameRefreshOrders | 0x0001, false, 0x0011, 0},
                      RefreshCase{"request, allies", kInGameRefreshOrders | 0x0020, false, 0x0030, 0},
                      RefreshCase{"request, share", kInGameRefreshOrders | 0x0040, false, 0x0050, 0},
                      RefreshCase{"request, bit 11", kInGameRefreshOrders | 0x0800, false, 0x0810, 0},
                      RefreshCase{"request, other bit", kInGameRefreshOrders | 0x0002, true, 0x0002, 9}));

// The multiplayer tab menu is a busy menu too, though its bit lives in the screens' flags.
TEST_F(FrameTest, TheOrdersMenuWaitsWhileTheTabMenuIsOpen) {
  gs().networkFlags = kNetFlagNetworkGame;
  gs().inGameFlags = kInGameRefreshOrders;
  gs().multiSetupFlags = 0x20;
  gs().shownUnit = 9;
  Game_RunFrame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "build menu"), 0);
  EXPECT_EQ(gs().inGameFlags, kInGameRefreshOrders);
  EXPECT_EQ(gs().shownUnit, 0);
  // The request survived the first frame, so closing the menu is enough for the next frame to
  // rebuild. Nothing sets the request a second time.
  gs().multiSetupFlags = 0;  // closed
  Game_RunFrame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "build menu"), 1);
  EXPECT_EQ(gs().inGameFlags, 0);
}

// ---------------------------------------------------------------------------------------------
// The profile.

TEST_F(FrameTest, TheProfileRollsTheLastFrameOverAndNeverShowsASumOfZero) {
  FrameProfiler& prof = gs().profiler;
  // The sections get 1 to 9, all different, so a value copied to the wrong section would show.
  // Their sum is the 45 expected below.
  for (int i = 0; i < kProfileSections; ++i) prof.accumulators[i] = i + 1;
  Game_RunFrame();
  for (int i = 0; i < kProfileSections; ++i) EXPECT_EQ(prof.shown[i], i + 1) << kProfileSectionNames[i];
  EXPECT_EQ(prof.frameSum, 45);
  EXPECT_EQ(prof.timeStamp, Sys_GetTickCount()) << "the clock did not move during the frame";
  // The frame empties the accumulators after copying them, and as the clock stands still nothing
  // new is booked into them.
  for (int i = 0; i < kProfileSections; ++i) EXPECT_EQ(prof.accumulators[i], 0);
  Game_RunFrame();
  // The true sum is 0 here and 1 is stored in its place, while the sections themselves stay at 0.
  EXPECT_EQ(prof.frameSum, 1) << "an empty frame";
  for (int i = 0; i < kProfileSections; ++i) EXPECT_EQ(prof.shown[i], 0);
}

TEST_F(FrameTest, TheTicksAreBookedUnderMiscAndTheStartSyncUnderNetwork) {
  gs().networkFlags = kNetFlagNetworkGame;
  Game_LoadFlags() = kLoadWaitingForSync;
  g_dueTicks = 1;
  // Serves as a switch: it makes the tick recorder move the clock.
  g_tickCostMs = 1;
  const uint32_t before = Sys_GetTickCount();
  Game_RunFrame();
  const uint32_t tickMs = Sys_GetTickCount() - before;
  // Without this check the comparisons below would also hold, with zero on both sides, if the
  // clock had not moved at all.
  ASSERT_GT(tickMs, 0u);
  // The time of the running frame is still in the accumulators and reaches the shown values when
  // the next frame rolls them over. That is why a second frame is run before shown is checked.
  EXPECT_EQ(gs().profiler.accumulators[kProfileMisc], int32_t(tickMs));
  // The synchronisation recorder takes no time on the fake clock, so a nonzero value here would
  // mean that tick time had been booked under the network section.
  EXPECT_EQ(gs().profiler.accumulators[kProfileNetwork], 0);
  Game_RunFrame();
  EXPECT_EQ(gs().profiler.shown[kProfileMisc], int32_t(tickMs));
  EXPECT_EQ(gs().profiler.frameSum, int32_t(tickMs));
}

TEST(FrameProfile, SectionLabels) {
  // A label's position is the index of its accumulator, so the order matters as much as the
  // wording.
  const std::vector<std::string> labels(kProfileSectionNames, kProfileSectionNames + kProfileSections);
  EXPECT_EQ(labels, (std::vector<std::string>{"Network", "Units", "Logic", "Render Static", "Render Stuff",
                                               "Render Fog", "SFX", "Weapon", "Misc"}));
}

// ---------------------------------------------------------------------------------------------
// Movie capture.

TEST_F(FrameTest, CaptureWritesAFrameWhenItsTickHasComeAndCostsNoGameTime) {
  std::strcpy(gs().inGameFrame.movieDir, "pics\\MOVIE002");
  gs().inGameFrame.movieCaptureNumber = 2;
  gs().inGameFrame.nextCaptureTick = 5;
  gs().movieOutputRate = 10;  // every third tick
  gs().clock.gameTime = 4;
  Game_RunFrame();
  EXPECT_EQ(g_log.back(), "draw 1 1") << "not yet";
  gs().clock.gameTime = 5;
  // Set to zero so that the write made by the capture can be seen. The frame then stores the
  // present time there, which keeps the time spent on the picture from being counted as due ticks.
  gs().clock.lastTimerTime = 0;
  Game_RunFrame();
  EXPECT_EQ(g_log.back(), "shot pics\\MOVIE002 FRAM");
  // The tick that was due plus the step: 5 + 30 / 10 = 8.
  EXPECT_EQ(gs().inGameFrame.nextCaptureTick, 8u);
  EXPECT_EQ(gs().clock.lastTimerTime, int32_t(Env_GetTicks()));
}

TEST_F(FrameTest, TheCaptureStepFollowsTheOutputRate) {
  struct Case {
    int32_t rate;
    uint32_t step;
  };
  // 30 / rate in whole ticks; a rate above 30 captures every frame; a stored 0 counts as 1.
  for (const Case& c : {Case{30, 1}, Case{31, 0}, Case{1, 30}, Case{7, 4}, Case{0, 30}, Case{-5, 30}}) {
    gs().inGameFrame.movieCaptureNumber = 1;
    gs().inGameFrame.nextCaptureTick = 100;
    // Each pass starts with a capture running and due at tick 100, so the frame takes a picture
    // and moves the due tick on. Rate 7 gives 30 / 7 = 4 and thus 104; rate 31 gives 0, so tick
    // 100 stays due; -5 is treated as 1 and gives 130.
    gs().clock.gameTime = 100;
    gs().movieOutputRate = c.rate;
    Game_RunFrame();
    EXPECT_EQ(gs().inGameFrame.nextCaptureTick, 100 + c.step) << "rate " << c.rate;
  }
}

TEST_F(FrameTest, CtrlF10StopsARunningCapture) {
  gs().settings.flags = kSettingsDeveloper;
  gs().inGameFrame.movieCaptureNumber = 3;
  // Function key codes are consecutive, so F1 plus 9 is F10. The same counting is used for the
  // other function keys, the Ctrl digits and the Ctrl letters below.
  Input_PushKey(KEY_CTRL_F1 + 9);
  Game_HandleKeys();
  EXPECT_EQ(gs().inGameFrame.movieCaptureNumber, 0);
  // Stopping makes no folder, draws nothing and writes no last picture.
  EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameTest, CtrlF10NeedsDeveloperAccess) {
  Input_PushKey(KEY_CTRL_F1 + 9);
  Game_HandleKeys();
  EXPECT_EQ(gs().inGameFrame.movieCaptureNumber, 0);
  EXPECT_TRUE(g_log.empty());
}

// Uses a data folder on disk in place of the frame fixture, so it has to install the recorders,
// the key ring and the developer flag itself. It takes them over after the base has been set up
// and gives the table back before the base is torn down.
class MovieFolders : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    saved_ = Game_InGameCalls();
    Game_InGameCalls() = kRecorders;
    Input_InitKeys(kKeyRingSlots);
    g_log.clear();
    std::strcpy(g_gameState->imageOutputDir, "pics");
    g_gameState->settings.flags = kSettingsDeveloper;
    g_gameState->clock.gameTime = 321;
  }
  void TearDown() override {
    Game_InGameCalls() = saved_;
    DataFolderTest::TearDown();
  }
  InGameCalls saved_;
};

TEST_F(MovieFolders, CaptureStartsInTheFolderAfterTheLargestNumber) {
  // One folder lies in the content root and one in the user root, the latter in lower case. Both
  // roots are searched and case is ignored, so the largest number is 4 and the new folder gets 5.
  std::filesystem::create_directories(content_ + "/pics/MOVIE001");
  std::filesystem::create_directories(user_ + "/pics/movie004");
  Input_PushKey(KEY_CTRL_F1 + 9);
  Game_HandleKeys();
  const InGameFrameState& f = g_gameState->inGameFrame;
  EXPECT_EQ(f.movieCaptureNumber, 5);
  EXPECT_STREQ(f.movieDir, "pics\\MOVIE005");
  // The key itself makes the folder, redraws with the world argument at 0 and takes the first
  // picture, all without a frame being run. The folder has to come first, since the picture goes
  // into it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"mkdir pics\\MOVIE005", "draw 0 1", "shot pics\\MOVIE005 FRAM"}));
  EXPECT_EQ(f.nextCaptureTick, 321u);
}

TEST_F(MovieFolders, TheFirstCaptureIsNumberOne) {
  // Called directly and not through the key. With no numbered folder present the count starts at
  // 1, written with three digits.
  Game_ToggleMovieCapture();
  EXPECT_EQ(g_gameState->inGameFrame.movieCaptureNumber, 1);
  EXPECT_STREQ(g_gameState->inGameFrame.movieDir, "pics\\MOVIE001");
}

TEST_F(MovieFolders, AFolderNameThatDoesNotFitStartsNoCapture) {
  // Fills the buffer to its last usable character. No room is left for the separator and the
  // numbered name, and the capture is refused before a folder is made, as the empty log shows.
  std::memset(g_gameState->imageOutputDir, 'd', sizeof g_gameState->imageOutputDir - 1);
  g_gameState->imageOutputDir[sizeof g_gameState->imageOutputDir - 1] = '\0';
  Game_ToggleMovieCapture();
  EXPECT_EQ(g_gameState->inGameFrame.movieCaptureNumber, 0);
  EXPECT_TRUE(g_log.empty());
}

// ---------------------------------------------------------------------------------------------
// The keys of the game.

constexpr int kUnits = 5;  // units 1..4 belong to the local player 0

// The world comes first, so that the frame's settings go into its game state.
struct KeysWorld {
  MissionWorld w{kUnits};
  AsciiMap map{64, 64, {}};
};

// Bases are built from left to right, so the world's game state exists when the frame fixture
// writes its settings, and false keeps that state from being replaced. Destruction runs the other
// way round, so the fixture still finds the state when it cleans up.
class KeysTest : public KeysWorld, public FrameTest {
 protected:
  KeysTest() : FrameTest(false) {
    Player& p = gs().players[0];
    // The 40 is the id under which this player's network messages go out; the pause test checks it
    // as the sender.
    Fixture_AddPlayer(0, kControllerHuman, 40);
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(kUnits - 1);
    // Comes before the loop, which already puts the units into squad 0.
    Select_CreateSquads(&p);
    for (int i = 1; i < kUnits; ++i) {
      w.unit(i).flags |= kUnitFlagSelectable | kUnitFlagExists;
      // Units 1 and 2 are of type 1, units 3 and 4 of type 2. The expected selections below rest
      // on this split.
      w.unit(i).typeIndex = i <= 2 ? 1 : 2;
      // The whole part sits above 16 low bits, so unit 2 stands at 200 in the first and third
      // coordinates.
      w.unit(i).position = Vec3i{(100 * i) << 16, 0, (100 * i) << 16};
      Select_SetUnitSquad(&w.unit(i), 0);
    }
    // A category is a bit set indexed by type number. Bit 2 makes CTRL_B match units 3 and 4; bit
    // 1 makes CTRL_C and Commander match units 1 and 2.
    UnitType_GetCategory("CTRL_B")[0] |= 1u << 2;
    UnitType_GetCategory("CTRL_C")[0] |= 1u << 1;
    UnitType_GetCategory("Commander")[0] |= 1u << 1;
    gs().camera = CameraState{};
    gs().selection.armedAction = kNoArmedAction;
    gs().viewMouse.cursorFlags = 0;
    gs().selection.unitUnderCursor = 0;
    Sound_PlayRecord() = SoundPlayRecord{};
  }
  ~KeysTest() override {
    // Held keys live outside the game state and would otherwise stay down for the next test if
    // this one ended early.
    Win_SetKeyHeld(WIN_KEY_SHIFT, false);
    Win_SetKeyHeld(WIN_KEY_ALT, false);
    // The squads go while the player still exists. The player is then freed and initialised again,
    // which leaves slot 0 usable for the next test.
    Select_FreeSquads(&gs().players[0]);
    UnitType_FreeCategories();
    Player_Free(&gs().players[0]);
    Player_Init(&gs().players[0]);
  }
  // Handles the key without running a frame, so the log holds what the key caused and none of the
  // frame's own steps.
  void Press(uint32_t key) {
    Input_PushKey(key);
    Game_HandleKeys();
  }
  // Writes the flags directly and bypasses the selection code, so preparing a test plays no sound
  // and touches no menu.
  void SelectOnly(std::initializer_list<int> units) {
    for (int i = 1; i < kUnits; ++i) w.unit(i).flags &= ~kUnitFlagSelected;
    for (int i : units) w.unit(i).flags |= kUnitFlagSelected;
  }
  // Lists the units by rising number, so the comparison does not depend on the order in which they
  // were selected.
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 1; i < kUnits; ++i)
      if (w.unit(i).flags & kUnitFlagSelected) out.push_back(i);
    return out;
  }
  std::vector<int> Squad(int squad) {
    std::vector<int> out;
    for (int i = 1; i < kUnits; ++i)
      if (w.unit(i).squad == squad) out.push_back(i);
    return out;
  }
};

TEST_F(KeysTest, AnEmptyRingDoesNothing) {
  Game_HandleKeys();
  EXPECT_TRUE(g_log.empty());
}

TEST_F(KeysTest, SelectionKeys) {
  SelectOnly({});
  Press(KEY_CTRL_A);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4})) << "Ctrl+A";

  SelectOnly({1});
  Press(KEY_CTRL_A + 1);  // Ctrl+B: the "CTRL_B" category, type 2
  EXPECT_EQ(Selected(), (std::vector<int>{3, 4})) << "Ctrl+B replaces";

  SelectOnly({1});
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  Press(KEY_CTRL_A + 1);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3, 4})) << "Shift+Ctrl+B adds";
  Win_SetKeyHeld(WIN_KEY_SHIFT, false);

  SelectOnly({3});
  Press(KEY_CTRL_A + 25);  // Ctrl+Z: the same types
  EXPECT_EQ(Selected(), (std::vector<int>{3, 4}));

  SelectOnly({2});
  Press(KEY_ESCAPE);
  EXPECT_EQ(Selected(), (std::vector<int>{})) << "Esc with nothing armed clears the selection";
}

TEST_F(KeysTest, CtrlLetterKeysNameTheirCategory) {
  // Ctrl+B, Ctrl+C, Ctrl+E..Ctrl+R and Ctrl+T..Ctrl+Y select "CTRL_<letter>"; A, D, S and Z
  // do other things.
  const std::string handled = "BCEFGHIJKLMNOPQRTUVWXY";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Drops the set of the previous letter, so that units 1 and 2 can be selected through the
    // current letter alone.
    UnitType_FreeCategories();
    const std::string name = std::string("CTRL_") + letter;
    UnitType_GetCategory(name.c_str())[0] |= 1u << 1;  // units 1 and 2
    // Starts from a unit outside the category. A key that does nothing leaves {4}, which cannot be
    // mistaken for the {1, 2} of a handled letter.
    SelectOnly({4});
    Press(KEY_CTRL_A + uint32_t(letter - 'A'));
    if (handled.find(letter) != std::string::npos) {
      EXPECT_EQ(Selected(), (std::vector<int>{1, 2})) << name;
    } else {
      EXPECT_NE(Selected(), (std::vector<int>{1, 2})) << name;
    }
  }
}

TEST_F(KeysTest, CtrlCSelectsTheCommanderCategoryAndFollowsTheCommander) {
  SelectOnly({4});
  Press(KEY_CTRL_A + 2);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(gs().camera.trackedUnit, &w.unit(2)) << "the last unit of the commander category";
}

TEST_F(KeysTest, SquadKeys) {
  SelectOnly({1, 3});
  Press(KEY_CTRL_0 + 4);  // Ctrl+4
  EXPECT_EQ(Squad(4), (std::vector<int>{1, 3}));
  EXPECT_STREQ(Sound_PlayRecord().lastName, "CreateSquad");

  SelectOnly({2});
  Win_SetKeyHeld(WIN_KEY_ALT, true);
  Press('4');
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3})) << "Alt+4 selects squad 4";
  EXPECT_STREQ(Sound_PlayRecord().lastName, "SelectSquad");

  SelectOnly({2});
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  Press('4');
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3})) << "Shift adds the squad";
  Win_SetKeyHeld(WIN_KEY_SHIFT, false);
  Win_SetKeyHeld(WIN_KEY_ALT, false);

  SelectOnly({2});
  Press('4');
  EXPECT_EQ(Selected(), (std::vector<int>{2})) << "without Alt the digit turns the build page";
  // Pages count from 0, so the digit 4 means page 3. It is the sole entry in the log, so the
  // presses with Alt turned no page.
  EXPECT_EQ(g_log, (std::vector<std::string>{"page 3"}));
}

TEST_F(KeysTest, SwitchAltSwapsSquadsAndBuildPages) {
  // With this option the plain digit selects the squad and Alt with a digit turns the build page,
  // the reverse of the test above.
  gs().settings.displayOptions = kDisplaySwitchAlt;
  SelectOnly({1});
  Press(KEY_CTRL_0 + 9);
  SelectOnly({2});
  Press('9');
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  Win_SetKeyHeld(WIN_KEY_ALT, true);
  Press('1');
  EXPECT_EQ(g_log, (std::vector<std::string>{"page 0"}));
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
}

TEST_F(KeysTest, BookmarksAndTracking) {
  gs().camera.viewX = 64;
  gs().camera.viewY = 96;
  Press(KEY_CTRL_F1 + 5);  // Ctrl+F6: bookmark 1
  EXPECT_EQ(gs().camera.bookmarkSet[1], 1);
  EXPECT_EQ(gs().camera.bookmarkX[1], 64);
  EXPECT_EQ(gs().camera.bookmarkY[1], 96);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "SelectSquad");
  Press(KEY_CTRL_F1 + 4);  // Ctrl+F5: bookmark 0
  Press(KEY_CTRL_F1 + 7);  // Ctrl+F8: bookmark 3
  // F5 to F8 stand for bookmarks 0 to 3. The sum of 2 means that both were set, and bookmark 2,
  // whose key was not pressed, must stay unset.
  EXPECT_EQ(gs().camera.bookmarkSet[0] + gs().camera.bookmarkSet[3], 2);
  EXPECT_EQ(gs().camera.bookmarkSet[2], 0);

  gs().camera.viewX = 0;
  gs().camera.viewY = 0;
  SelectOnly({2, 4});
  // A unit is being followed before the jump, so that the release can be seen. Without the
  // release, following would pull the view away from the bookmark.
  gs().camera.trackedUnit = &w.unit(2);
  Press(KEY_F1 + 5);  // F6 jumps back and stops following
  EXPECT_EQ(gs().camera.viewX, 64);
  EXPECT_EQ(gs().camera.viewY, 96);
  EXPECT_EQ(gs().camera.trackedUnit, nullptr);

  Press('t');
  EXPECT_EQ(gs().camera.trackedUnit, &w.unit(2)) << "from none, the first selected";
  Press('t');
  EXPECT_EQ(gs().camera.trackedUnit, &w.unit(4));
  Press('T');
  EXPECT_EQ(gs().camera.trackedUnit, &w.unit(2));
}

TEST_F(KeysTest, NCentresOnTheNextUnvisitedUnitAndLeavesTheSelection) {
  SelectOnly({3});
  Press('n');
  // Unit 1 is taken although unit 3 is selected, so the walk does not go by the selection.
  EXPECT_EQ(gs().selection.lastCentredUnit, 1);
  EXPECT_EQ(Selected(), (std::vector<int>{3}));
}

struct SpeedCase {
  const char* name;
  uint32_t key;
  uint16_t speed;
  bool watcher;
  bool debugKeys;
  uint16_t speedAfter;
};

class SpeedKeys : public KeysTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedKeys, StepTheRequestedSpeedAndTellTheOthers) {
  const SpeedCase& c = GetParam();
  gs().networkFlags = kNetFlagNetworkGame;
  gs().clock.requestedSpeed = gs().clock.currentSpeed = c.speed;
  if (c.watcher) Fixture_MakeWatcher(gs().players[0]);
  if (c.debugKeys) gs().gameFlags = kGameFlagDebugKeys;
  Press(c.key);
  EXPECT_EQ(gs().clock.requestedSpeed, c.speedAfter) << c.name;
  // A key that leaves the speed as it was must send nothing. A change sends one message of three
  // bytes, whose second byte is 1 for a speed and 0 for a pause, followed by the new value.
  if (c.speedAfter == c.speed) {
    EXPECT_TRUE(Net_Outbox().empty()) << c.name;
  } else {
    ASSERT_EQ(Net_Outbox().size(), 1u) << c.name;
    EXPECT_EQ(Net_Outbox()[0].bytes, (std::vector<uint8_t>{0x19, 1, uint8_t(c.speedAfter)})) << c.name;
  }
}

// The speed stays within 1 to 20: 19 goes up to 20 and stops there, 2 goes down to 1 and stops
// there. Watchers cannot change it, and in debug-key mode these keys leave it alone.
INSTANTIATE_TEST_SUITE_P(Table, SpeedKeys,
                         ::testing::Values(SpeedCase{"+", '+', 10, false, false, 11},
                                           SpeedCase{"=", '=', 19, false, false, 20},
                                           SpeedCase{"+ at 20", '+', 20, false, false, 20},
                                           SpeedCase{"-", '-', 10, false, false, 9},
                                           SpeedCase{"_", '_', 2, false, false, 1},
                                           SpeedCase{"- at 1", '-', 1, false, false, 1},
                                           SpeedCase{"+ by a watcher", '+', 10, true, false, 10},
                                           SpeedCase{"- by a watcher", '-', 10, true, false, 10},
                                           SpeedCase{"+ in debug-key mode", '+', 10, false, true, 10},
                                           SpeedCase{"- in debug-key mode", '-', 10, false, true, 10}));

TEST_F(KeysTest, PauseTogglesTheBitAndTellsTheOthers) {
  gs().networkFlags = kNetFlagNetworkGame;
  Press(KEY_PAUSE);
  EXPECT_EQ(gs().clock.clockFlags & kClockPaused, kClockPaused);
  Press(KEY_PAUSE);
  EXPECT_EQ(gs().clock.clockFlags & kClockPaused, 0);
  // Stops the test if a message is missing, since the lines below index both.
  ASSERT_EQ(Net_Outbox().size(), 2u);
  EXPECT_EQ(Net_Outbox()[0].from, 40);
  EXPECT_EQ(Net_Outbox()[0].bytes, (std::vector<uint8_t>{0x19, 0, 1}));
  EXPECT_EQ(Net_Outbox()[1].bytes, (std::vector<uint8_t>{0x19, 0, 0}));
}

TEST_F(KeysTest, DamageBarKeysToggleAndStoreTheOption) {
  for (uint32_t key : {'!', '#', '*', '`', '~'}) {
    g_log.clear();
    // Another option is already on, so the test shows that the toggle changes its own bit and
    // keeps the rest.
    gs().settings.displayOptions = kDisplaySwitchAlt;
    Press(key);
    EXPECT_EQ(gs().settings.displayOptions, kDisplaySwitchAlt | kDisplayDamageBars) << char(key);
    EXPECT_EQ(g_log, (std::vector<std::string>{"save settings"})) << char(key);
    Press(key);
    EXPECT_EQ(gs().settings.displayOptions, kDisplaySwitchAlt) << char(key);
  }
}

TEST_F(KeysTest, F4TogglesTheKillsBoardWithoutStoringIt) {
  Press(KEY_F1 + 3);
  EXPECT_EQ(gs().settings.displayOptions, kDisplayKillsBoard);
  Press(KEY_F1 + 3);
  EXPECT_EQ(gs().settings.displayOptions, 0);
  EXPECT_TRUE(g_log.empty());
}

struct CallCase {
  const char* name;
  uint32_t key;
  int gameType;
  bool developer;
  uint16_t inGameFlags;
  // The complete log of the press. An empty list means that none of the recorded services was
  // called.
  std::vector<std::string> calls;
  uint16_t flagsAfter;
};

class KeyCalls : public KeysTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(KeyCalls, CallTheirService) {
  const CallCase& c = GetParam();
  // The fixture has already created a skirmish campaign, which must go before one of the case's
  // type is made. The fixture's destructor frees the new one.
  Campaign_Free();
  Campaign_Create(c.gameType);
  gs().settings.flags = c.developer ? kSettingsDeveloper : 0;
  gs().inGameFlags = c.inGameFlags;
  Press(c.key);
  EXPECT_EQ(g_log, c.calls) << c.name;
  EXPECT_EQ(gs().inGameFlags, c.flagsAfter) << c.name;
}

constexpr int kSkirmish = kGameTypeSkirmish, kMulti = kGameTypeMultiplayer, kCampaign = kGameTypeCampaign;
// Opening the game menu also sets the flag that holds the game. The cases for 'q' and F9 have
// developer access, so their silence cannot be put down to missing rights.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyCalls,
    ::testing::Values(
        CallCase{"Tab, multiplayer", KEY_TAB, kMulti, false, 0, {"tab menu"}, 0},
        CallCase{"Tab, multiplayer, chat open", KEY_TAB, kMulti, false, 0x0004, {}, 0x0004},
        CallCase{"Tab, skirmish: as F2", KEY_TAB, kSkirmish, false, 0, {"game menu"}, kInGameMenuHolds},
        CallCase{"F2", KEY_F1 + 1, kCampaign, false, 0, {"game menu"}, kInGameMenuHolds},
        CallCase{"Enter", KEY_ENTER, kSkirmish, false, 0, {"chat"}, 0},
        CallCase{"comma", ',', kSkirmish, false, 0, {"prev page 1"}, 0},
        CallCase{"full stop", '.', kSkirmish, false, 0, {"next page 1"}, 0},
        CallCase{"backslash, developer", '\\', kSkirmish, true, 0, {"console last -1"}, 0},
        CallCase{"backslash", '\\', kSkirmish, false, 0, {}, 0},
        CallCase{"h, multiplayer", 'h', kMulti, false, 0, {"share menu"}, 0},
        CallCase{"h, skirmish", 'h', kSkirmish, false, 0, {}, 0},
        CallCase{"F1", KEY_F1, kSkirmish, false, 0, {"unit info"}, 0},
        CallCase{"F11 on, developer", KEY_F1 + 10, kSkirmish, true, 0, {"quick keys 0"}, 0},
        CallCase{"F11 without access", KEY_F1 + 10, kSkirmish, false, 0, {}, 0},
        CallCase{"a letter the table lacks", 'q', kSkirmish, true, 0, {}, 0},
        CallCase{"F9", KEY_F1 + 8, kSkirmish, true, 0, {}, 0}));

TEST_F(KeysTest, EnterPlaysTheButtonSound) {
  Press(KEY_ENTER);
  // Sounds do not pass through the recorder table, so they are checked in the sound module's own
  // play record.
  EXPECT_STREQ(Sound_PlayRecord().lastName, "SmallButton");
}

TEST_F(KeysTest, EscapeReleasesAHeldMenuThenDisarmsThenClears) {
  SelectOnly({1});
  // All three things that Escape can undo are present at once: a held menu, an armed action and a
  // selection. Each press must undo the first that remains and leave the others.
  gs().inGameFlags = kInGameMenuHolds;
  gs().selection.armedAction = 7;
  Press(KEY_ESCAPE);
  EXPECT_EQ(gs().inGameFlags, 0);
  EXPECT_EQ(gs().selection.armedAction, 7) << "one step per press";
  EXPECT_EQ(Selected(), (std::vector<int>{1}));

  // The extra bit 0x01 shows that disarming clears the sticky bit alone.
  gs().viewMouse.cursorFlags = kCursorOrderSticky | 0x01;
  Press(KEY_ESCAPE);
  EXPECT_EQ(gs().selection.armedAction, kNoArmedAction);
  EXPECT_EQ(gs().viewMouse.cursorFlags, 0x01);
  EXPECT_EQ(Selected(), (std::vector<int>{1}));

  gs().shownUnit = 3;
  Press(KEY_ESCAPE);
  EXPECT_EQ(Selected(), (std::vector<int>{}));
  EXPECT_EQ(gs().shownUnit, 0) << "the menus closed with force";
}

TEST_F(KeysTest, EscapeClosesAMenuPanelAboveTheMainPanel) {
  GuiLayoutFolder guis;
  FixtureLayout layout;
  layout.gadgets = {GuiFixture_Button("ORDERS", 10, 10, 40, 16, "Orders")};
  ASSERT_TRUE(guis.Write("MAINPANEL.GUI", layout));
  ASSERT_TRUE(guis.Write("MENU.GUI", layout));
  GuiManager* gui = &gs().gui;
  ASSERT_NE(Gui_OpenPanel(gui, "MAINPANEL.GUI", 0), nullptr);
  ASSERT_NE(Gui_OpenPanel(gui, "MENU.GUI", 0), nullptr);
  // Both presses start with the menu hold and a shown unit, so the difference in outcome comes
  // from the panel on top: MENU.GUI is closed and the shown unit cleared, MAINPANEL.GUI stays and
  // so does the shown unit.
  gs().inGameFlags = kInGameMenuHolds;
  gs().shownUnit = 3;
  Press(KEY_ESCAPE);
  EXPECT_TRUE(Gui_IsTopPanel(gui, "MAINPANEL.GUI"));
  EXPECT_EQ(gs().shownUnit, 0);
  gs().inGameFlags = kInGameMenuHolds;
  gs().shownUnit = 3;
  Press(KEY_ESCAPE);
  EXPECT_TRUE(Gui_IsTopPanel(gui, "MAINPANEL.GUI")) << "the main panel stays";
  EXPECT_EQ(gs().shownUnit, 3);
}

TEST_F(KeysTest, TheOrderStickyFlag) {
  gs().selection.armedAction = 4;
  Game_SetOrderSticky(1);
  EXPECT_EQ(gs().viewMouse.cursorFlags, kCursorOrderSticky);
  EXPECT_EQ(gs().selection.armedAction, 4);
  // Turning the flag off also disarms the action, whereas turning it on left the action as it was.
  Game_SetOrderSticky(0);
  EXPECT_EQ(gs().viewMouse.cursorFlags, 0);
  EXPECT_EQ(gs().selection.armedAction, kNoArmedAction);
}

TEST_F(KeysTest, F2WhileAMenuHoldsOpensNothing) {
  // The same key opens the game menu when this flag is clear, as the table of key calls shows.
  gs().inGameFlags = kInGameMenuHolds;
  Game_HandleKeys();
  Input_PushKey(KEY_F1 + 1);
  Game_HandleKeys();
  EXPECT_TRUE(g_log.empty());
}

TEST_F(KeysTest, ShiftF1AndShiftF2TakeTheUnitUnderTheCursorAsProbes) {
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  gs().selection.unitUnderCursor = 3;
  Press(KEY_F1);
  Press(KEY_F1 + 1);
  EXPECT_EQ(gs().inGameFrame.unitStateProbe.on, 1);
  EXPECT_EQ(gs().inGameFrame.unitStateProbe.unitNumber, 3);
  EXPECT_EQ(gs().inGameFrame.unitBuilderProbe.on, 1);
  EXPECT_EQ(gs().inGameFrame.unitBuilderProbe.unitNumber, 3);
  EXPECT_TRUE(g_log.empty()) << "neither the unit information nor the game menu";
  EXPECT_EQ(gs().inGameFlags, 0);
  // With no unit under the cursor the same keys switch their probes off, each one separately:
  // after Shift+F1 the builder probe is still on.
  gs().selection.unitUnderCursor = 0;
  Press(KEY_F1);
  EXPECT_EQ(gs().inGameFrame.unitStateProbe.on, 0);
  EXPECT_EQ(gs().inGameFrame.unitBuilderProbe.on, 1);
  Press(KEY_F1 + 1);
  EXPECT_EQ(gs().inGameFrame.unitBuilderProbe.on, 0);
}

TEST_F(KeysTest, CtrlDOrdersSelfDestructAndASecondPressCancelsIt) {
  const uint8_t self = Mission_FindType("SELFDESTRUCT");
  SelectOnly({1, 2});
  Press(KEY_CTRL_A + 3);
  ASSERT_NE(Mission_FindOfType(&w.unit(1), self), nullptr);
  ASSERT_NE(Mission_FindOfType(&w.unit(2), self), nullptr);
  EXPECT_EQ(Mission_FindOfType(&w.unit(3), self), nullptr) << "not selected";

  // Unit 1 already has the order and unit 3 has not. One such unit in the selection turns the
  // press into a cancellation, so unit 3 receives no order.
  SelectOnly({1, 3});  // mixed: only the cancellation happens
  Press(KEY_CTRL_A + 3);
  EXPECT_EQ(Mission_FindOfType(&w.unit(1), self), nullptr);
  EXPECT_EQ(Mission_FindOfType(&w.unit(3), self), nullptr);
  EXPECT_NE(Mission_FindOfType(&w.unit(2), self), nullptr) << "not in the selection";
}

TEST_F(KeysTest, F12EmptiesTheMessages) {
  Player_AddMessage("one", 2, 0, 10);
  // Makes sure that there is a message to remove; otherwise the zeros below would prove nothing.
  ASSERT_NE(gs().messages.head, gs().messages.tail);
  Press(KEY_F1 + 11);
  EXPECT_EQ(gs().messages.head, 0);
  EXPECT_EQ(gs().messages.tail, 0);
}

// ---------------------------------------------------------------------------------------------
// The debug keys.

TEST_F(KeysTest, F11SwitchesTheDebugKeyModeAndBackClearsItsState) {
  gs().settings.flags = kSettingsDeveloper;
  Press(KEY_F1 + 10);
  EXPECT_EQ(gs().gameFlags, kGameFlagDebugKeys);
  // 'i' switches the debug flag on and each 'm' moves the display one step, so leaving the mode
  // has something to clear.
  Press('i');
  Press('m');
  Press('m');
  EXPECT_EQ(gs().gameFlags, kGameFlagDebugKeys | kGameFlagDebug);
  EXPECT_EQ(gs().inGameFrame.debugDisplay, 2);
  Press(KEY_F1 + 10);
  EXPECT_EQ(gs().gameFlags, 0);
  EXPECT_EQ(gs().inGameFrame.debugDisplay, 0);
  // The quick keys are turned off on entering the mode and on again when leaving it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"quick keys 0", "quick keys 1"}));
}

TEST_F(KeysTest, DebugKeysActOnlyInDebugKeyMode) {
  Press('i');
  Press('m');
  Press('P');
  EXPECT_EQ(gs().gameFlags, 0);
  EXPECT_EQ(gs().inGameFrame.debugDisplay, 0);
  EXPECT_TRUE(g_log.empty());
  // The same key that was ignored above now acts: 'P' turns the flip on and 'p' turns it off.
  gs().gameFlags = kGameFlagDebugKeys;
  Press('P');
  Press('p');
  EXPECT_EQ(g_log, (std::vector<std::string>{"flip 1", "flip 0"}));
}

TEST_F(KeysTest, TheDebugDisplayStepsRoundFive) {
  gs().gameFlags = kGameFlagDebugKeys;
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    Press('m');
    seen.push_back(gs().inGameFrame.debugDisplay);
  }
  // The display has the values 0 to 4, so the fifth press comes back to 0.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1}));
}

TEST_F(KeysTest, DebugBracketKillsTheUnitUnderTheCursor) {
  gs().gameFlags = kGameFlagDebugKeys;
  // An attacker is set beforehand so that the test can see it cleared: a kill by this key must not
  // be credited to unit 3.
  w.unit(2).lastAttacker = &w.unit(3);
  gs().selection.unitUnderCursor = 2;
  Press(']');
  EXPECT_TRUE(w.unit(2).flags & kUnitFlagDying);
  EXPECT_EQ(w.unit(2).damageKind, 10);
  EXPECT_EQ(w.unit(2).lastAttacker, nullptr);
  EXPECT_FALSE(w.unit(3).flags & kUnitFlagDying);
  gs().selection.unitUnderCursor = 0;
  Press(']');  // no unit: nothing
  gs().selection.unitUnderCursor = 60000;
  Press(']');  // a number past the array: nothing
  EXPECT_FALSE(w.unit(1).flags & kUnitFlagDying);
}

TEST_F(KeysTest, DebugEqualsFillsTheStoresOfActivePlayersWithAColourAndLeavesTheSpeed) {
  gs().gameFlags = kGameFlagDebugKeys;
  struct Slot {
    int slot;
    int inUse;
    uint8_t controller;
    uint8_t colour;
    bool filled;
  };
  // Slots 3 to 5 each fail one condition: colour number 10, not in use, and no controller. The
  // first three slots pass with a human, a computer and a remote controller.
  const Slot slots[] = {{0, 1, kControllerHuman, 0, true},   {1, 1, kControllerComputer, 1, true},
                        {2, 1, kControllerRemote, 2, true},  {3, 1, kControllerRemote, 10, false},
                        {4, 0, kControllerHuman, 4, false},  {5, 1, 0, 5, false}};
  for (const Slot& s : slots) {
    Player& p = gs().players[s.slot];
    p.inUse = s.inUse;
    p.controller = s.controller;
    p.playerNumber = s.colour;
    // Energy and metal start from different amounts and have different storage limits, so filling
    // one from the other's limit would be noticed.
    p.energy = 5.0f;
    p.metal = 6.0f;
    p.energyStorage = 1000.0f;
    p.metalStorage = 500.0f;
  }
  Press('=');
  for (const Slot& s : slots) {
    const Player& p = gs().players[s.slot];
    EXPECT_EQ(p.energy, s.filled ? 1000.0f : 5.0f) << "slot " << s.slot;
    EXPECT_EQ(p.metal, s.filled ? 500.0f : 6.0f) << "slot " << s.slot;
  }
  EXPECT_EQ(gs().clock.requestedSpeed, kNormalSpeed) << "'=' changes no speed in debug-key mode";
  // Releases the extra slots that the test took. Slot 0 is left to the fixture, whose destructor
  // frees that player.
  for (int i = 1; i < 6; ++i) gs().players[i].inUse = 0;
}

}  // namespace
