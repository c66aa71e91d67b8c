#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/reporter.h"
#include "tests/support/reporter_fixture.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "tests/support/demo_folder.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/session_fixture.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "ui/gui/manager.h"
#include "world/player.h"
#include "world/sides.h"
#include "world/unitrefs.h"
#include "world/units.h"

namespace {

GameState& gs() { return *g_gameState; }
Player& P(int i) { return g_gameState->players[i]; }

constexpr uint16_t kWonBits = kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo;
constexpr uint16_t kLostBits = kGameFlagGameOver | kGameFlagLost;
constexpr uint16_t kEndBits = kWonBits | kGameFlagLost;

// The messages of one type that went out from the sender.
int SentFrom(int32_t from, uint8_t type) {
  int n = 0;
  for (const NetMessage& m : Net_Outbox()) n += m.from == from && !m.bytes.empty() && m.bytes[0] == type;
  return n;
}

// Two players without a unit array: the local human in slot 0 and an opponent in slot 1. The
// condition checks read their live-unit counts, so a test sets the state it wants there.
class PlayerPass : public ::testing::Test {
 protected:
  void SetUpGame(int gameType, uint8_t opponent = kControllerComputer) {
    Fixture_FreshGameState();
    Campaign_Create(gameType);
    Fixture_NewConditions();
    gs().endCountdown = -1;
    gs().localPlayer = gs().focusPlayer = 0;
    Fixture_AddPlayer(0, kControllerHuman, 0);
    Fixture_AddPlayer(1, opponent, 1).info[kNetInfoController] = kNetInfoHuman;
    for (int i = 0; i < 2; ++i) {
      P(i).alliances[i] = 1;
      P(i).unitsCreated = 1;
      P(i).unitsAlive = 1;
    }
  }
  // Runs the pass from tick from to tick to (both included); the tick at which the game was
  // first over, or -1.
  int RunUntilOver(int from, int to, const std::vector<int>& lostAtCheck = {}) {
    for (int t = from; t <= to; ++t) {
      gs().clock.gameTime = t;
      if (!lostAtCheck.empty() && t % 30 == 0) {
        const size_t check = size_t(t / 30);
        P(0).unitsAlive = check < lostAtCheck.size() && lostAtCheck[check] ? 0 : 1;
      }
      Player_UpdateAll();
      if (gs().gameFlags & kGameFlagGameOver) return t;
    }
    return -1;
  }
};

TEST_F(PlayerPass, OneCountdownEndsTheGameAtTheFifthCheckAtWhichTheStateHolds) {
  // Each row: whether the defeat holds at the checks of ticks 0, 30, 60, ...; the tick at which
  // the game ends. The first hit sets 4, each later hit lowers it, a miss leaves it, and the
  // sixth hit takes it below 0.
  const struct {
    std::vector<int> holds;
    int endTick;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1}, 150},
      {{1, 0, 1, 1, 0, 1, 1, 1, 1}, 210},
      {{0, 1, 1, 1, 1, 1, 1}, 180},
      {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    SetUpGame(kGameTypeSkirmish);
    EXPECT_EQ(RunUntilOver(0, 300, c.holds), c.endTick) << c.holds.size();
  }
}

TEST_F(PlayerPass, TheCountdownStartsAtFourAndStepsOnlyAtChecks) {
  SetUpGame(kGameTypeSkirmish);
  P(0).unitsAlive = 0;
  gs().clock.gameTime = 0;
  Player_UpdateAll();
  EXPECT_EQ(gs().endCountdown, 4);
  for (int t = 1; t < 30; ++t) {
    gs().clock.gameTime = t;
    Player_UpdateAll();
  }
  EXPECT_EQ(gs().endCountdown, 4);
  gs().clock.gameTime = 30;
  Player_UpdateAll();
  EXPECT_EQ(gs().endCountdown, 3);
}

