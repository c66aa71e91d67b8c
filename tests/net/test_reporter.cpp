/*
 * Checks how scores, chat and events reach a reporter library, using a fake library that records
 * the calls it gets. The fixture writes small panel layouts with blank backgrounds and creates a
 * multiplayer campaign; a test then calls Start, triggers reports and compares them with the
 * fake's record. A status of 0 is success, 4 means that nothing was started or sent, and 2 that
 * the library lacks an entry. Reporter, campaign and online settings are global, so they are reset
 * after each test.
 */
#include "net/reporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "net/online.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/game.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/netgui_layouts.h"
#include "tests/support/picture_builder.h"
#include "tests/support/reporter_fixture.h"
#include "tests/support/session_fixture.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/messagelog.h"
#include "world/player.h"

namespace {

TEST(ReporterScore, TimeAndKillsEachCutToWholeNumbers) {
  struct Case {
    int32_t ticks, kills;
    float timeMul, killMul;
    int32_t score;
  } const cases[] = {
      {3600, 12, 0.5f, 2.0f, 30 + 24},
      {59, 0, 5.0f, 1.0f, 0},             // not yet one whole unit of 60 ticks
      {119, 3, 1.5f, 0.5f, 1 + 1},        // 1 x 1.5 and 3 x 0.5, each cut
      {6000, 7, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Reporter_Score(c.ticks, c.kills, c.timeMul, c.killMul), c.score) << c.ticks;
}

class Reporter : public GuiTest {
 protected:
  // The base comes first because folder_ is inherited from it. The campaign has to be a
  // multiplayer one: for a skirmish no library is loaded.
  void SetUp() override {
    GuiTest::SetUp();
    Game_CreateOffscreen();
    FrontEnd_ResetBackgroundCache();
    WriteLayout("REPORT.GUI", Fixture_ReportLayout());
    const FixtureLayout box{0, 0, 300, 100, "OK", "OK", "", {GuiFixture_Button("OK", 10, 10, 40, 20, "OK")}};
    WriteLayout("MSGBOX.GUI", box);
    PcxDesc background;
    background.xmax = 639, background.ymax = 479;
    background.body = PlainPcxBody(std::vector<uint8_t>(640 * 480, 0));
    for (const char* name : {"scorebg", "ReportError"})
      ASSERT_TRUE(folder_->WriteFile(std::string("bitmaps/") + name + ".PCX", BuildPcxBytes(background)));
    Campaign_Create(kGameTypeMultiplayer);
  }
  // Reporting ends before the campaign is replaced, and the base goes last. The online settings
  // are cleared because a player name left in them would let Start succeed in a later test that
  // expects 4.
  void TearDown() override {
    Reporter_Terminate();
    Campaign_Create(kGameTypeNone);
    FrontEnd_FreeBackgrounds();
    Game_FreeOffscreen();
    Online_GetConfig() = OnlineConfig{};
    GuiTest::TearDown();
  }
  int Start() {
    const char* const* names = nullptr;
    return Reporter_Start(&count_, &names);
  }
  Gadget& Named(const std::string& name) { return Top()->gadgets[Gui_FindGadget(Top()->gadgets, name.c_str())]; }
  // Imitates a click: stores the gadget's index in activated and runs the top panel's handler. A
  // handler keeps its panel open by setting activated below zero; otherwise the panel is closed
  // here, unless the handler left none open.
  void Activate(const char* name) {
    Gui()->activated = Gui_FindGadget(Top()->gadgets, name);
    Top()->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }

  FatalTrap trap_;
  int32_t count_ = -1;
};

// Start returns 0 even when no library can be loaded, only with no services. Reporter_Report then
// returns 0 too, though nothing receives the event, so its 0 is no proof of delivery;
// Reporter_IsLoaded tells the difference.
TEST_F(Reporter, WithoutTheLibraryEventsArePreparedAndGoNowhere) {
  EXPECT_EQ(Reporter_Report(kReportBattleRoom), 4) << "not started";
  EXPECT_EQ(Reporter_ReportChat("hello"), 4);
  ASSERT_TRUE(folder_->WriteFile("reporter.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'}));
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(Reporter_IsLoaded(), 0) << "a file that is no library loads nothing";
  EXPECT_EQ(Reporter_Report(kReportPlayerJoined), 0);
  EXPECT_EQ(Reporter_ReportChat("hello"), 4);
  Reporter_IntervalTimer();
  Reporter_Terminate();
  EXPECT_EQ(Reporter_Report(kReportPlayerJoined), 4);
  EXPECT_EQ(NetGui_StartScoreReporting(), 0) << "no services: no choice to make";
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

// With the IPX provider Start gives 4 until playerName is filled, and a refused Start leaves
// reporting off, so Report gives 4 as well. TCP/IP needs no name.
TEST_F(Reporter, SomeConnectionsReportOnlyForAnOnlinePlayer) {
  // The IPX provider's id, as the provider screen chose it.
  const uint8_t ipx[16] = {0x00, 0xC4, 0x5B, 0x68, 0x2C, 0x9D, 0xCF, 0x11, 0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3};
  std::memcpy(g_gameState->connect.connectionProvider, ipx, 16);
  EXPECT_EQ(Start(), 4);
  EXPECT_EQ(Reporter_Report(kReportPlayerJoined), 4);
  std::strcpy(Online_GetConfig().nickname, "Quillon");
  EXPECT_EQ(Start(), 4) << "the nickname is not the online player name";
  std::strcpy(Online_GetConfig().playerName, "Quillon");
  EXPECT_EQ(Start(), 0);
  std::memcpy(g_gameState->connect.connectionProvider, kDpProviderTcpIp, 16);
  Online_GetConfig() = OnlineConfig{};
  EXPECT_EQ(Start(), 0);
}

TEST_F(Reporter, AReportNamesTheChosenProviderAndALobbyConnectsOverTcpIp) {
  FakeReporterScope reporter({"Ladder"});
  const uint8_t serial[16] = {0x60, 0x68, 0x1D, 0x0F, 0xD9, 0x88, 0xCF, 0x11, 0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E};
  std::memcpy(g_gameState->connect.connectionProvider, serial, 16);
  std::strcpy(Online_GetConfig().playerName, "Quillon");
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Reporter_Report(kReportBattleRoom), 0);
  ASSERT_EQ(reporter.fake.reports.size(), 1u);
  EXPECT_EQ(reporter.fake.reports[0].provider, std::vector<uint8_t>(serial, serial + 16));
  // The name goes while connectionProvider still holds the serial id, so the provider in the next
  // report depends on the lobby flag.
  Online_GetConfig() = OnlineConfig{};
  g_gameState->screenFlags |= kScreenLobbyLaunch;
  EXPECT_EQ(Start(), 0) << "a lobby's connection is not the serial one";
  ASSERT_EQ(Reporter_Report(kReportBattleRoom), 0);
  EXPECT_EQ(reporter.fake.reports.back().provider, std::vector<uint8_t>(kDpProviderTcpIp, kDpProviderTcpIp + 16));
  g_gameState->screenFlags &= uint16_t(~kScreenLobbyLaunch);
}

// Both controllers are remote, so only info[kNetInfoController] can tell the two players apart.
// Both get flag 1, and the computer player adds 2, giving 3.
TEST_F(Reporter, AnotherMachinesComputerPlayerIsReportedAsAComputer) {
  FakeReporterScope reporter({"Ladder"});
  ASSERT_EQ(Start(), 0);
  Player& human = Fixture_AddPlayer(1, kControllerRemote, 31);
  human.info[kNetInfoController] = kNetInfoHuman;
  Player& ai = Fixture_AddPlayer(3, kControllerRemote, 32);
  ai.info[kNetInfoController] = kNetInfoComputer;
  ASSERT_EQ(Reporter_Report(kReportPlayerJoined), 0);
  ASSERT_EQ(reporter.fake.reports.size(), 1u);
  EXPECT_EQ(reporter.fake.reports[0].players[1].flags, 1);
  EXPECT_EQ(reporter.fake.reports[0].players[3].flags, 1 | 2);
}

// Later steps reuse the session for chat, the timer, a stop and a restart. Their order matters:
// the fake's list of reports keeps growing, and back() has to be the newest.
TEST_F(Reporter, AReportCarriesEveryPlayerAndItsScores) {
  FakeReporterScope reporter({"Ladder", "League"});
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(count_, 2);
  EXPECT_EQ(reporter.fake.product, "Kelvane");
  EXPECT_EQ(Reporter_IsLoaded(), 1);
  GameState& gs = *g_gameState;
  Player& me = Fixture_AddPlayer(0, kControllerHuman, 7);
  std::strcpy(me.name, "Tamsin");
  Player_SetInfoWord(&me, kNetInfoFlags, kNetInfoHostBit);
  me.info[kNetInfoSide] = 1;
  me.kills = 12;
  me.losses = 3;
  me.totalEnergyProduced = 1234.9;
  me.metalWasted = 55.5;
  me.commanderKills = 1;
  me.alliances[2] = 1;
  Player& ai = Fixture_AddPlayer(2, kControllerComputer, 8);
  ai.alliances[0] = 1;
  // Not added as a player: the unit count alone gets this slot into the report, which makes
  // playerCount 3.
  Player& gone = gs.players[5];  // left, but made units
  gone.unitsCreated = 4;
  gs.localPlayer = 0;
  // These feed the score: 3600 ticks are 60 units, 60 x 0.5 = 30, and 12 kills x 2.0 = 24,
  // together 54.
  gs.clock.gameTime = 3600;
  gs.campaign->timeMul = 0.5f;
  gs.campaign->killMul = 2.0f;
  gs.gameFlags = kGameFlagWon;
  std::snprintf(gs.netContext.gameName, sizeof gs.netContext.gameName, "%-16s", "Harbour");
  gs.netContext.sessionDesc[8] = 0xAB;
  ASSERT_EQ(Reporter_Report(kReportBattleRoom), 0);
  ASSERT_EQ(reporter.fake.reports.size(), 1u);
  const FakeReportCall& call = reporter.fake.reports[0];
  EXPECT_EQ(call.type, kReportBattleRoom);
  EXPECT_EQ(call.sessionName, "Harbour") << "the blanks at its end become zero bytes";
  EXPECT_EQ(call.instance[0], 0xAB);
  EXPECT_EQ(call.localSlot, 0);
  EXPECT_EQ(call.playerCount, 3);
  EXPECT_STREQ(call.players[0].name, "Tamsin");
  EXPECT_EQ(call.players[0].dpid, 7);
  EXPECT_EQ(call.players[0].flags, 1 | 8);
  EXPECT_STREQ(call.players[0].side, "Zede");
  EXPECT_EQ(call.players[0].allyCount, 1);
  EXPECT_EQ(call.players[2].flags, 1 | 2);
  EXPECT_STREQ(call.players[2].side, "Raz");
  EXPECT_EQ(call.players[5].flags, 0) << "not present, listed for its units";
  EXPECT_EQ(call.scores[0], 54);
  // Fractions are cut, not rounded: 1234.9 energy becomes 1234 and 55.5 wasted metal becomes 55.
  const int32_t mine[kReporterScoreLines] = {12, 3, 1234, 0, 0, 55, 1, 0, 1};
  for (int k = 0; k < kReporterScoreLines; ++k) EXPECT_EQ(call.lines[0][size_t(k)].value, mine[k]) << k;
  EXPECT_STREQ(call.lines[0][2].name, "Energy Produced");
  EXPECT_STREQ(call.lines[0][8].name, "I am Winner");
  EXPECT_EQ(call.lines[2][8].value, 1) << "a local computer player wins with the game";
  // Chat and the timer go to the library; the library may ask for a report itself.
  EXPECT_EQ(Reporter_ReportChat("gg"), 0);
  ASSERT_EQ(reporter.fake.chats.size(), 1u);
  EXPECT_EQ(reporter.fake.chats[0], (std::pair<std::string, std::string>{"Tamsin", "gg"}));
  Reporter_IntervalTimer();
  EXPECT_EQ(reporter.fake.timers, 1);
  ASSERT_NE(reporter.fake.reportCallback, nullptr);
  EXPECT_EQ(reporter.fake.reportCallback(kReportAlliance), 0);
  EXPECT_EQ(reporter.fake.reports.back().type, kReportAlliance);
  // Leaving the session reports it, then ends reporting; the next session starts it again.
  EXPECT_EQ(Reporter_Report(kReportSessionLeft), 0);
  Reporter_Terminate();
  EXPECT_EQ(reporter.fake.reports.back().type, kReportSessionLeft);
  EXPECT_EQ(reporter.fake.terminated, 1);
  EXPECT_EQ(Reporter_IsLoaded(), 0);
  EXPECT_EQ(Reporter_Report(kReportSessionLeft), 4);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Reporter_IsLoaded(), 1);
  EXPECT_EQ(Reporter_Report(kReportBattleRoom), 0);
  EXPECT_EQ(reporter.fake.reports.back().type, kReportBattleRoom);
}

// Round 0 makes the library's initialisation fail, round 1 changes its version. Start still
// returns 0 both times, with no services. The scope sits inside the loop so that each round counts
// its terminations from a fresh fake.
TEST_F(Reporter, ALibraryThatDeclinesIsUnloadedWithoutAMessage) {
  for (int declines : {0, 1}) {
    FakeReporterScope reporter({"Ladder"});
    if (declines) reporter.fake.version = 3;
    else reporter.fake.initResult = 4;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(Reporter_IsLoaded(), 0);
    EXPECT_EQ(reporter.fake.terminated, 1);
    EXPECT_EQ(reporter.fake.reportCallback, nullptr);
    EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  }
}

// A check box's number is its service's bit in the mask that OK passes to the library. OK also
// moves the front end on according to where it stood: from sub-state 1 to 17, from 20 to 21.
TEST_F(Reporter, TheServiceChoiceEnablesTheCheckedServices) {
  FakeReporterScope reporter({"Ladder", "League", "Ranks"});
  g_gameState->cursorIndex = 5;
  ASSERT_EQ(NetGui_StartScoreReporting(), 1);
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "REPORT.GUI"));
  EXPECT_EQ(g_gameState->cursorIndex, 5) << "the cursor comes back";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Named("CHK" + std::to_string(i)).active, 1);
    EXPECT_EQ(Named("SERVICE" + std::to_string(i)).active, 1);
  }
  EXPECT_EQ(Named("CHK3").active, 0);
  EXPECT_STREQ(Named("SERVICE2").button.text, "Ranks");
  Named("CHK0").button.status = 1;
  Named("CHK2").button.status = 1;
  Named("CHK5").button.status = 1;  // hidden: does not count
  Activate("CHK0");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "REPORT.GUI")) << "a check box keeps the panel open";
  g_gameState->frontEnd.subState = 1;
  Activate("OK");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  // Services 0 and 2 give 1 + 4 = 5; had hidden box 5 counted, the mask would be 37.
  EXPECT_EQ(reporter.fake.enabled, std::vector<uint32_t>{5u});
  EXPECT_EQ(g_gameState->frontEnd.subState, 17) << "go on to create the session";
  // From a joined session the front end goes on to sub-state 21.
  ASSERT_EQ(NetGui_StartScoreReporting(), 1);
  g_gameState->frontEnd.subState = 20;
  Activate("OK");
  EXPECT_EQ(g_gameState->frontEnd.subState, 21);
}

