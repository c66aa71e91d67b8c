/*
 * Runs the functions behind each game mode and checks which outside calls they make, in what
 * order, and what game state they leave. The fixture swaps the table returned by Game_ModeCalls
 * for lambdas that append a line of text to one shared log. A typical test prepares the state,
 * calls a mode function directly, then compares the whole log, so an extra, absent or reordered
 * call fails it. Game_SetMode also shows up in the log, because it installs a close handler
 * through the same table. The table and the log outlive a single test, so SetUp resets them and
 * TearDown restores the saved table.
 */
#include "session/modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/timers.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/gamestart.h"
#include "session/skirmish.h"
#include "tests/support/session_fixture.h"
#include "ui/gamemenu.h"

namespace {

std::vector<std::string> g_log;
// Return values the recording lambdas hand back. The lambdas capture nothing, so a test steers
// them through these globals: 0 here means the statistics are still out, and 0 in g_selectResult
// means the mission could not be selected.
int g_statsReady = 1;
int g_selectResult = 1;
std::string g_loadedName;
std::string g_selectedMap;

void Log(const std::string& s) { g_log.push_back(s); }

// GoogleTest builds a new fixture object for each test, so saved_ is fresh every time, while the
// call table, the log and the result globals carry over and need explicit resetting.
class Modes : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    // The copy has to be taken before the first assignment below, since c refers to the live table
    // and TearDown writes this copy back.
    saved_ = Game_ModeCalls();
    ModeCalls& c = Game_ModeCalls();
    c.setCursor = [](int i) { Log("cursor " + std::to_string(i)); };
    c.createCampaign = [](int type) {
      Log("campaign " + std::to_string(type));
      // Unlike the other entries, this one forwards to the real function after logging, so the
      // game type really changes. Tests that call Campaign_Create themselves bypass the table and
      // leave no "campaign" line.
      Campaign_Create(type);
    };
    c.returnToMainMenu = [] { Log("main menu"); };
    c.enableKeys = [] { Log("enable keys"); };
    c.ensureUnitTypes = [] { Log("unit types"); };
    c.frontEndUpdate = [] { Log("front end"); };
    c.blitPanels = [] { Log("blit"); };
    c.sendToAll = [](int32_t from, const uint8_t* bytes, int length) {
      // The line holds sender, first byte and length, so bytes must have at least one element. A
      // one-byte message of value 8 from 42 reads "send 42 8/1".
      Log("send " + std::to_string(from) + " " + std::to_string(bytes[0]) + "/" + std::to_string(length));
      return 1;
    };
    c.lobbyHeartbeat = [] { Log("heartbeat"); };
    c.initPlayerSlot = [](int slot, int controller) {
      Log("slot " + std::to_string(slot) + " " + std::to_string(controller));
    };
    c.viewMouse = [] { Log("view mouse"); };
    c.runFrame = [] { Log("frame"); };
    c.closeMenus = [](int force) {
      Log("close menus " + std::to_string(force));
      return 1;
    };
    c.exchangeStatistics = [] {
      Log("stats");
      return g_statsReady;
    };
    c.closePanel = [] { Log("close panel"); };
    c.clearMessages = [] { Log("clear messages"); };
    c.endSession = [] { Log("end session"); };
    c.setMusicMood = [](int mood) { Log("mood " + std::to_string(mood)); };
    c.setEndGameState = [](int state) { Log("end state " + std::to_string(state)); };
    c.endGameUpdate = [] { Log("end screens"); };
    c.clearScreen = [] { Log("clear screen"); };
    c.loadCampaign = [](const char* name) {
      // Assigning to a std::string copies the text, so the test can still compare it after the
      // caller's buffer has changed or gone.
      g_loadedName = name;
      Log("load campaign");
      return 1;
    };
    c.selectMissionByIndex = [](int index) {
      Log("mission " + std::to_string(index));
      return g_selectResult;
    };
    c.selectMission = [](const char* name) {
      g_selectedMap = name;
      Log("select map");
      return 1;
    };
    c.setUpSkirmishPlayers = [] { Log("skirmish players"); };
    c.setCloseHandler = [](void (*h)()) {
      // Handlers are told apart by address. Anything other than the two known functions, null
      // included, is logged as "close: ?" and so fails the comparison.
      Log(h == Options_AskExitToWindows ? "close: ask" : h == Net_OnWindowClose ? "close: leave" : "close: ?");
    };
    // Comes after the table is filled, so each test starts from an empty log and from calls that
    // succeed unless it says otherwise.
    g_log.clear();
    g_statsReady = 1;
    g_selectResult = 1;
    g_loadedName.clear();
    g_selectedMap.clear();
    Input_ClearKeys();
  }
  void TearDown() override {
    Game_ModeCalls() = saved_;
    Input_ClearKeys();
    FakeClock_Remove();
  }
  GameState& gs() { return *g_gameState; }
  ModeCalls saved_;
};