TEST_F(PlayerPass, VictoryComesFirstInACampaignAndDefeatFirstElsewhere) {
  // Nobody has units: the victory (no enemy left) and the defeat (no own unit) both hold.
  const struct {
    int gameType;
    uint16_t flags;
  } cases[] = {{kGameTypeCampaign, kWonBits}, {kGameTypeSkirmish, kLostBits}};
  for (const auto& c : cases) {
    SetUpGame(c.gameType);
    P(0).unitsAlive = P(1).unitsAlive = 0;
    EXPECT_EQ(RunUntilOver(0, 200), 150) << c.gameType;
    EXPECT_EQ(gs().gameFlags & kEndBits, c.flags) << c.gameType;
  }
}

TEST_F(PlayerPass, AWonSkirmishEndsWonAndADisarmedMissionNeverEnds) {
  SetUpGame(kGameTypeSkirmish);
  P(1).unitsAlive = 0;
  EXPECT_EQ(RunUntilOver(0, 200), 150);
  EXPECT_EQ(gs().gameFlags & kEndBits, kWonBits);

  SetUpGame(kGameTypeCampaign);
  P(0).unitsAlive = 0;
  Condition_Disarm(gs().conditions);
  EXPECT_EQ(RunUntilOver(0, 400), -1);
}

TEST_F(PlayerPass, ADefeatedNetworkPlayerWatchesOnlyWhereTheHostAllowsIt) {
  const struct {
    const char* name;
    bool allowWatching;
    uint8_t opponent;  // remote human, or a local computer the defeated player hosts
    int endTick;
    bool watching;
  } cases[] = {
      {"host forbids, no computers", false, kControllerRemote, 150, false},
      {"host allows", true, kControllerRemote, -1, true},
      // Watching, and then no human plays: the same countdown ends it five ticks later.
      {"hosting computer play", false, kControllerComputer, 155, true},
  };
  for (const auto& c : cases) {
    SetUpGame(kGameTypeMultiplayer, c.opponent);
    Player_SetInfoWord(&P(1), kNetInfoFlags, kNetInfoHostBit);
    if (c.allowWatching) Player_SetInfoWord(&P(1), kNetInfoOptions, kNetInfoAllowWatchBit);
    gs().map.flags = kMapFlagMapping | kMapFlagLineOfSight;
    gs().gameFlags = kGameFlagWon;  // the bit the watch choices clear
    P(0).unitsAlive = 0;
    gs().networkFlags |= kNetFlagNetworkGame;
    Net_Outbox().clear();
    EXPECT_EQ(RunUntilOver(0, 400), c.endTick) << c.name;
    const bool watching = Player_GetInfoWord(&P(0), kNetInfoOptions) & kNetInfoWatcherBit;
    EXPECT_EQ(watching, c.watching) << c.name;
    if (c.watching) {
      EXPECT_EQ(gs().gameFlags & kGameFlagLost, c.endTick < 0 ? 0 : kGameFlagLost) << c.name;
      EXPECT_EQ(gs().map.flags & (kMapFlagMapping | kMapFlagLineOfSight), 0) << c.name;
      EXPECT_EQ(SentFrom(0, kMsgPlayerInfo), 1) << c.name << ": the watcher bit goes out once";
    } else {
      EXPECT_EQ(gs().gameFlags & kEndBits, kLostBits) << c.name;
    }
  }
  // With a local computer and a human still playing, the message box clears the won bit; with
  // a remote host that allows watching the prompt could not open here, so the bit stays.
  SetUpGame(kGameTypeMultiplayer, kControllerComputer);
  Fixture_AddPlayer(2, kControllerRemote, 2).info[kNetInfoController] = kNetInfoHuman;
  P(0).unitsAlive = 0;
  gs().gameFlags = kGameFlagWon;
  RunUntilOver(0, 160);
  EXPECT_EQ(gs().gameFlags & kGameFlagWon, 0);
}

