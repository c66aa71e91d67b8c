/*
 * Drives the battle room the way the GUI and the network do, by calling panel handlers, delivering
 * messages and running frames, then reads back the gadgets, the players' blocks, the game state
 * and the outbox. A typical test sets up players and map files, opens the room, changes or
 * delivers something, runs a refresh or an activation and checks the result; that order matters
 * because opening picks the map and fills the local block. State lives behind the global game
 * state pointer and one shared outbox. One derived fixture feeds a configuration through the fake
 * online library before the opening; another keeps two game states and carries messages between
 * them by switching the pointer.
 */
#include "net/battleroom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/timers.h"
#include "foundation/gamestate.h"
#include "net/battleroomcontrols.h"
#include "net/messages.h"
#include "net/online.h"
#include "net/pacing.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "platform/files.h"
#include "platform/library.h"
#include "tests/support/archive_builder.h"
#include "tests/support/battleroom_fixture.h"
#include "tests/support/fake_online_control.h"
#include "tests/support/mission_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"

namespace {

// A network game in the battle room: this machine's human in slot 0 (DPID 20), hosts unless a
// test says otherwise; remote players follow per test.
class BattleRoom : public BattleRoomTest {
 protected:
  // Remote players of this suite run version 1.2.
  static Player& Remote(int slot, int32_t dpid, const char* name, uint8_t controller = kNetInfoHuman) {
    Player& p = BattleRoomTest::Remote(slot, dpid, name, controller);
    // The version takes two bytes, major then minor, so a test can turn a 1.2 peer into a 1.1 one
    // by changing the second byte alone.
    p.info[kNetInfoVersion] = 1;
    p.info[kNetInfoVersion + 1] = 2;
    return p;
  }
  // Bits are added to the word and none are cleared; a test that needs an option off writes the
  // word with Player_SetInfoWord instead.
  static void SetOptions(Player& p, uint16_t bits) { Player_SetInfoWord(&p, kNetInfoOptions, Options(p) | bits); }