// The empty braces leave the other entries null. Start answers 2 here, unlike the 0 for a library
// that declines.
TEST_F(Reporter, ALibraryLackingAnEntryCannotStartReporting) {
  ReporterLibrary partial{};
  partial.enable = [](uint32_t) { return int32_t(0); };
  Reporter_SetBuiltInLibrary(&partial);
  EXPECT_EQ(Start(), 2);
  Reporter_SetBuiltInLibrary(nullptr);
  EXPECT_EQ(Reporter_IsLoaded(), 0);
  EXPECT_EQ(count_, 0);
}

TEST_F(Reporter, OnlyAMultiplayerGameReports) {
  FakeReporterScope reporter({"Ladder"});
  Campaign_Create(kGameTypeSkirmish);
  EXPECT_EQ(NetGui_StartScoreReporting(), 0);
  EXPECT_EQ(Reporter_IsLoaded(), 0);
}

TEST_F(Reporter, TheLibrarysMessagesGoToTheMessageLogOrABox) {
  FakeReporterScope reporter({"Ladder"});
  ASSERT_EQ(Start(), 0);
  ASSERT_NE(reporter.fake.messageCallback, nullptr);
  g_gameState->screenFlags = 0;
  EXPECT_EQ(reporter.fake.messageCallback("Scores sent", 0), 1);
  const PlayerMessageRing& ring = g_gameState->messages;
  ASSERT_NE(ring.head, ring.tail);
  // head is the slot after the newest message, so the newest is one before it; adding the ring
  // size keeps the index from going negative when head is 0.
  EXPECT_STREQ(ring.entries[(ring.head + kMessageRingSize - 1) % kMessageRingSize].text, "Scores sent");
  EXPECT_EQ(g_gameState->screenFlags & kScreenRefresh, kScreenRefresh);
  EXPECT_EQ(reporter.fake.messageCallback("other", 7), 1);
  reporter.fake.messageCallback("Server busy", 1);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "MSGBOX.GUI"));
}

}  // namespace