TEST_F(PlayerPass, APlayerWhoLeftLosesWithoutTheLostBit) {
  SetUpGame(kGameTypeMultiplayer, kControllerRemote);
  Player_SetInfoWord(&P(1), kNetInfoFlags, kNetInfoHostBit);
  Player_SetInfoWord(&P(1), kNetInfoOptions, kNetInfoAllowWatchBit);
  P(0).leaveReason = 2;
  P(0).unitsAlive = 0;
  EXPECT_NE(RunUntilOver(0, 200), -1);
  EXPECT_EQ(gs().gameFlags & kEndBits, kGameFlagGameOver);
}

TEST_F(PlayerPass, AWatcherOnlyHasTheVictoryCheck) {
  SetUpGame(kGameTypeMultiplayer, kControllerRemote);
  Fixture_MakeWatcher(P(0));
  Fixture_AddPlayer(2, kControllerRemote, 2).info[kNetInfoController] = kNetInfoHuman;  // still plays
  P(2).unitsCreated = 1;
  P(0).unitsAlive = 0;
  EXPECT_EQ(RunUntilOver(0, 300), -1);
  P(1).unitsAlive = 0;
  P(2).unitsAlive = 0;
  const int end = RunUntilOver(301, 700);
  EXPECT_EQ(end, 330 + 150);  // the first check after tick 300 is at 330
  EXPECT_EQ(gs().gameFlags & kEndBits, kWonBits);
}

TEST_F(PlayerPass, ANetworkGameThatNoHumanPlaysEndsLostFiveTicksLater) {
  SetUpGame(kGameTypeMultiplayer, kControllerRemote);
  P(1).leaveReason = 1;
  Fixture_MakeWatcher(P(0));
  EXPECT_EQ(RunUntilOver(0, 100), 5);
  EXPECT_EQ(gs().gameFlags & kEndBits, kLostBits);

  // Already running: the empty game steps the same counter on.
  SetUpGame(kGameTypeMultiplayer, kControllerRemote);
  gs().endCountdown = 1;
  P(1).leaveReason = 1;
  Fixture_MakeWatcher(P(0));
  EXPECT_EQ(RunUntilOver(1, 100), 2);

  // Not under the commander-respawn rule.
  SetUpGame(kGameTypeMultiplayer, kControllerRemote);
  gs().settings.commanderDeathRule = 2;
  P(1).leaveReason = 1;
  Fixture_MakeWatcher(P(0));
  EXPECT_EQ(RunUntilOver(1, 100), -1);
}

TEST_F(PlayerPass, TheEconomyRunsOnlyForLocalPlayersThatQualify) {
  // The economy step recomputes the storage, so a marker value there shows whether it ran.
  const struct {
    const char* name;
    uint8_t controller;
    uint16_t alive;
    int32_t created;
    uint16_t gameFlags;
    int16_t countdown;
    bool runs;
  } cases[] = {
      {"human with units", kControllerHuman, 1, 1, 0, -1, true},
      {"computer that never made a unit", kControllerComputer, 0, 0, 0, -1, true},
      {"remote", kControllerRemote, 1, 1, 0, -1, false},
      {"all units lost", kControllerHuman, 0, 3, 0, -1, false},
      {"game over", kControllerHuman, 1, 1, kGameFlagGameOver, -1, false},
      {"countdown running", kControllerHuman, 1, 1, 0, 2, false},
  };
  for (const auto& c : cases) {
    SetUpGame(kGameTypeSkirmish);
    Fixture_AddPlayer(3, c.controller, 3);
    P(3).unitsAlive = c.alive;
    P(3).unitsCreated = c.created;
    P(3).energyStorage = 123;
    P(3).updateTime = 1000;
    P(0).updateTime = 1000;
    gs().gameFlags = c.gameFlags;
    gs().endCountdown = c.countdown;
    gs().clock.gameTime = 10;
    Player_UpdateAll();
    EXPECT_EQ(P(3).energyStorage != 123, c.runs) << c.name;
  }
}