  // A multiplayer map, "fenwick" unless named, in the content folder.
  void WriteMap(const std::string& name = "fenwick") {
    // The terrain and the mission must share a base name to make one map. The single schema is a
    // network one with two start positions. Call this before Open, which chooses from the maps it
    // finds; a failed ASSERT here leaves this helper, not the calling test.
    const TrnFile trn = BuildTrnFile(MakeTrnDesc(0x2000, 4, 6, [](int x, int z) { return x + z; }));
    ASSERT_TRUE(folder_->WriteFile("maps/" + name + ".TRN", trn.bytes));
    const MissionDesc mission{{{"Planet", "Moss"}}, {Fixture_StartSchema("Network 1", {{1, 1}, {3, 3}})}};
    ASSERT_TRUE(folder_->WriteFile("maps/" + name + ".PXM", Fixture_Text(Fixture_MissionPxm(mission))));
  }
  void Open() {
    // Players, files and options that the opening should see have to be in place before this call.
    NetGui_OpenBattleRoom();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI"));
  }
  Gadget& Rec(const std::string& name) {
    // Record 0 is the panel's own header, so a found gadget has an index above 0. A missing name
    // fails the test but still yields the header, which keeps the returned reference valid while
    // the test runs on.
    const int index = Index(name);
    EXPECT_GT(index, 0) << name;
    return Top()->gadgets[index > 0 ? index : 0];
  }
  std::string Text(const std::string& name) {
    char buffer[kGadgetTextLength];
    // A null answer becomes an empty string, so a test cannot tell a gadget without text from one
    // whose text is empty.
    const char* text = Gui_GetGadgetText(Gui(), name.c_str(), buffer);
    return text ? text : "";
  }
  int Stage(const std::string& name) { return Gui_GetButtonStage(Gui(), name.c_str()); }
  bool Shown(const std::string& name) { return Rec(name).active != 0; }
  bool Grayed(const std::string& name) {
    const Gadget& g = Rec(name);
    // The flag sits in a different member for each kind: bit 0 for buttons and labels, the whole
    // value for sliders. Other kinds count as not grayed, so a false answer says something for
    // these three kinds alone.
    switch (g.kind) {
      case GADGET_BUTTON: return g.button.grayed & 1;
      case GADGET_LABEL: return g.label.labelGrayed & 1;
      case GADGET_SLIDER: return g.slider.sliderGrayed != 0;
      default: return false;
    }
  }
  // Activates a gadget as the GUI does: the handler, then the close when not consumed.
  void Activate(const std::string& name) {
    const int index = Index(name);
    ASSERT_GT(index, 0) << name;
    // The handler learns from this index which gadget was clicked, so it is set first. A handler
    // that consumes the click makes it negative and the panel stays; otherwise the panel closes
    // here. Top is asked again because the handler may have closed the panel itself. Graying is
    // not looked at, so a grayed button's handler runs too.
    Gui()->activated = index;
    Top()->handler(Gui());
    if (Gui()->activated >= 0 && Top()) Gui_ClosePanel(Gui());
  }
  // The messages are copies, so they outlive a clearing of the outbox. The outbox gathers
  // everything since it was last emptied; tests that count messages clear it just before the step
  // they measure.
  std::vector<NetMessage> Sent(uint8_t type) {
    std::vector<NetMessage> out;
    for (const NetMessage& m : Net_Outbox())
      if (!m.bytes.empty() && m.bytes[0] == type) out.push_back(m);
    return out;
  }
  void Refresh() {
    // The flag asks for a full refresh, so the following frame brings the rows and buttons up to
    // date even if nothing else called for one.
    g_gameState->multiSetupFlags |= kMultiSetupRefresh;
    NetGui_UpdateBattleRoom();
  }
  void Deliver(int32_t from, std::vector<uint8_t> bytes) { Net_Deliver(from, bytes.data(), int(bytes.size())); }
  // Message 0x20 with the player's block as a peer sends it.
  static std::vector<uint8_t> InfoMessage(const Player& p) {
    std::vector<uint8_t> m(1 + kPlayerNetInfoSize, 0);
    m[0] = kMsgPlayerInfo;
    std::memcpy(m.data() + 1, p.info, kPlayerNetInfoSize);
    // Written after the copy, because the block's own DPID field need not match the player's; the
    // receiver then finds the sender's number in it.
    Bytes_PutU32(m.data() + 1 + kNetInfoDpid, uint32_t(p.dpid));
    return m;
  }
};

TEST_F(BattleRoom, OpeningBuildsTenRowsFromTheTemplates) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  // Every row sits 20 pixels below the one before, named by its slot digit.
  EXPECT_EQ(Rec("PLAYER0").ypos, 58 + 2) << "the local name is a label, 2 pixels lower";
  // 58 + 180 = 238, without the 2 extra pixels that the local name's label gets.
  EXPECT_EQ(Rec("PLAYER9").ypos, 58 + 9 * 20);
  EXPECT_EQ(Rec("TEAMICONS9").ypos, 58 + 9 * 20);
  EXPECT_EQ(Rec("PLAYER0").kind, GADGET_LABEL);
  EXPECT_EQ(Rec("PLAYER0").attribs, 1u | 0x08u) << "attribute 1 and the drop shadow of every label";
  EXPECT_EQ(Rec("PLAYER1").kind, GADGET_BUTTON);
  EXPECT_EQ(Rec("PLAYER1").attribs, 0x8000u);
  EXPECT_EQ(Rec("PING1").kind, GADGET_LABEL);
  EXPECT_EQ(Rec("RES0").kind, GADGET_BUTTON) << "the local display mode stays a button";
  EXPECT_EQ(Rec("RES1").kind, GADGET_LABEL);
  EXPECT_FALSE(Shown("PLAYERx"));
  EXPECT_FALSE(Shown("TEAMICONSx"));
  EXPECT_STREQ(Top()->gadgets[0].header.crdefault, "READY0");
  EXPECT_EQ(Rec("READY0").button.quickKey, 'R');
  // The rows as the refresh shows them.
  EXPECT_EQ(Text("PLAYER0"), "Tamsin");
  EXPECT_EQ(Text("PLAYER1"), "Orrin");
  EXPECT_EQ(Text("RES0"), "800x600") << "the display mode went into the block";
  // A remote player's ready button is visible as a sign of its state but cannot be pressed on this
  // machine.
  EXPECT_TRUE(Shown("READY1"));
  EXPECT_TRUE(Grayed("READY1"));
  EXPECT_FALSE(Grayed("READY0"));
  EXPECT_EQ(Text("PLAYER2"), "UNUSED");
  EXPECT_FALSE(Shown("READY2"));
  EXPECT_FALSE(Shown("LOGO2"));
  // An alliance can be offered to another player but not to oneself, so the local row has no such
  // button.
  EXPECT_TRUE(Shown("ALLY1"));
  EXPECT_FALSE(Shown("ALLY0"));
  // Starting values: 200 units (the slider holds 200 - 20), 1000 metal and energy.
  EXPECT_EQ(Text("MAXUNITSTEXT"), "200");
  EXPECT_EQ(Text("METALTEXT"), "1000");
  EXPECT_EQ(Text("ENERGYTEXT"), "1000");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoUnitsPerPlayer), 200);
  // The block counts metal and energy in hundreds, so 1000 is stored as 10, while the unit limit
  // is stored as it is.
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoStartMetal), 10);
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoStartEnergy), 10);
  EXPECT_FALSE(Grayed("COMMANDER"));
  EXPECT_FALSE(Grayed("METAL"));
  // No map in the folder.
  EXPECT_EQ(Text("MAPNAME"), "NOT SELECTED");
  // Colour 12 goes with a missing map; a map that is present and agrees with the host's is shown
  // in colour 0.
  EXPECT_EQ(Rec("MAPNAME").colorf, 12u);
  ASSERT_FALSE(Sent(kMsgPlayerInfo).empty());
  EXPECT_EQ(Sent(kMsgPlayerInfo)[0].from, 20);
}

TEST_F(BattleRoom, AJoinerSeesTheHostsOptionsAndFollowsItsSliders) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  Player_SetInfoWord(&host, kNetInfoUnitsPerPlayer, 120);
  Player_SetInfoWord(&host, kNetInfoStartMetal, 25);
  Player_SetInfoWord(&host, kNetInfoStartEnergy, 30);
  SetOptions(host, kOptionMapping | (2 << kOptionCommanderShift) | kOptionClosed);
  Open();
  for (const char* name : {"COMMANDER", "MAPPING", "LOSTYPE", "WATCHING", "CHEATING", "FIXEDLOC", "GAMEOPEN",
                           "MAXUNITS", "METAL", "ENERGY"})
    EXPECT_TRUE(Grayed(name)) << name;
  EXPECT_EQ(Text("MAP"), "View Map");
  EXPECT_EQ(Stage("COMMANDER"), 2);
  // A set mapping bit shows as stage 0, and so does the closed bit below, so these stages must not
  // be read as the bit's value.
  EXPECT_EQ(Stage("MAPPING"), 0);
  EXPECT_EQ(Stage("GAMEOPEN"), 0) << "closed";
  // The slider texts and this machine's own block are checked after a refresh, which takes over
  // the host's values: 25 and 30 in hundreds read 2500 and 3000.
  Refresh();
  EXPECT_EQ(Text("MAXUNITSTEXT"), "120");
  EXPECT_EQ(Text("METALTEXT"), "2500");
  EXPECT_EQ(Text("ENERGYTEXT"), "3000");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoStartMetal), 25);
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoUnitsPerPlayer), 120);
}