using Log_ = std::vector<std::string>;

// Besides modes 0 to 7, the table tries one value past each end. Both 8 and -1 are stored
// unchanged with a null callback and the "leave" handler; mode 6 alone gets the "ask" handler.
TEST_F(Modes, SetModeStoresTheCallbackAndTheCloseHandlerOfEachMode) {
  struct Case {
    int mode;
    void (*callback)();
    const char* handler;
  };
  const Case cases[] = {
      {0, Game_ModeReset, "close: leave"},
      {1, Game_ModeStartFrontEnd, "close: leave"},
      {2, Game_ModeFrontEnd, "close: leave"},
      {3, Game_ModeMultiplayerLaunch, "close: leave"},
      {4, Game_ModeTwoPlayerSetup, "close: leave"},
      {5, Game_ModeLoading, "close: leave"},
      {6, Game_ModeInGame, "close: ask"},
      {7, Game_ModeEndGame, "close: leave"},
      {8, nullptr, "close: leave"},
      {-1, nullptr, "close: leave"},
  };
  for (const Case& c : cases) {
    g_log.clear();
    Game_SetMode(c.mode);
    EXPECT_EQ(gs().gameMode, c.mode);
    EXPECT_EQ(gs().modeCallback, c.callback) << "mode " << c.mode;
    // The expected log has one element, so Game_SetMode must install the handler exactly once and
    // make no other recorded call.
    EXPECT_EQ(g_log, Log_{c.handler}) << "mode " << c.mode;
  }
}

TEST_F(Modes, ResetClearsTheSessionAndGoesToTheFrontEnd) {
  // Bits that must survive are set along with those that must go: 0x000F loses 0x000D and leaves
  // 0x0002, and 0x0017 loses 0x0014 and leaves 0x0003.
  gs().networkFlags = 0x000F;
  gs().gameFlags = 0x0017;
  Campaign_Create(kGameTypeSkirmish);
  Input_PushKey('a');
  Game_SetMode(kModeReset);
  g_log.clear();
  Game_ModeReset();
  EXPECT_EQ(g_log, (Log_{"cursor 19", "campaign 0", "close: leave"}));
  EXPECT_EQ(gs().networkFlags, 0x0002) << "bits 0, 2 and 3 cleared";
  EXPECT_EQ(gs().gameFlags, 0x0003) << "won and game over cleared";
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeNone);
  EXPECT_EQ(Input_PeekKey(), 0u);
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
}

TEST_F(Modes, StartFrontEndReturnsToTheMainMenuClearsAndEnablesKeys) {
  // Only the bits that get cleared are set here, so both words must end at zero.
  gs().networkFlags = 0x000D;
  gs().gameFlags = 0x0014;
  Input_PushKey('a');
  Game_ModeStartFrontEnd();
  EXPECT_EQ(g_log, (Log_{"main menu", "campaign 0", "enable keys", "close: leave"}));
  EXPECT_EQ(gs().networkFlags, 0);
  EXPECT_EQ(gs().gameFlags, 0);
  EXPECT_EQ(Input_PeekKey(), 0u);
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
}

// One row of the transition table: the state before a front-end frame and the mode expected after
// it.
struct FrontEndCase {
  bool startRequested;
  int gameType;
  uint8_t mainState;
  uint8_t subState;
  uint8_t setupFlags;
  int nextMode;  // -1 stays in mode 2
};

// Modes already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FrontEndTransitions : public Modes, public ::testing::WithParamInterface<FrontEndCase> {};

TEST_P(FrontEndTransitions, NextModeFollowsTheStartRequestTheGameTypeAndTheFrontEndState) {
  const FrontEndCase& c = GetParam();
  Campaign_Create(c.gameType);
  if (c.startRequested) gs().networkFlags |= kNetFlagStartRequested;
  // The third member is given the sub state as well, so the two start out equal.
  gs().frontEnd = FrontEndState{c.mainState, c.subState, c.subState};
  gs().multiSetupFlags = c.setupFlags;
  Game_SetMode(kModeFrontEnd);
  g_log.clear();
  Game_ModeFrontEnd();
  if (c.nextMode < 0) {
    EXPECT_EQ(gs().gameMode, kModeFrontEnd);
    EXPECT_EQ(g_log, (Log_{"unit types", "front end", "blit"}));
  } else {
    EXPECT_EQ(gs().gameMode, c.nextMode);
    // The handler line sits before "blit": the mode changes partway through the frame, and the
    // panels are still drawn afterwards.
    EXPECT_EQ(g_log, (Log_{"unit types", "front end", "close: leave", "blit"}));
  }
}

