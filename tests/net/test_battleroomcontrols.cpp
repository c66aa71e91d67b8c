/*
 * Drives the battle room screen as a player at this machine would and checks the outcome in the
 * player records, the gadgets, the message log and the in-process outbox. A test first picks the
 * host with MakeHost, since the host's option word sets what the others may do, then opens the
 * room and activates gadgets by name. An activation runs the panel's handler at once, while some
 * results, such as a switch's new stage or the text of a blocked slot, are read after
 * NetGui_UpdateBattleRoom has run. A few tests call the team and slider functions directly instead
 * of going through a gadget.
 */
#include "net/battleroomcontrols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "net/battleroom.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "tests/support/battleroom_fixture.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/messagelog.h"

namespace {

// The battle room open on this machine's human in slot 0 (DPID 20); the host unless a test
// puts the host bit elsewhere.
class RoomControls : public BattleRoomTest {
 protected:
  // Replaces the whole word, so a caller that wants to keep other bits must combine them with
  // Options(p) first. It bypasses the handlers: a test that needs the screen to follow has to ask
  // for a refresh itself.
  static void SetOptions(Player& p, uint16_t word) { Player_SetInfoWord(&p, kNetInfoOptions, word); }
  static bool AlliedVictory(const Player& p) {
    return Player_GetInfoWord(&p, kNetInfoSecondFlags) & kSecondFlagAlliedVictory;
  }
  // The outbox is cleared last, so Sent reports only what was sent after the room opened. A failed
  // assertion here returns from Open alone; the calling test still runs on.
  void Open() {
    NetGui_OpenBattleRoom();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI"));
    Net_Outbox().clear();
  }
  int Stage(const std::string& name) { return Gui_GetButtonStage(Gui(), name.c_str()); }
  // The result is copied into a std::string before the local buffer goes away. A null text reads
  // as an empty string, so a test cannot tell the two apart.
  std::string Text(const std::string& name) {
    char buffer[kGadgetTextLength];
    const char* text = Gui_GetGadgetText(Gui(), name.c_str(), buffer);
    return text ? text : "";
  }
  // Does by hand what a click leads to: names the activated gadget and calls the handler of
  // whichever panel is on top. No press is simulated, so a button's own stage does not move here.
  void Activate(const std::string& name) {
    const int index = Index(name);
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Top()->handler(Gui());
    // A handler keeps its panel open by leaving a negative index in activated; otherwise the panel
    // is closed here. Top() is asked again because the handler may have closed or replaced the
    // panel.
    if (Gui()->activated >= 0 && Top()) Gui_ClosePanel(Gui());
  }
  // An activation and the frame after it, whose refresh shows the change.
  void Click(const std::string& name) {
    Activate(name);
    NetGui_UpdateBattleRoom();
  }
  // Keeps the order of sending, so back() is the latest message of the type. Empty messages are
  // skipped before byte 0, the type, is read.
  std::vector<NetMessage> Sent(uint8_t type) {
    std::vector<NetMessage> out;
    for (const NetMessage& m : Net_Outbox())
      if (!m.bytes.empty() && m.bytes[0] == type) out.push_back(m);
    return out;
  }
  static std::string Newest() {
    const PlayerMessageRing& ring = g_gameState->messages;
    // The newest entry lies just before head. Adding the ring size first keeps the index from
    // going below zero: with head at 0 it gives kMessageRingSize - 1.
    return ring.entries[(ring.head + kMessageRingSize - 1) % kMessageRingSize].text;
  }
};

TEST_F(RoomControls, TheOptionSwitchesCycleTheHostsOptionWord) {
  MakeHost(P(0));
  Open();
  SetOptions(P(0), 0);
  // Commander rule 0, 1, 2, 0.
  for (int want : {1, 2, 0}) {
    Click("COMMANDER");
    EXPECT_EQ((Options(P(0)) & kOptionCommanderMask) >> kOptionCommanderShift, want);
    EXPECT_EQ(Stage("COMMANDER"), want) << "shown at the refresh";
  }
  // Line of sight (bit 9, bit 10): (1,1) -> (1,0) -> (0,0) -> (1,1), stages 0, 1, 2, 0.
  SetOptions(P(0), kOptionLineOfSight | kOptionLosType);
  // SetOptions did not touch the button, so the stages are shown again before the starting stage
  // is checked.
  NetGui_ShowOptionStages();
  EXPECT_EQ(Stage("LOSTYPE"), 0);
  const struct {
    uint16_t bits;
    int stage;
  } steps[] = {{kOptionLineOfSight, 1}, {0, 2}, {kOptionLineOfSight | kOptionLosType, 0}};
  for (const auto& s : steps) {
    Click("LOSTYPE");
    EXPECT_EQ(Options(P(0)) & (kOptionLineOfSight | kOptionLosType), s.bits);
    EXPECT_EQ(Stage("LOSTYPE"), s.stage);
  }
  // Two-way switches.
  Click("CHEATING");
  Click("FIXEDLOC");
  // SetOptions above left both bits clear, so one click on each turns it on. The mask keeps the
  // line of sight bits out of the comparison.
  EXPECT_EQ(Options(P(0)) & (kOptionCheating | kOptionFixedLocations), kOptionCheating | kOptionFixedLocations);
  EXPECT_EQ(Stage("CHEATING"), 1);
  // MAPPING and GAMEOPEN read the stage the click moved the switch to.
  Gui_SetButtonStage(Gui(), "MAPPING", 0);
  Click("MAPPING");
  EXPECT_TRUE(Options(P(0)) & kOptionMapping);
  // Stage 0 of GAMEOPEN sets the closed bit, so the bit is the reverse of the gadget's name. The
  // stage is set by hand because Click does not advance it.
  Gui_SetButtonStage(Gui(), "GAMEOPEN", 0);
  Click("GAMEOPEN");
  EXPECT_TRUE(Options(P(0)) & kOptionClosed);
  EXPECT_EQ(Stage("GAMEOPEN"), 0);
  // Watching allowed, then not: a watcher stops watching.
  Click("WATCHING");
  EXPECT_TRUE(Options(P(0)) & kOptionAllowWatching);
  // The host is made a watcher by hand so that the second click has two bits to clear. The check
  // below fails if either one survives.
  SetOptions(P(0), Options(P(0)) | kOptionWatcher);
  Click("WATCHING");
  EXPECT_FALSE(Options(P(0)) & (kOptionAllowWatching | kOptionWatcher));
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI")) << "every switch keeps the room open";
  EXPECT_FALSE(Sent(kMsgPlayerInfo).empty());
}

TEST_F(RoomControls, TheHostBlocksAnEmptySlotAndOpensItWithAComputerPlayer) {
  MakeHost(P(0));
  P(0).info[kNetInfoLogo] = kNoLogo;  // none chosen: counts as logo 9 taken
  Open();
  // Blocking takes the empty slot out of the player limit, which the next activation gives back:
  // 9, then 10.
  Activate("PLAYER3");
  EXPECT_EQ(P(3).controller, kSlotBlocked);
  EXPECT_EQ(P(3).dpid, -1);
  EXPECT_EQ(g_gameState->netContext.maxPlayers, 9);
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(Text("PLAYER3"), "[BLOCKED]");
  Activate("PLAYER3");
  EXPECT_EQ(g_gameState->netContext.maxPlayers, 10);
  EXPECT_EQ(P(3).controller, kControllerComputer) << "opened and, on the same click, a computer player";
  EXPECT_TRUE(P(3).inUse);
  EXPECT_EQ(P(3).info[kNetInfoLogo], 0) << "the lowest logo no player holds";
  // The first activation blocks slot 4 and the second opens it. No computer player follows this
  // time, because the one in slot 3 already belongs to this machine.
  Activate("PLAYER4");
  Activate("PLAYER4");
  EXPECT_EQ(P(4).controller, kControllerNone) << "one computer player per machine; the slot stays open";
}

TEST_F(RoomControls, AComputerPlayerStaysAtLeastOneSecond) {
  MakeHost(P(0));
  P(0).info[kNetInfoLogo] = 0;
  Open();
  Activate("PLAYER1");  // blocked
  Activate("PLAYER1");  // open, with a computer player
  ASSERT_EQ(P(1).controller, kControllerComputer);
  EXPECT_EQ(P(1).info[kNetInfoLogo], 1);
  // Advances by exactly the delay, which must still refuse the removal. One unit more, 31 in all,
  // allows it, so the comparison has to be strict.
  FakeClock_AdvanceUnits(kComputerRemoveDelay);
  Activate("PLAYER1");
  EXPECT_EQ(P(1).controller, kControllerComputer) << "30 units are not yet enough";
  FakeClock_AdvanceUnits(1);
  // Drops whatever adding the computer player sent, so that the single leave message counted below
  // can come only from the removal.
  Net_Outbox().clear();
  Activate("PLAYER1");
  EXPECT_EQ(P(1).controller, kControllerNone);
  EXPECT_FALSE(P(1).inUse);
  EXPECT_EQ(Sent(kMsgLeaveReason).size(), 1u);
}

TEST_F(RoomControls, AJoinerAddsOneComputerPlayerOnlyWhenTheHostAllows) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  Open();
  // A joiner has no blocking step: one activation of an empty slot adds the computer player, where
  // the host needs two.
  Activate("PLAYER2");
  EXPECT_EQ(P(2).controller, kControllerComputer);
  Activate("PLAYER3");
  EXPECT_EQ(P(3).controller, kControllerNone) << "one computer player per machine";
}