TEST_F(BattleRoom, CompactingMovesPlayersUpPastBlockedSlots) {
  Remote(3, 30, "Orrin");
  Remote(5, 31, "Pell");
  P(2).controller = kSlotBlocked;
  P(2).dpid = -1;
  P(0).alliances[3] = 1;
  // Orrin goes from slot 3 to the free slot 1. Pell, in slot 5, cannot have the blocked slot 2 and
  // takes slot 3, which Orrin has just left. Alliances are indexed by slot, so the entry set for
  // slot 3 has to move to 1, or it would end up naming Pell.
  NetGui_CompactSlots();
  EXPECT_EQ(P(1).dpid, 30);
  EXPECT_EQ(P(1).playerNumber, 1);
  EXPECT_EQ(P(2).controller, kSlotBlocked) << "a blocked slot keeps its place";
  EXPECT_EQ(P(3).dpid, 31);
  EXPECT_EQ(P(3).playerNumber, 3);
  EXPECT_EQ(P(5).controller, kControllerNone);
  EXPECT_EQ(P(5).dpid, -1);
  EXPECT_EQ(P(0).alliances[1], 1) << "the alliance follows the moved player";
  EXPECT_EQ(P(0).alliances[3], 0);
}

TEST_F(BattleRoom, CompactingKeepsTrackOfTheLocalPlayer) {
  // The fixture puts the local human in slot 0, so that slot is emptied by hand before the same
  // player is placed in slot 4.
  P(0).inUse = 0;
  P(0).controller = kControllerNone;
  P(0).dpid = -1;
  P(0).playerNumber = kNoPlayer;
  Local(4, kControllerHuman, 20, "Tamsin");
  g_gameState->localPlayer = 4;
  Remote(6, 30, "Orrin");
  NetGui_CompactSlots();
  // The stored index has to move from 4 to 0 with the player; otherwise code that looks up the
  // local player would read an emptied slot.
  EXPECT_EQ(g_gameState->localPlayer, 0);
  EXPECT_EQ(P(0).dpid, 20);
  EXPECT_EQ(P(1).dpid, 30);
}

TEST_F(BattleRoom, APlayerWhoLeavesMakesTheRowsBelowMoveUp) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Remote(2, 31, "Pell");
  Open();
  // The bytes are the type, the DPID of the player who leaves in four bytes with the lowest first,
  // and the reason. The frame that follows takes the player out, compacts the slots and redraws
  // the rows.
  Deliver(30, {kMsgLeaveReason, 30, 0, 0, 0, 2});
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(P(1).dpid, 31);
  EXPECT_EQ(Text("PLAYER1"), "Pell");
  EXPECT_EQ(Text("PLAYER2"), "UNUSED");
}

TEST_F(BattleRoom, OnlyTheHostAloneKeepsStartGrayed) {
  MakeHost(P(0));
  Open();
  Refresh();
  EXPECT_TRUE(Grayed("START"));
  EXPECT_TRUE(Shown("START")) << "synchronisation is complete";
}

TEST_F(BattleRoom, StartRefusesWhenEveryPlayerIsOnOneTeam) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  P(0).team = 2;
  P(1).team = 2;
  Open();
  Activate("START");
  // Activate closes a panel whose handler did not consume the click, so a refusal must consume it
  // as well as leave the start request and the started bit unset.
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI")) << "the room stays";
  EXPECT_NE(g_gameState->frontEnd.requestedSubState, kBattleRoomStartRequest);
  EXPECT_FALSE(Options(P(0)) & kOptionStarted);
}

TEST_F(BattleRoom, StartWithoutAMapOpensTheMapSelectionInstead) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  Activate("START");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI"));
  EXPECT_NE(g_gameState->frontEnd.requestedSubState, kBattleRoomStartRequest);
}

TEST_F(BattleRoom, TheHostStartsWhenAllAreReadyAndTheJoinerFollows) {
  WriteMap();
  MakeHost(P(0));
  Player& guest = Remote(1, 30, "Orrin");
  SetOptions(P(0), kOptionAllowWatching);
  Open();
  ASSERT_EQ(std::string(Campaign_GetMissionName()), "fenwick");
  EXPECT_STREQ(reinterpret_cast<const char*>(P(0).info), "fenwick") << "the map went into the block";
  EXPECT_EQ(Text("MAPNAME"), Campaign_GetMapDisplayName());
  EXPECT_EQ(Rec("MAPNAME").colorf, 0u);
  // The guest's block says it is ready and has the map.
  std::memcpy(guest.info, P(0).info, kNetInfoMapNameSize);
  Bytes_PutU32(guest.info + kNetInfoMapChecksum, Bytes_GetU32(P(0).info + kNetInfoMapChecksum));
  SetOptions(guest, kOptionReady);
  // Activate runs the handler alone and does not flip the button as a click would, so the pressed
  // state is set by hand first.
  Gui_SetButtonStatus(Gui(), "READY0", 1);
  Activate("READY0");
  EXPECT_TRUE(Options(P(0)) & kOptionReady);
  EXPECT_STREQ(Top()->gadgets[0].header.crdefault, "START") << "Enter now starts";
  // START's graying is worked out in the refresh, so it is checked after one.
  Refresh();
  EXPECT_FALSE(Grayed("START"));
  Net_Outbox().clear();
  Activate("START");
  EXPECT_EQ(g_gameState->frontEnd.requestedSubState, kBattleRoomStartRequest);
  EXPECT_TRUE(Options(P(0)) & kOptionStarted);
  EXPECT_EQ(g_gameState->settings.difficulty, 2);
  EXPECT_FALSE(Gui_IsTopPanel(Gui(), "LOUNGE2.GUI")) << "START lets the room close";
  EXPECT_EQ(g_gameState->battleRoom.chat, nullptr);
}