// With a start request, the campaign and skirmish rows leave at main state 0, but multiplayer
// leaves at 17 and stays at 2. Without a request, the rows that leave have main state 16, sub
// state 18 or 19 and setup flag 0x10; changing any one of these, as in the 0x00, 17 and 15 rows,
// keeps mode 2.
INSTANTIATE_TEST_SUITE_P(
    Table, FrontEndTransitions,
    ::testing::Values(FrontEndCase{true, kGameTypeCampaign, 0, 0, 0, kModeTwoPlayerSetup},
                      FrontEndCase{true, kGameTypeSkirmish, 0, 0, 0, kModeLoading},
                      FrontEndCase{true, kGameTypeCampaign, 17, 0, 0, kModeTwoPlayerSetup},
                      FrontEndCase{true, kGameTypeMultiplayer, 17, 0, 0, kModeMultiplayerLaunch},
                      FrontEndCase{false, kGameTypeMultiplayer, 17, 0, 0, -1},
                      FrontEndCase{true, kGameTypeMultiplayer, 2, 0, 0, -1},
                      FrontEndCase{true, kGameTypeNone, 0, 0, 0, -1},
                      FrontEndCase{false, kGameTypeNone, 16, 18, 0x10, kModeMultiplayerLaunch},
                      FrontEndCase{false, kGameTypeNone, 16, 19, 0x10, kModeMultiplayerLaunch},
                      FrontEndCase{false, kGameTypeNone, 16, 18, 0x00, -1},
                      FrontEndCase{false, kGameTypeNone, 16, 17, 0x10, -1},
                      FrontEndCase{false, kGameTypeNone, 15, 18, 0x10, -1},
                      FrontEndCase{false, kGameTypeNone, 0, 0, 0, -1}));

TEST_F(Modes, MultiplayerLaunchHostSendsTheStartMessage) {
  Player& me = Fixture_AddPlayer(2, kControllerHuman, 42);
  gs().localPlayer = 2;
  Player_SetInfoWord(&me, kNetInfoFlags, kNetInfoHostBit);
  Game_ModeMultiplayerLaunch();
  // The sender is 42, the id given to Fixture_AddPlayer, and not the slot number 2.
  EXPECT_EQ(g_log, (Log_{"send 42 8/1", "close: leave"}));
  EXPECT_EQ(gs().gameMode, kModeLoading);
}

TEST_F(Modes, MultiplayerLaunchJoinerRunsTheHeartbeatAtMostOncePerSixtyUnits) {
  Fixture_AddPlayer(0, kControllerHuman, 42);
  gs().multiSetupFlags = kMultiSetupLaunch;
  FakeClock_AdvanceUnits(1000);  // well past any stamp left by an earlier game
  Game_ModeMultiplayerLaunch();
  EXPECT_EQ(g_log, (Log_{"heartbeat", "close: leave"}));
  g_log.clear();
  // At 59 units after the last heartbeat nothing is sent; one more makes 60 and it is. The call at
  // 59 therefore must not renew the stamp, or the next one would see only 1 unit elapsed.
  FakeClock_AdvanceUnits(59);
  Game_ModeMultiplayerLaunch();
  EXPECT_EQ(g_log, (Log_{"close: leave"}));
  g_log.clear();
  FakeClock_AdvanceUnits(1);
  Game_ModeMultiplayerLaunch();
  EXPECT_EQ(g_log, (Log_{"heartbeat", "close: leave"}));
  g_log.clear();
  // With the setup flags cleared there is no heartbeat even though 100 units have passed, so the
  // flag is needed as well as the interval.
  gs().multiSetupFlags = 0;
  FakeClock_AdvanceUnits(100);
  Game_ModeMultiplayerLaunch();
  EXPECT_EQ(g_log, (Log_{"close: leave"}));
  EXPECT_EQ(gs().gameMode, kModeLoading);
}