TEST_F(RoomControls, NoComputerPlayerUnderCommanderRuleTwoOrInAClosedGame) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  Open();
  // The rule is read from the host's word, not from that of the local player in slot 0.
  SetOptions(host, uint16_t(2 << kOptionCommanderShift));
  Activate("PLAYER2");
  EXPECT_EQ(P(2).controller, kControllerNone);
  // This overwrites the commander rule, so the closed bit alone has to stop the second attempt.
  SetOptions(host, kOptionClosed);
  Activate("PLAYER2");
  EXPECT_EQ(P(2).controller, kControllerNone);
  EXPECT_FALSE(P(2).inUse);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI"));
}

TEST_F(RoomControls, CommanderRuleTwoOnTheHostRemovesEveryComputerPlayer) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Remote(2, 31, "Quill", kNetInfoComputer);
  Open();
  // Slot 2 already holds a computer player set up as a remote one, and this adds a local one in
  // slot 3. The rule must remove both.
  Activate("PLAYER3");
  Activate("PLAYER3");
  ASSERT_EQ(P(3).controller, kControllerComputer);
  SetOptions(P(0), uint16_t(2 << kOptionCommanderShift));
  // The option word was changed behind the handler's back, so the refresh is requested by hand.
  // The removal then happens inside the update.
  g_gameState->multiSetupFlags |= kMultiSetupRefresh;
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(P(1).dpid, 30) << "the human stays";
  for (int i = 0; i < kPlayerSlots; ++i) EXPECT_NE(P(i).controller, kControllerComputer) << i;
  // Looks for DPID 31 in every slot, so a player that was moved or lost only its controller value
  // would still be noticed.
  for (int i = 0; i < kPlayerSlots; ++i) EXPECT_FALSE(P(i).inUse && P(i).dpid == 31) << i;
}