TEST_F(BattleRoom, StartCopiesTheHostsOptionsIntoTheRules) {
  WriteMap();
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  // The word is replaced rather than added to, which turns the unnamed options off and lets the
  // test expect losType 0. It is done after Open, which fills the block itself.
  Player_SetInfoWord(&P(0), kNetInfoOptions,
                     uint16_t(kOptionLineOfSight | (1 << kOptionCommanderShift) | kOptionMapping));
  // Orrin has not declared itself ready; Activate ignores graying, so START's handler still runs
  // and copies the rules.
  Activate("START");
  const GameRules& rules = g_gameState->gameRules;
  EXPECT_EQ(rules.lineOfSight, 1);
  EXPECT_EQ(rules.losType, 0);
  EXPECT_EQ(rules.commanderDeath, 1);
  EXPECT_EQ(rules.mapping, 1);
}

TEST_F(BattleRoom, ARemoteWatcherIsSentAwayAtTheStartWhenWatchingIsNotAllowed) {
  WriteMap();
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Remote(2, 31, "Pell");
  Open();
  Fixture_MakeWatcher(P(2));  // since the last refresh
  // Cleared so that the count below covers what START sends and nothing from the opening.
  Net_Outbox().clear();
  Activate("START");
  const std::vector<NetMessage> leave = Sent(kMsgLeaveReason);
  ASSERT_EQ(leave.size(), 1u);
  // The message names the watcher's DPID, 31, not the host's. A single message also shows that
  // Orrin, who plays, is not sent away.
  EXPECT_EQ(leave[0].bytes, (std::vector<uint8_t>{kMsgLeaveReason, 31, 0, 0, 0, kLeaveNoWatching}));
}

TEST_F(BattleRoom, AJoinerWhoseMapDiffersCannotBeReady) {
  WriteMap();
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  Open();
  std::memcpy(host.info, P(0).info, kNetInfoMapNameSize);
  // The name agrees but the checksum differs in its lowest bit, so a comparison by name alone
  // would wrongly find the maps equal.
  Bytes_PutU32(host.info + kNetInfoMapChecksum, Bytes_GetU32(P(0).info + kNetInfoMapChecksum) ^ 1);
  Gui_SetGadgetText(Gui(), "MAPNAME", "", 0);  // the name changes: the notice is said once
  Net_Outbox().clear();
  Refresh();
  ASSERT_EQ(Sent(kMsgChat).size(), 1u);
  // The text starts after the type byte.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(Sent(kMsgChat)[0].bytes.data() + 1)).find("does not have this map"),
            std::string::npos);
  EXPECT_TRUE(Grayed("MAP"));
  Gui_SetButtonStatus(Gui(), "READY0", 1);
  Activate("READY0");
  // The test pressed the button, so a status of 0 means the handler itself let it go again when it
  // refused.
  EXPECT_EQ(Gui_GetButtonStatusByIndex(Gui(), Index("READY0")), 0) << "released";
  EXPECT_FALSE(Options(P(0)) & kOptionReady);
  // Against a 1.1 host only the presence of the map counts.
  host.info[kNetInfoVersion + 1] = 1;
  Activate("READY0");
  EXPECT_TRUE(NetGui_HasHostMap());
}

TEST_F(BattleRoom, PrevMenuLeavesTheSession) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  Net_Outbox().clear();
  Activate("PREVMENU");
  EXPECT_EQ(g_gameState->frontEnd.requestedSubState, kFrontEndBack);
  ASSERT_EQ(Sent(kMsgLeaveReason).size(), 1u);
  // The leaver puts its own DPID, 20, in the message, so the others know whom to remove.
  EXPECT_EQ(Sent(kMsgLeaveReason)[0].bytes, (std::vector<uint8_t>{kMsgLeaveReason, 20, 0, 0, 0, kLeaveQuit}));
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(g_gameState->battleRoom.chat, nullptr);
  EXPECT_EQ(g_gameState->battleRoom.rowsBuilt, 0);
}

TEST_F(BattleRoom, ARejectedJoinerLeavesTheRoomInTheNextFrame) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  host.machineNumber = 1;
  Open();
  // The same message type that announces a departure here names this machine's DPID, 20, while it
  // comes from the host, 30. The room is left in the frame that follows, not during delivery.
  Deliver(30, {kMsgLeaveReason, 20, 0, 0, 0, kLeaveRejected});
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(P(0).leaveReason, kLeaveRejected);
  EXPECT_EQ(g_gameState->frontEnd.requestedSubState, kFrontEndBack);
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

TEST_F(BattleRoom, TheChatListShowsNoMoreLinesThanItsBoxHolds) {
  MakeHost(P(0));
  Open();
  Rec("OUTPUT").height = 20;
  // Worked out from the font's height so that the test holds for whatever font is loaded: a font 8
  // pixels high would give 20 / 10 = 2 lines.
  const int lines = 20 / (Gui_FontHeight() + 2);
  ASSERT_LT(lines, 20);
  // Three lines too many: the refreshes below take the count from lines + 3 to lines + 2, lines +
  // 1 and then lines, where it stops.
  for (int i = 0; i < lines + 3; ++i) Player_AddMessage(("line " + std::to_string(i)).c_str(), 4, 0, kNoPlayer);
  Refresh();
  EXPECT_EQ(Rec("OUTPUT").list.itemCount, lines + 2) << "one message leaves per refresh";
  Refresh();
  Refresh();
  EXPECT_EQ(Rec("OUTPUT").list.itemCount, lines);
  EXPECT_STREQ(Rec("OUTPUT").list.items, "line 3") << "the oldest left first";
}