TEST_F(PlayerPass, StatisticsGoOutOnEveryFourthCountOfAMultiplayerGame) {
  const struct {
    int gameType;
    int sends;
  } cases[] = {{kGameTypeMultiplayer, 3}, {kGameTypeSkirmish, 0}};
  for (const auto& c : cases) {
    SetUpGame(c.gameType, kControllerRemote);
    P(1).unitsAlive = 1;
    gs().networkFlags |= kNetFlagNetworkGame;
    Net_Outbox().clear();
    // Any twelve counts in a row hold three multiples of 4; each goes to the one remote human.
    for (int t = 1; t <= 12; ++t) {
      gs().clock.gameTime = t;
      Player_UpdateAll();
    }
    EXPECT_EQ(SentFrom(0, kMsgPlayerStatistics), c.sends) << c.gameType;
  }
}

// The prompt opens from "YESORNO.GUI" with its texts and defaults; Enter takes "CHOICE1", Esc
// and a click "CHOICE2", any other gadget only closes it. No choice is consumed, so the handler
// runs twice (the choice, then the close) and plays its sound each time.
TEST(WatchPrompt, TheChoicesGoOnWatchingOrEndTheGame) {
  Fixture_FreshGameState();
  FakeClock_Install();
  Input_InitKeys(kKeyRingSlots);
  Input_InitMouse(32, 0);
  GuiLayoutFolder guis;
  GuiManager* gui = &g_gameState->gui;
  Player_ShowWatchPrompt();  // no layout yet: nothing opens and nothing changes
  EXPECT_FALSE(Gui_IsPanelOpen(gui));
  EXPECT_EQ(g_gameState->gameFlags, 0);
  // Going on watching tells the other machines: the local human of a network game.
  Fixture_AddPlayer(0, kControllerHuman, 7);
  g_gameState->networkFlags |= kNetFlagNetworkGame;

  FixtureLayout layout;
  layout.x = 100, layout.y = 100, layout.width = 200, layout.height = 100;
  FixtureGadget title;
  title.kind = GADGET_LABEL, title.name = "TITLE", title.x = 10, title.y = 10, title.width = 180, title.height = 20;
  FixtureGadget other;
  other.kind = GADGET_HOTAREA, other.name = "OTHER", other.x = 0, other.y = 80, other.width = 20, other.height = 20;
  other.keys["hotornot"] = "1";
  layout.gadgets = {title, GuiFixture_Button("CHOICE1", 10, 40, 60, 20), GuiFixture_Button("CHOICE2", 90, 40, 60, 20), other};
  ASSERT_TRUE(guis.Write("YESORNO.GUI", layout));

  struct Case {
    const char* name;
    uint32_t key;     // 0: a click at (x, y)
    int x, y;
    uint16_t flags;   // game flags afterwards, from "won"
    int broadcasts;
  };
  // The prompt opens centred on the 640 x 480 screen: at (640 - 200) / 2, (480 - 100) / 2.
  const Case cases[] = {
      {"Enter", 13, 0, 0, 0, 1},
      {"Esc", 27, 0, 0, kGameFlagGameOver, 0},
      {"click on No", 0, 220 + 95, 190 + 45, kGameFlagGameOver, 0},
      {"click elsewhere", 0, 220 + 5, 190 + 85, kGameFlagWon, 0},
  };
  // Score reporting is on, through a library that records what it is told.
  FakeReporterScope reporter;
  int32_t services = 0;
  const char* const* names = nullptr;
  ASSERT_EQ(Reporter_Start(&services, &names), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_gameState->gameFlags = kGameFlagWon;
    Player_ShowWatchPrompt();
    ASSERT_TRUE(Gui_IsTopPanel(gui, "YESORNO.GUI"));
    const Gadget* g = gui->top->gadgets;
    EXPECT_STREQ(g[1].label.text, "You're out!  Continue Watching?");
    EXPECT_STREQ(g[2].button.text, "Yes");
    EXPECT_STREQ(g[3].button.text, "No");
    const int sounds = Sound_PlayRecord().count;
    Net_Outbox().clear();
    if (c.key) {
      Input_PushKey(c.key);
      Gui_ProcessFrame(gui);
    } else {
      for (uint32_t message : {513u, 514u}) {
        Input_PushMouseEvent({c.x, c.y, message == 513 ? 1u : 0u, Env_GetTicks(), message, 0});
        Gui_ProcessFrame(gui);
      }
    }
    EXPECT_FALSE(Gui_IsPanelOpen(gui));
    EXPECT_EQ(g_gameState->gameFlags, c.flags);
    EXPECT_EQ(SentFrom(7, kMsgPlayerInfo), c.broadcasts);
    EXPECT_EQ(Sound_PlayRecord().count, sounds + 2);
    EXPECT_STREQ(Sound_PlayRecord().lastName, "BigButton");
  }
  ASSERT_EQ(reporter.fake.reports.size(), 1u) << "only going on watching is reported";
  EXPECT_EQ(reporter.fake.reports[0].type, kReportPlayerOut);
  FakeClock_Remove();
}