TEST_F(RoomControls, TheSideButtonCyclesThroughTheSidesThenWatching) {
  MakeHost(P(0));
  SetOptions(P(0), kOptionAllowWatching);
  Open();
  // With two sides and watching allowed the cycle has three steps: side 1, then watcher with side
  // 0, then plain side 0. Without watching it is just 1, 0.
  Activate("SIDE0");
  EXPECT_EQ(P(0).info[kNetInfoSide], 1);
  Activate("SIDE0");
  EXPECT_EQ(P(0).info[kNetInfoSide], 0);
  EXPECT_TRUE(Options(P(0)) & kOptionWatcher) << "past the last side the host allows watching";
  Activate("SIDE0");
  EXPECT_FALSE(Options(P(0)) & kOptionWatcher);
  EXPECT_EQ(P(0).info[kNetInfoSide], 0);
  // Without watching the sides go round.
  SetOptions(P(0), 0);
  Activate("SIDE0");
  Activate("SIDE0");
  EXPECT_EQ(P(0).info[kNetInfoSide], 0);
  EXPECT_FALSE(Options(P(0)) & kOptionWatcher);
}

TEST_F(RoomControls, AllyTogglesTheAllianceAndSaysSo) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  Activate("ALLY1");
  EXPECT_EQ(P(0).alliances[1], 1);
  const std::vector<NetMessage> told = Sent(kMsgAlliance);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].to, 30);
  // The type is followed by the two DPIDs, 20 and 30, as four bytes each with the low byte first,
  // then the new alliance value. The last four bytes are 0 here and hold 1 when the break comes
  // from a team change.
  EXPECT_EQ(told[0].bytes, (std::vector<uint8_t>{kMsgAlliance, 20, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_NE(Newest().find("allied with Orrin"), std::string::npos) << Newest();
  Activate("ALLY1");
  EXPECT_EQ(P(0).alliances[1], 0);
  EXPECT_NE(Newest().find("broke alliance with Orrin"), std::string::npos) << Newest();
}

TEST_F(RoomControls, BreakingWithATeamMateLeavesTheTeam) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  // The teams are set before Open, so the alliance asserted below already exists when the button
  // is pressed.
  P(0).team = 3;
  P(1).team = 3;
  Open();
  ASSERT_EQ(P(0).alliances[1], 1) << "team mates are allied";
  Activate("ALLY1");
  EXPECT_EQ(P(0).team, kNoTeam);
  const std::vector<NetMessage> teams = Sent(kMsgPlayerTeam);
  ASSERT_FALSE(teams.empty());
  // Type, DPID 20 in four bytes, then the team byte. The latest team message is the one that must
  // carry kNoTeam.
  EXPECT_EQ(teams.back().bytes, (std::vector<uint8_t>{kMsgPlayerTeam, 20, 0, 0, 0, kNoTeam}));
  EXPECT_FALSE(AlliedVictory(P(0)));
}

TEST_F(RoomControls, TheTeamButtonPutsPlayersOnATeamAndAlliesThemBothWays) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  P(1).team = 0;
  Open();
  // A lone member shows stage 2 x team + 1, so team 0 gives 1 and team 1 gives 3. From two members
  // on it is 2 x team. No team is number 5 and shows 10.
  EXPECT_EQ(Stage("TEAMICONS1"), 1) << "alone on team 0";
  EXPECT_EQ(Stage("TEAMICONS0"), 10) << "no team";
  Activate("TEAMICONS0");  // team 5 -> 0
  EXPECT_EQ(P(0).team, 0);
  // Joining must write both records, each in alliances and in netSlots, not only the record of the
  // player who pressed the button.
  EXPECT_EQ(P(0).alliances[1], 1);
  EXPECT_EQ(P(0).netSlots[1], 1);
  EXPECT_EQ(P(1).alliances[0], 1);
  EXPECT_EQ(P(1).netSlots[0], 1);
  EXPECT_TRUE(AlliedVictory(P(0)));
  EXPECT_TRUE(AlliedVictory(P(1)));
  EXPECT_EQ(Stage("TEAMICONS0"), 0) << "two members: stage 2 x team";
  EXPECT_EQ(Stage("TEAMICONS1"), 0);
  ASSERT_FALSE(Sent(kMsgPlayerTeam).empty());
  EXPECT_EQ(Sent(kMsgPlayerTeam).back().bytes, (std::vector<uint8_t>{kMsgPlayerTeam, 20, 0, 0, 0, 0}));
  // Team 0 -> 1: the player breaks with its mate, both ways, and is alone on team 1.
  Net_Outbox().clear();
  Activate("TEAMICONS0");
  EXPECT_EQ(P(0).team, 1);
  EXPECT_EQ(P(0).alliances[1], 0);
  EXPECT_EQ(P(0).netSlots[1], 0);
  EXPECT_FALSE(AlliedVictory(P(0)));
  EXPECT_EQ(Stage("TEAMICONS0"), 3);
  // One message per broken alliance. Its trailing field is 1 here, unlike a press of the ALLY
  // button.
  ASSERT_EQ(Sent(kMsgAlliance).size(), 1u);
  EXPECT_EQ(Sent(kMsgAlliance)[0].bytes, (std::vector<uint8_t>{kMsgAlliance, 20, 0, 0, 0, 30, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(RoomControls, TeamRulesWithoutTheScreen) {
  Remote(1, 30, "Orrin");
  Remote(2, 31, "Pell");
  Remote(3, 32, "Quill", kNetInfoComputer);
  P(0).team = 4;
  P(2).team = 4;
  // Works from the team numbers alone, with no panel open: slots 0 and 2 share team 4 and become
  // allies, while slot 1 has no team and stays apart.
  Net_ApplyTeamAlliances();
  EXPECT_EQ(P(2).alliances[0], 1);
  EXPECT_EQ(P(0).alliances[2], 1);
  EXPECT_EQ(P(0).alliances[1], 0);
  EXPECT_TRUE(AlliedVictory(P(0)));
  EXPECT_FALSE(AlliedVictory(P(1))) << "no team";
  EXPECT_EQ(Net_CountTeamMembers(4), 2);
  EXPECT_EQ(Net_CountTeamMembers(5), 0);
  // A number far outside the teams must count as empty.
  EXPECT_EQ(Net_CountTeamMembers(200), 0);
  EXPECT_FALSE(Net_AllOnOneTeam());
  P(1).team = P(3).team = 4;
  EXPECT_TRUE(Net_AllOnOneTeam()) << "humans and the computer player";
  // During a game a team counts only the players still alive.
  g_gameState->networkFlags |= kNetFlagStartRequested;
  // Having created units and having none left marks the player as out, so the count falls from 4
  // to 3. The unit counts of the other three are left as they were.
  P(3).unitsCreated = 5;
  P(3).unitsAlive = 0;
  EXPECT_EQ(Net_CountTeamMembers(4), 3);
  g_gameState->networkFlags &= uint16_t(~kNetFlagStartRequested);
}

TEST_F(RoomControls, DuringAGameTheTeamIconsListOnlyThePlayersStillAlive) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Remote(2, 31, "Pell");
  Open();
  for (int i = 0; i < 3; ++i) P(i).info[kNetInfoLogo] = uint8_t(i);
  P(0).team = P(2).team = 1;
  P(1).team = 1;
  P(1).unitsCreated = 4;  // all lost
  P(1).unitsAlive = 0;
  // Stage 7 is a marker: a row that still shows it afterwards was not written by the call.
  for (int i = 0; i < 3; ++i) Gui_SetButtonStage(Gui(), ("TEAMICONS" + std::to_string(i)).c_str(), 7);
  g_gameState->networkFlags |= kNetFlagStartRequested;
  // Living players fill the rows without gaps. Slot 0 takes row 0, slot 1 is skipped as dead, slot
  // 2 moves up to row 1 and row 2 is left alone.
  NetGui_ShowTeamIcons();
  g_gameState->networkFlags &= uint16_t(~kNetFlagStartRequested);
  EXPECT_EQ(Stage("TEAMICONS0"), 2) << "team 1 with two living members";
  EXPECT_EQ(Stage("TEAMICONS1"), 2) << "the second living player, counted on";
  EXPECT_EQ(Stage("TEAMICONS2"), 7) << "no third row";
}

TEST_F(RoomControls, TheHostRejectsAPlayerAfterAskingYesOrNo) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Remote(2, 31, "Pell");
  Open();
  // On a slot held by another human the host's press only opens the question; nobody is removed
  // until it is answered.
  Activate("PLAYER1");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "YESORNO.GUI"));
  EXPECT_EQ(Text("TITLE"), "Reject Orrin?");
  EXPECT_EQ(Text("CHOICE1"), "Yes");
  Activate("TITLE");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "YESORNO.GUI")) << "any other gadget keeps the question";
  Activate("CHOICE2");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI"));
  EXPECT_EQ(P(1).dpid, 30);
  Activate("PLAYER2");
  // Cleared once the question is open, so the one leave message counted below belongs to the Yes.
  Net_Outbox().clear();
  Activate("CHOICE1");
  ASSERT_EQ(Sent(kMsgLeaveReason).size(), 1u);
  // The DPID inside is 31, the rejected player's, not the host's 20.
  EXPECT_EQ(Sent(kMsgLeaveReason)[0].bytes, (std::vector<uint8_t>{kMsgLeaveReason, 31, 0, 0, 0, kLeaveRejected}));
  EXPECT_FALSE(P(2).inUse);
}