TEST_F(BattleRoom, TheDemoLayoutHoldsEveryGadgetTheRoomAsksFor) {
  // Put in place of the fixture's layout before the room opens. A gadget that the checks below
  // look up and the layout lacks fails in Rec.
  ASSERT_TRUE(folder_->WriteFile("guis/LOUNGE2.GUI", Fixture_ReadHostFile(KELVANE_SOURCE_DIR "/demo/src/guis/LOUNGE2.GUI")));
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  Open();
  Refresh();
  EXPECT_EQ(Text("PLAYER1"), "Orrin");
  // Measured from the template row rather than from a fixed 58, since this layout may place its
  // rows elsewhere.
  EXPECT_EQ(Rec("PLAYER9").ypos, Rec("PLAYERx").ypos + 9 * 20);
  EXPECT_TRUE(Shown("START"));
  EXPECT_EQ(Text("MAXUNITSTEXT"), "200");
}

TEST_F(BattleRoom, TheStartAnimationRunsOnceEveryoneIsReady) {
  WriteMap();
  MakeHost(P(0));
  Player& guest = Remote(1, 30, "Orrin");
  Open();
  std::memcpy(guest.info, P(0).info, kNetInfoMapNameSize);
  Bytes_PutU32(guest.info + kNetInfoMapChecksum, Bytes_GetU32(P(0).info + kNetInfoMapChecksum));
  Refresh();
  EXPECT_EQ(Rec("battlestart").hot.hotFrame, 0) << "not everyone is ready";
  EXPECT_TRUE(Grayed("START"));
  SetOptions(guest, kOptionReady);
  SetOptions(P(0), kOptionReady);
  Refresh();
  EXPECT_EQ(Rec("battlestart").hot.hotFrame, 1);
  EXPECT_EQ(Rec("battlestart").hot.hotFlags & 1, 0);
  EXPECT_FALSE(Grayed("START"));
  // The colour runs through 0 to 31 with the tick count; the clock moves only when the test
  // advances it, so both sides read the same tick.
  EXPECT_EQ(Rec("START").colorf, Env_GetTicks() % 32);
  NetGui_UpdateBattleRoom();  // all ready: the refresh goes on by itself
  EXPECT_EQ(Rec("battlestart").hot.hotFrame, 2);
  FakeClock_AdvanceUnits(3);
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(Rec("battlestart").hot.hotFrame, 2) << "a frame every 4 timer units";
  FakeClock_AdvanceUnits(1);
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(Rec("battlestart").hot.hotFrame, 3);
  // 100 units are 25 steps of 4, which would take frame 3 to 28; the last frame, 8, is the limit.
  FakeClock_AdvanceUnits(100);
  NetGui_UpdateBattleRoom();
  EXPECT_EQ(Rec("battlestart").hot.hotFrame, 8) << "it catches up and stops at 8";
}

// Everything in a peer's block is untrusted: a logo, side and team out of range, a name that
// fills its field and a map name without an end are shown within bounds.
TEST_F(BattleRoom, APeersBlockOutOfRangeIsShownWithinBounds) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  Open();
  Player copy = host;
  uint8_t block[kPlayerNetInfoSize];
  std::memcpy(block, host.info, sizeof block);
  // Copying a Player copies its info pointer as well, so the copy is pointed at a local block. The
  // bad values then reach the host's real block through the message, as a peer's would, and not
  // through this test's writes.
  copy.info = block;
  std::memset(block, 'q', kNetInfoMapNameSize);
  block[kNetInfoLogo] = 200;
  block[kNetInfoSide] = 77;
  std::vector<uint8_t> m = InfoMessage(copy);
  Deliver(30, m);
  // The team arrives in a message of its own, apart from the block.
  Deliver(30, {kMsgPlayerTeam, 30, 0, 0, 0, 200});
  std::memset(host.name, 'z', sizeof host.name);
  NetGui_UpdateBattleRoom();
  // The stored team stays 200 and just its display is limited, to stage 10, so code that uses a
  // team as an index has to check the range itself.
  EXPECT_EQ(host.team, 200);
  EXPECT_EQ(Stage("LOGO1"), 0);
  EXPECT_EQ(Stage("SIDE1"), 0);
  EXPECT_EQ(Stage("TEAMICONS1"), 10);
  EXPECT_LE(Text("PLAYER1").size(), size_t(kPlayerNameSize));
  EXPECT_FALSE(Net_AllOnOneTeam());
}