TEST_F(Modes, TwoPlayerSetupMakesAHumanAndAComputer) {
  // Starts at 7 so that the 1 expected later can only come from the setup itself.
  gs().players[1].info[kNetInfoLogo] = 7;
  Game_ModeTwoPlayerSetup();
  EXPECT_EQ(g_log, (Log_{"slot 0 1", "slot 1 2", "close: leave"}));
  EXPECT_EQ(gs().playerCount, 2);
  EXPECT_EQ(gs().players[1].info[kNetInfoLogo], 1);
  EXPECT_EQ(gs().gameMode, kModeLoading);
}

TEST_F(Modes, LoadingEntersTheGameWithTheClockStarted) {
  // The replacement loader raises the done flag itself, and its log line is already there when the
  // first Game_ModeLoading call returns. The mode still changes only on the second call, which is
  // where the flag is acted upon.
  InlineLoading loading([] {
    Log("load world");
    Game_LoadFlags().fetch_or(kLoadThreadDone);
  });
  LoadingPictureFolder picture;
  gs().clock.gameTime = 999;
  gs().clock.overloadCounter = 7;
  Game_SetMode(kModeLoading);
  g_log.clear();
  Game_ModeLoading();  // starts the load thread
  EXPECT_EQ(gs().gameMode, kModeLoading);
  EXPECT_EQ(g_log, (Log_{"load world"}));
  EXPECT_EQ(gs().clock.gameTime, 0);
  EXPECT_EQ(gs().clock.overloadCounter, 0);
  EXPECT_EQ(gs().clock.lastTimerTime, int32_t(Env_GetTicks()));
  Game_ModeLoading();  // the thread is done: one in-game frame, then the game
  EXPECT_EQ(gs().gameMode, kModeInGame);
  EXPECT_EQ(gs().modeCallback, Game_ModeInGame);
  // There is "frame" but no "view mouse", so the loading mode calls the frame function directly
  // and does not go through Game_ModeInGame. That frame runs before the switch to mode 6.
  EXPECT_EQ(g_log, (Log_{"load world", "frame", "close: ask"}));
  EXPECT_EQ(Game_LoadFlags().load(), 0);
}

TEST_F(Modes, InGameFrameRunsTheMouseThenTheFrame) {
  Game_SetMode(kModeInGame);
  g_log.clear();
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame"}));
  EXPECT_EQ(gs().gameMode, kModeInGame);
}

TEST_F(Modes, InGameClosesTheMenusWhenTheShownUnitIsGone) {
  Unit units[4] = {};
  units[1].typeIndex = 5;
  units[3].typeIndex = 9;
  gs().units = units;
  gs().unitCount = 4;
  gs().shownUnit = 1;
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame"}));
  g_log.clear();
  // A type index of 0 marks the shown unit as gone. The check comes after the frame and closes the
  // menus with force 0, whereas the end of a game passes 1.
  units[1].typeIndex = 0;
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "close menus 0"}));
  // The array lives on this test's stack, so the game state must let go of it before the test
  // returns.
  gs().units = nullptr;
}

TEST_F(Modes, EndOfASinglePlayerGameGoesToTheEndScreens) {
  Campaign_Create(kGameTypeSkirmish);
  gs().gameFlags = kGameFlagWon;
  Input_PushKey('x');
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "cursor 19", "close menus 1", "close panel", "end session",
                         "mood 4", "close: leave", "end state 0"}));
  EXPECT_EQ(gs().gameMode, kModeEndGame);
  EXPECT_EQ(Input_PeekKey(), 0u);
}

TEST_F(Modes, EndOfAMultiplayerGameWaitsForTheStatisticsThenRunsOneMoreFrame) {
  Campaign_Create(kGameTypeMultiplayer);
  gs().gameFlags = kGameFlagGameOver;
  g_statsReady = 0;
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "stats"}));
  // The test never sets a mode, so 0 is simply the starting value left untouched.
  EXPECT_EQ(gs().gameMode, 0) << "no switch while the statistics are out";
  g_log.clear();
  g_statsReady = 1;
  Game_ModeInGame();
  // The exchange is polled again on the next frame. Once it reports ready, a second "frame" runs
  // between clearing the messages and ending the session, a step the single-player ending does not
  // have.
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "stats", "cursor 19", "close menus 1", "close panel",
                         "clear messages", "frame", "end session", "mood 4", "close: leave", "end state 0"}));
  EXPECT_EQ(gs().gameMode, kModeEndGame);
}