TEST_F(RoomControls, TheChatInputSaysTheLineOrShowsTheSyncStatus) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  Gui_SetGadgetText(Gui(), "MESSAGE", "hello all", 0);
  Activate("MESSAGE");
  ASSERT_EQ(Sent(kMsgChat).size(), 1u);
  EXPECT_EQ(Newest(), "<Tamsin> hello all");
  EXPECT_EQ(Text("MESSAGE"), "");
  Net_Outbox().clear();
  // The line is taken as a command: no chat goes out and its answer appears in the local message
  // log.
  Gui_SetGadgetText(Gui(), "MESSAGE", "+SyncErr", 0);
  Activate("MESSAGE");
  EXPECT_TRUE(Sent(kMsgChat).empty());
  EXPECT_EQ(Newest(), "OK");
  Activate("MESSAGE");  // empty: nothing said
  EXPECT_TRUE(Sent(kMsgChat).empty());
}

TEST_F(RoomControls, TheLogoButtonAsksForTheNextLogo) {
  MakeHost(P(0));
  P(0).info[kNetInfoLogo] = 3;
  Open();
  Activate("LOGO0");
  EXPECT_EQ(P(0).info[kNetInfoLogo], 4);
  P(0).info[kNetInfoLogo] = 9;
  Activate("LOGO0");
  EXPECT_EQ(P(0).info[kNetInfoLogo], 0) << "after 9 comes 0";
}