// An online configuration's game values, from a table: each case starts from the given option
// word, lock, units and rules, and names what the local block, the lock, the unit limit, the
// rules and the starting resources become.
TEST_F(BattleRoom, AnOnlineConfigurationSetsTheGameValues) {
  constexpr uint16_t kAllOptions = kOptionAllowWatching | kOptionMapping | kOptionLineOfSight | kOptionLosType |
                                   kOptionCommanderMask | kOptionCheating | kOptionFixedLocations;  // 0x7F80
  struct Case {
    const char* what;
    OnlineConfig config;
    uint16_t optionsBefore;
    bool lockedBefore;
    uint16_t options;
    bool locked;
    int units;  // the block's and the room's unit limit (120 before)
    int rule;   // the rules' and the settings' commander rule (1 before)
    int energy, metal;
  };
  // Energy comes before metal here and in Case. The values are not plain booleans: fixed start and
  // mapping are on at 1 and off at 2, while cheating and watching are on at 2 and off at 1. The
  // commander rule is stored less one, so 3 becomes 2 and 1 becomes 0. Sight 1 sets both sight
  // bits, 2 just the line of sight bit.
  auto config = [](int lock, int units, int energy, int metal, int rule, int los, int cheat, int fixed, int mapping,
                   int watch) {
    OnlineConfig c{};
    c.lockOptions = lock, c.maxUnits = units, c.startEnergy = energy, c.startMetal = metal;
    c.commanderRule = rule, c.lineOfSight = los, c.cheating = cheat, c.fixedStart = fixed, c.mapping = mapping;
    c.watching = watch;
    return c;
  };
  // Zero means not given and keeps the old value, except for the lock, which is taken over either
  // way; a non-zero 7 locks as 1 does. Units are held between 20 and 500 as signed numbers: cut to
  // 16 bits first, -3 would be 65533 and come out as 500 instead of 20.
  const Case cases[] = {
      {"nothing given: only the lock is taken", config(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0x2700, true, 0x2700, false,
       120, 1, 1000, 1000},
      {"every switch on", config(1, 150, 2500, 400, 3, 1, 2, 1, 1, 2), 0, false,
       kOptionAllowWatching | kOptionMapping | kOptionLineOfSight | kOptionLosType | (2 << kOptionCommanderShift) |
           kOptionCheating | kOptionFixedLocations,
       true, 150, 2, 2500, 400},
      {"the other non-zero values switch off", config(7, 0, 0, 0, 1, 2, 1, 2, 2, 1), kAllOptions, false,
       kOptionLineOfSight, true, 120, 0, 1000, 1000},
      {"line of sight 3 clears only its own bit", config(0, 0, 300, 0, 0, 3, 0, 0, 0, 0),
       kOptionLineOfSight | kOptionLosType, false, kOptionLosType, false, 120, 1, 300, 1000},
      {"a commander rule or a sight value out of range changes nothing", config(0, 0, 0, 0, 4, 9, 0, 0, 0, 0),
       uint16_t(1 << kOptionCommanderShift) | kOptionLineOfSight, false,
       uint16_t(1 << kOptionCommanderShift) | kOptionLineOfSight, false, 120, 1, 1000, 1000},
      {"too few units are the lowest limit", config(0, 5, 0, 0, 0, 0, 0, 0, 0, 0), 0, false, 0, false, 20, 1, 1000,
       1000},
      {"a negative count is the lowest limit", config(0, -3, 0, 0, 0, 0, 0, 0, 0, 0), 0, false, 0, false, 20, 1, 1000,
       1000},
      {"too many units are the highest limit", config(0, 70000, 0, 0, 0, 0, 0, 0, 0, 0), 0, false, 0, false, 500, 1,
       1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameState& gs = *g_gameState;
    // The cases share one game state, so each pass sets again every value that the call may change
    // or that the checks read.
    Player_SetInfoWord(&P(0), kNetInfoOptions, c.optionsBefore);
    Player_SetInfoWord(&P(0), kNetInfoUnitsPerPlayer, 120);
    gs.settings.battleRoomUnitLimit = 120;
    gs.cmdLineFlags = c.lockedBefore ? kCmdLineLock : 0;
    gs.gameRules.commanderDeath = 1;
    gs.settings.commanderDeathRule = 1;
    // No case expects -1, so an output that the call fails to set is noticed.
    int energy = -1, metal = -1;
    NetGui_ApplyOnlineConfig(c.config, &energy, &metal);
    EXPECT_EQ(Options(P(0)), c.options);
    EXPECT_EQ((gs.cmdLineFlags & kCmdLineLock) != 0, c.locked);
    EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoUnitsPerPlayer), c.units);
    EXPECT_EQ(gs.settings.battleRoomUnitLimit, c.units);
    EXPECT_EQ(gs.gameRules.commanderDeath, c.rule);
    EXPECT_EQ(gs.settings.commanderDeathRule, c.rule);
    EXPECT_EQ(energy, c.energy);
    EXPECT_EQ(metal, c.metal);
  }
}