// The restart test follows the end-of-game branch in the same frame.
TEST_F(Modes, RestartTestRunsAfterTheEndOfGameInTheSameFrame) {
  Campaign_Create(kGameTypeSkirmish);
  SkirmishInfo skirmish{};
  gs().skirmishInfo = &skirmish;
  gs().gameFlags = kGameFlagWon;
  gs().restartFlag = 1;
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "cursor 19", "close menus 1", "close panel", "end session", "mood 4",
                         "close: leave", "end state 0", "end session", "close menus 1", "close panel",
                         "clear screen", "cursor 20", "select map", "skirmish players", "close: leave", "mood 4"}));
  // Both branches ran: the first set the end-game mode, then the restart replaced it, so the front
  // end is what remains.
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
  gs().skirmishInfo = nullptr;
}

TEST_F(Modes, RestartIsTestedWhileAMultiplayerGameWaitsForTheStatistics) {
  Campaign_Create(kGameTypeMultiplayer);
  SkirmishInfo skirmish{};
  gs().skirmishInfo = &skirmish;
  gs().gameFlags = kGameFlagGameOver;
  gs().restartFlag = 1;
  g_statsReady = 0;
  Game_ModeInGame();
  // None of the end-of-game steps appear, since the statistics are not ready, yet the restart goes
  // ahead. A multiplayer game restarts by the same map and player steps as a skirmish.
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "stats", "end session", "close menus 1", "close panel",
                         "clear screen", "cursor 20", "select map", "skirmish players", "close: leave", "mood 4"}));
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
  gs().skirmishInfo = nullptr;
}

TEST_F(Modes, CampaignRestartReloadsTheCampaignAndAsksForTheRememberedMission) {
  Campaign_Create(kGameTypeCampaign);
  // Written after Campaign_Create, as the name and mission index are stored through the campaign
  // pointer in the game state.
  std::strcpy(g_gameState->campaign->name, "core");
  g_gameState->campaign->missionIndex = 3;
  gs().restartFlag = 1;
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "end session", "close menus 1", "close panel", "clear screen",
                         "load campaign", "mission 3", "close: leave", "mood 4"}));
  EXPECT_EQ(g_loadedName, "core");
  EXPECT_EQ(gs().networkFlags & (kNetFlagStartRequested | kNetFlagBetweenMissions),
            kNetFlagStartRequested | kNetFlagBetweenMissions);
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
}

TEST_F(Modes, FailedCampaignRestartReturnsToTheFrontEndWithoutAStartRequest) {
  Campaign_Create(kGameTypeCampaign);
  gs().restartFlag = 1;
  g_selectResult = 0;
  Game_ModeInGame();
  // Both flags must stay clear when the mission cannot be selected; a start request left set would
  // make the front end leave for a game again.
  EXPECT_EQ(gs().networkFlags & (kNetFlagStartRequested | kNetFlagBetweenMissions), 0);
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
  EXPECT_EQ(g_log.back(), "mood 4");
}

TEST_F(Modes, SkirmishRestartKeepsThePlayerCountAndReselectsTheMap) {
  Campaign_Create(kGameTypeSkirmish);
  SkirmishInfo skirmish{};
  std::strcpy(skirmish.mapName, "Twin Lakes");
  gs().skirmishInfo = &skirmish;
  gs().playerCount = 5;
  gs().restartFlag = 1;
  // The session end clears the player count; the restart puts it back.
  Game_ModeCalls().endSession = [] {
    Log("end session");
    g_gameState->playerCount = 0;
  };
  // Because the replaced call zeroes the count, the 5 checked below proves that it was kept across
  // the session end and not merely left alone.
  Game_ModeInGame();
  EXPECT_EQ(g_log, (Log_{"view mouse", "frame", "end session", "close menus 1", "close panel", "clear screen",
                         "cursor 20", "select map", "skirmish players", "close: leave", "mood 4"}));
  EXPECT_EQ(gs().playerCount, 5);
  EXPECT_EQ(g_selectedMap, "Twin Lakes");
  EXPECT_EQ(gs().networkFlags & kNetFlagStartRequested, kNetFlagStartRequested);
  // This flag separates the two restarts: a campaign sets it together with the start request, a
  // skirmish sets the start request alone.
  EXPECT_EQ(gs().networkFlags & kNetFlagBetweenMissions, 0);
  EXPECT_EQ(gs().gameMode, kModeFrontEnd);
  gs().skirmishInfo = nullptr;
}

TEST_F(Modes, EndGameModeRunsTheEndScreens) {
  Game_ModeEndGame();
  EXPECT_EQ(g_log, (Log_{"end screens"}));
}

}  // namespace