TEST_F(RoomControls, TheDisplayModeButtonStepsThroughTheOfferedModes) {
  MakeHost(P(0));
  Open();
  EnvModeList offered{};
  ASSERT_EQ(Env_ListDisplayModes(&offered), 1);
  // With fewer than three modes the steps below would wrap too early and the expected widths would
  // not hold.
  ASSERT_GE(offered.count, 3);  // 640 x 480, 800 x 600 and 1024 x 768 at least
  Activate("RES0");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoDisplayWidth), 1024);
  EXPECT_EQ(g_gameState->settings.displayModeHeight, 768);
  // The button number stays set for the activations that follow: two steps back lead from 1024 to
  // 640, and a third wraps to the last offered mode.
  Gui_SetPressButton(Gui(), 2);  // the right button goes back
  Activate("RES0");
  Activate("RES0");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoDisplayWidth), 640);
  Activate("RES0");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoDisplayWidth), offered.modes[offered.count - 1].width) << "wraps";
  // A mode the display does not offer changes nothing.
  Player_SetInfoWord(&P(0), kNetInfoDisplayWidth, 720);
  Activate("RES0");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoDisplayWidth), 720);
}

TEST_F(RoomControls, AJoinersUnitSliderShowsTheHostsFigure) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  // Set before Open and different from the slider's 10, so the 75 expected below can come only
  // from the host's record.
  Player_SetInfoWord(&host, kNetInfoUnitsPerPlayer, 75);
  Open();
  Options_SetSliderValue(Gui(), "MAXUNITS", 10);
  // The slider callback is called directly. On a joiner it overrides the local position, in the
  // text and in the player's own record alike.
  NetGui_OnMaxUnitsSlider(Gui(), 0);
  EXPECT_EQ(Text("MAXUNITSTEXT"), "75");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoUnitsPerPlayer), 75);
}

}  // namespace