// The opening takes a loaded configuration in place of the options' rules, on the host and on
// a joiner, and starts the sliders from it.
class OnlineRoom : public BattleRoom {
 protected:
  void SetUp() override {
    BattleRoom::SetUp();
    // The library is copied into the content folder and opened from there, the same place the
    // program is given. The loader maps one file once per process, so control_ points into the
    // copy that answers the program's calls; a second copy would have a separate control block.
    std::ifstream in(KELVANE_FAKE_ONLINE, std::ios::binary);
    ASSERT_TRUE(folder_->WriteFile("online.so", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    library_ = SharedLib_Open(Files_ContentRoot() + "/online.so");
    ASSERT_NE(library_, nullptr);
    auto control = reinterpret_cast<FakeOnlineControl* (*)()>(SharedLib_Entry(library_, "FakeOnline_Control"));
    ASSERT_NE(control, nullptr);
    control_ = control();
    // The control block is static data of the library, so it is cleared in case values of an
    // earlier test remain. The answer 1 is what Load expects back.
    std::memset(control_->config, 0, sizeof control_->config);
    control_->loadAnswer = 1;
  }
  void TearDown() override {
    // The program lets go of the library before the test closes its own handle, after which
    // control_ must not be used. The loaded configuration belongs to the process and not to the
    // game state, so it is reset here or the next test would open its room with it.
    Online_Unload();
    Online_GetConfig() = {};
    SharedLib_Close(library_);
    BattleRoom::TearDown();
  }
  // No terminator is copied; the zeroed configuration supplies it.
  void PutText(uint8_t* at, const char* text) { std::memcpy(at, text, std::strlen(text)); }
  void Load(std::initializer_list<std::pair<int, int32_t>> fields) {
    // The pairs are byte offsets and values. Fields and texts must be in the fake's bytes before
    // Online_LoadConfig runs, because the fake copies them out during that call.
    for (const auto& [offset, value] : fields) Bytes_PutU32(control_->config + offset, uint32_t(value));
    ASSERT_EQ(Online_LoadConfig("launch.cfg"), 1);
  }
  SharedLibrary* library_ = nullptr;
  FakeOnlineControl* control_ = nullptr;
};

TEST_F(OnlineRoom, TheHostOpensWithTheConfigurationsValuesAndLocked) {
  MakeHost(P(0));
  Remote(1, 30, "Orrin");
  g_gameState->gameRules.mapping = 1;  // the options' rule, which the configuration replaces
  // Lock, 150 units, 2,500 energy, 420 metal, commander rule 2, line of sight 2, watching.
  Load({{232, 1}, {236, 150}, {240, 2500}, {244, 420}, {248, 3}, {252, 2}, {268, 2}});
  Open();
  EXPECT_EQ(Text("MAXUNITSTEXT"), "150");
  // The sliders hold what their knob can: ENERGY has 74 positions, so 2,500 puts the knob at
  // ceil(2500 x 73 / 10001) = 19, which reads 19 x 10001 / 73 = 2603, shown as 2600; METAL has
  // 94, so 420 gives ceil(420 x 93 / 10001) = 4, read as 430 and shown as 400.
  EXPECT_EQ(Rec("ENERGY").slider.range, 74);
  EXPECT_EQ(Rec("METAL").slider.range, 94);
  EXPECT_EQ(Text("ENERGYTEXT"), "2600");
  EXPECT_EQ(Text("METALTEXT"), "400");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoUnitsPerPlayer), 150);
  // The block takes the slider's reading, not the configured number: 2603 gives 26 hundreds where
  // 2500 would give 25, and 430 gives 4 with the rest dropped.
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoStartEnergy), 26);
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoStartMetal), 4);
  // The ready bit and the four lowest bits are masked out, as the configuration's options lie
  // above them.
  EXPECT_EQ(Options(P(0)) & ~(kOptionReady | 0xF),
            kOptionLineOfSight | (2 << kOptionCommanderShift) | kOptionAllowWatching);
  EXPECT_EQ(g_gameState->settings.commanderDeathRule, 2);
  EXPECT_EQ(Stage("COMMANDER"), 2);
  // Locked: even the host cannot change the options.
  for (const char* name : {"COMMANDER", "MAPPING", "GAMEOPEN", "MAXUNITS", "METAL", "ENERGY"})
    EXPECT_TRUE(Grayed(name)) << name;
}

TEST_F(OnlineRoom, TheHostTakesTheConfigurationsMapAndAJoinerTheHosts) {
  // Two maps are needed: ashmoor comes first in the list, so finding fenwick proves that the
  // configuration chose it.
  WriteMap("ashmoor");
  WriteMap("fenwick");
  PutText(control_->config + 104, "fenwick");
  Load({});
  MakeHost(P(0));
  Open();
  EXPECT_EQ(std::string(Campaign_GetMissionName()), "fenwick") << "not the first of the list";
  EXPECT_STREQ(reinterpret_cast<const char*>(P(0).info + kNetInfoMapName), "fenwick");
  Gui_ClosePanel(Gui());
  // A joiner's configuration names no map for the room: the first is chosen, then the host's.
  Player_SetInfoWord(&P(0), kNetInfoFlags, 0);
  MakeHost(Remote(1, 30, "Orrin"));
  Open();
  EXPECT_EQ(std::string(Campaign_GetMissionName()), "ashmoor");
}

TEST_F(OnlineRoom, AJoinersOwnCommanderRuleSendsAwayNoneOfTheHostsComputerPlayers) {
  Player& host = Remote(1, 30, "Orrin");
  MakeHost(host);
  Remote(2, 31, "Quill", kNetInfoComputer);
  Load({{248, 3}});  // rule 2 in this joiner's block
  Open();
  EXPECT_EQ((Options(P(0)) & kOptionCommanderMask) >> kOptionCommanderShift, 2);
  Refresh();
  // Both the slot's use and its DPID are checked, since compacting could have put another player
  // there after a removal.
  EXPECT_TRUE(P(2).inUse && P(2).dpid == 31) << "the host's rule allows computer players";
  EXPECT_TRUE(Sent(kMsgLeaveReason).empty());
  // Once the host's own block says rule 2, the host sends them away, not this joiner.
  Player_SetInfoWord(&host, kNetInfoOptions, uint16_t(Options(host) | (2 << kOptionCommanderShift)));
  Refresh();
  EXPECT_TRUE(Sent(kMsgLeaveReason).empty());
}