// The demo duel with the respawn rule: player 0's tank is removed, so it is defeated.
TEST(CommanderRespawn, ADefeatedPlayerGetsANewCommanderInTheMiddleOfTheMapAndTheHostsStock) {
  DemoDataFolder data;
  Scenario duel;
  duel.map = "greenvale";
  duel.unitLimit = 20;
  duel.players = {{0, kControllerHuman, 1000, 1000, 0, 0}, {1, kControllerComputer, 1000, 1000, 0, 0}};
  duel.units = {{1, "DEMOTANK", 800, 800, 1}};
  std::string error;
  ASSERT_TRUE(Scenario_Load(duel, &error)) << error;
  GameState& g = *g_gameState;
  GameData_LoadSideData();  // the program's start loads the sides, the game start does not
  g.settings.commanderDeathRule = 2;
  g.endCountdown = -1;
  P(0).unitsCreated = 1;
  Player_SetInfoWord(&P(1), kNetInfoFlags, kNetInfoHostBit);
  Player_SetInfoWord(&P(1), kNetInfoStartEnergy, 7);
  Player_SetInfoWord(&P(1), kNetInfoStartMetal, 9);
  const uint32_t commander = UnitType_FindByName("DEMOBUILDER");
  ASSERT_NE(commander, 0u);
  for (int t = 0; t <= 150; ++t) {
    g.clock.gameTime = t;
    Player_UpdateAll();
  }
  EXPECT_EQ(g.gameFlags & kGameFlagGameOver, 0);
  ASSERT_EQ(P(0).unitsAlive, 1);
  const Unit* u = nullptr;
  for (Unit* x = P(0).firstUnit; x <= P(0).lastUnit; ++x)
    if (x->typeIndex) u = x;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->typeIndex, commander);
  // The map is 1024 pixels a side: the middle three fifths run from 204 to 204 + 615.
  const int32_t x = u->position.x >> 16, z = u->position.z >> 16;
  EXPECT_GE(x, 204);
  EXPECT_LT(x, 204 + 616);
  EXPECT_GE(z, 204);
  EXPECT_LT(z, 204 + 616);
  // The same pass's economy step booked the host's stock with the commander's own make (energy
  // 20, metal 1 a tick) and rolled the account over.
  EXPECT_EQ(u->account.energy.producedLast, 700.0f + 20.0f);
  EXPECT_EQ(u->account.metal.producedLast, 900.0f + 1.0f);
  EXPECT_TRUE(P(0).flags & kPlayerAddStorage);
  EXPECT_EQ(P(0).baseEnergyStorage, 700.0f);
  EXPECT_EQ(P(0).baseMetalStorage, 900.0f);
  Scenario_Free();
  GameData_FreeSideData();
}

}  // namespace