// Two machines in one process, each with its own game state: the host (DPID 20) and a joiner
// (DPID 30). What one sends goes from the shared outbox to the other, which takes it in its next
// frame.
class TwoMachines : public BattleRoom {
 protected:
  void SetUp() override {
    BattleRoom::SetUp();
    WriteMap();
    // Saved before GameState_Allocate makes a second state current. The message table and the GUI
    // are then set up again, because the new state starts without the fixture's work.
    host_ = g_gameState;
    Prepare(true);
    Net_Outbox().clear();
    GameState_Allocate();
    Net_InitMessageTable();
    joiner_ = g_gameState;
    GameState& gs = *joiner_;
    // Both machines start from the same settings, so the differences seen later come from the
    // messages.
    gs.settings = host_->settings;
    gs.gameData.sides.count = 2;
    gs.settings.textLines = 10;
    Gui_Init(&gs.gui);
    Gui_SetGuiFolder(&gs.gui, "guis");
    Prepare(false);
    Net_Outbox().clear();
    // Tests begin on the host. The outbox was emptied just before, so this switch hands nothing
    // over.
    Enter(host_);
  }
  void TearDown() override {
    // Closing panels and freeing the campaign act on the current state, so the joiner's are done
    // while it is current. The host must be current again before the base class takes down what it
    // set up.
    Enter(joiner_);
    while (Gui_IsPanelOpen(Gui())) Gui_ClosePanel(Gui());
    Campaign_Free();
    Enter(host_);
    BattleRoom::TearDown();
  }
  // This machine's human and the other machine's, as each machine sees them.
  void Prepare(bool host) {
    GameState& gs = *g_gameState;
    gs.networkFlags |= kNetFlagNetworkGame;
    gs.gameMode = kModeFrontEnd;
    // Both machines use the same slots, Tamsin in 0 and Orrin in 1; what differs is which of them
    // is local.
    gs.localPlayer = host ? 0 : 1;
    Player& me = host ? P(0) : Local(1, kControllerHuman, 30, "Orrin");
    Player& other = host ? Remote(1, 30, "Orrin") : Remote(0, 20, "Tamsin");
    // The joiner does not mark anyone as host, so it has to learn that from the host's block.
    if (host) MakeHost(me);
    me.info[kNetInfoVersion] = 1;
    me.info[kNetInfoVersion + 1] = 2;
    other.info[kNetInfoVersion] = 0;  // known only from its first block
  }
  // What this machine sent waits for the other one.
  void Enter(GameState* state) {
    if (g_gameState != state) {
      // The outbox is shared, so its contents belong to the machine being left and go to the other
      // one's queue before the pointer changes. Entering the current machine again leaves its
      // messages in the outbox until the next real switch.
      std::vector<NetMessage>& waiting = g_gameState == host_ ? toJoiner_ : toHost_;
      waiting.insert(waiting.end(), Net_Outbox().begin(), Net_Outbox().end());
      Net_Outbox().clear();
    }
    // The GUI's own manager pointer serves only its fonts, which neither machine has.
    g_gameState = state;
  }
  // Everything sent so far goes to the other machine, which runs a frame of its room.
  void SendTo(GameState* to) {
    // Entering comes first because it moves the other machine's latest messages into the queue
    // read below.
    Enter(to);
    std::vector<NetMessage>& waiting = to == host_ ? toHost_ : toJoiner_;
    const int32_t me = to == host_ ? 20 : 30;
    // Recipient 0 means everyone; messages addressed to a third DPID are dropped when the queue is
    // cleared.
    for (const NetMessage& m : waiting)
      if (m.to == 0 || m.to == me) Net_DeliverTo(m.from, me, m.bytes.data(), int(m.bytes.size()));
    waiting.clear();
    // What this frame sends stays in the outbox until the next switch of machine.
    NetGui_UpdateBattleRoom();
  }
  GameState* host_ = nullptr;
  GameState* joiner_ = nullptr;
  // Named after the receiver: toHost_ holds what the joiner sent.
  std::vector<NetMessage> toHost_, toJoiner_;
};

TEST_F(TwoMachines, TheyMeetAgreeOnTheMapAndStartInStep) {
  Open();
  Enter(joiner_);
  Open();
  EXPECT_EQ(Text("MAP"), "View Map");
  // The host goes first, taking the joiner's opening messages. The joiner's turn then brings both
  // the host's opening messages, queued when the test switched machines, and whatever the host
  // sent in its frame.
  SendTo(host_);
  SendTo(joiner_);
  // The joiner knows the host now, with its map, options and starting values.
  EXPECT_EQ(Net_FindHostPlayer(), 0);
  EXPECT_EQ(std::string(Campaign_GetMissionName()), "fenwick");
  EXPECT_EQ(Text("MAXUNITSTEXT"), "200");
  EXPECT_EQ(Rec("MAPNAME").colorf, 0u) << "the same map on both machines";
  EXPECT_EQ(Text("PLAYER0"), "Tamsin");
  // The joiner declares itself ready; the host sees it and may start.
  Gui_SetButtonStatus(Gui(), "READY1", 1);
  Activate("READY1");
  ASSERT_TRUE(Options(P(1)) & kOptionReady);
  SendTo(host_);
  // The current state is now the host's, so this reads a separate block from the one checked
  // before the exchange; the bit can have come only through the message.
  EXPECT_TRUE(Options(P(1)) & kOptionReady) << "the host's copy of the joiner's block";
  EXPECT_EQ(Text("PLAYER1"), "Orrin");
  EXPECT_EQ(Gui_GetButtonStatusByIndex(Gui(), Index("READY1")), 1);
  Gui_SetButtonStatus(Gui(), "READY0", 1);
  Activate("READY0");
  NetGui_UpdateBattleRoom();
  EXPECT_FALSE(Grayed("START"));
  Activate("START");
  EXPECT_EQ(g_gameState->frontEnd.requestedSubState, kBattleRoomStartRequest);
  EXPECT_TRUE(Options(P(0)) & kOptionStarted) << "the session takes no more joiners";
  // The launch mode's start message reaches the joiner in its next frame.
  const uint8_t start[1] = {0x08};
  // The launch mode does not run in this test, so its one-byte message is sent by hand. It joins
  // the outbox behind what START sent and reaches the joiner in that order.
  Net_SendToAll(20, start, 1);
  SendTo(joiner_);
  // SendTo leaves the receiver current, so this is the joiner's flag, set although nobody pressed
  // START on that machine.
  EXPECT_TRUE(g_gameState->networkFlags & kNetFlagStartRequested);
}

}  // namespace
