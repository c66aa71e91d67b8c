/*
 * Tests the in-game player screens: the rows that list players, the host's control panel and the
 * allies panel. The fixture writes small layouts, opens a panel from them and plays the part of
 * the GUI manager when a gadget is pressed. A test then checks the gadgets, the player records and
 * the messages left in the outbox. Rows are filled from the top with the players that qualify, and
 * a filled row's gadgets are renamed after the player's slot, so row and slot numbers often
 * differ.
 */
#include "net/playerscreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "net/deroruv.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "session/campaign.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "ui/ingamepanels.h"
#include "world/player.h"

namespace {

// With stages the text has one part for each of up to four states, parted by bars. A stage count
// of 0 makes a plain push button with no text.
FixtureGadget Button(const std::string& name, int x, int y, int stages = 0, uint32_t attribs = 0) {
  FixtureGadget g = GuiFixture_Button(name, x, y, 60, 14, stages ? "a|b|c|d" : "", attribs);
  g.keys["stages"] = std::to_string(stages);
  return g;
}
// The area starts out hot, so a test can tell that filling the row is what turns this off.
FixtureGadget Logo(const std::string& name, int x, int y) {
  FixtureGadget g;
  g.kind = GADGET_HOTAREA;
  g.name = name;
  g.x = x, g.y = y, g.width = 16, g.height = 16;
  g.keys["hotornot"] = "1";
  return g;
}
FixtureLayout Layout(std::vector<FixtureGadget> gadgets) { return {0, 0, 400, 300, "", "", "", std::move(gadgets)}; }

// A network game of five in progress: the local human "Orla" in slot 0 (network id 10, the
// host), the remote humans "Brant", "Cobb" and "Dace" in slots 1 to 3 and the remote computer
// "Eyre" in slot 4; logo = slot.
class PlayerScreens : public GuiTest {
 protected:
  // Players count as alive here because they have both built units and still own some; the tests
  // defeat one by setting only unitsAlive to 0. The network id is always 10 plus the slot, which
  // the message checks rely on.
  void SetUp() override {
    GuiTest::SetUp();
    GameState& gs = *g_gameState;
    gs.networkFlags |= kNetFlagNetworkGame | kNetFlagStartRequested;
    g_sendPacing = 0;
    Campaign_Create(kGameTypeMultiplayer);
    const char* names[] = {"Orla", "Brant", "Cobb", "Dace", "Eyre"};
    for (int slot = 0; slot < 5; ++slot) {
      Player& p = Fixture_AddPlayer(slot, slot == 0 ? kControllerHuman : kControllerRemote, 10 + slot);
      std::strcpy(p.name, names[slot]);
      std::strcpy(p.secondName, names[slot]);
      p.info[kNetInfoController] = slot == 4 ? kNetInfoComputer : kNetInfoHuman;
      p.info[kNetInfoLogo] = uint8_t(slot);
      p.team = kNoTeam;
      p.unitsAlive = 3;
      p.unitsCreated = 3;
    }
    Player_SetInfoWord(&gs.players[0], kNetInfoFlags, kNetInfoHostBit);
    gs.playerCount = 5;
    // Emptied so that nothing sent during the setup is taken for the result of a test.
    Net_Outbox().clear();
    std::vector<FixtureGadget> rows;
    for (int i = 0; i < 6; ++i) {
      const int y = 10 + 20 * i;
      rows.push_back(Logo("LOGO" + std::to_string(i), 4, y));
      // The x position of 24 is what Rows() uses to recognise this column, so it must be the same
      // in every layout and belong to no other gadget.
      rows.push_back(Button("PLAYER" + std::to_string(i), 24, y, 2, 0x4000));
      rows.push_back(Button("ALLY" + std::to_string(i), 90, y, 4));
      rows.push_back(Button("TEAMICONS" + std::to_string(i), 160, y, 4));
    }
    std::vector<FixtureGadget> control = rows;
    control.push_back(Button("WATCHING", 10, 200, 2));
    control.push_back(Button("GAMEOPEN", 80, 200, 2));
    control.push_back(Button("OK", 150, 200));
    WriteLayout("CONTROL.GUI", Layout(control));
    std::vector<FixtureGadget> allies;
    for (int i = 0; i < 6; ++i) {
      const int y = 10 + 20 * i;
      allies.push_back(Logo("LOGO" + std::to_string(i), 4, y));
      allies.push_back(Button("PLAYER" + std::to_string(i), 24, y));
      // These names end in a letter instead of a number, and all six rows share them. The panel
      // has to number them when it opens, before a row can be found by name.
      allies.push_back(Button("ALLYx", 90, y, 4));
      allies.push_back(Button("TEAMICONSx", 160, y, 4));
    }
    allies.push_back(Button("VICTORY", 10, 200, 2));
    allies.push_back(Button("OK", 150, 200));
    WriteLayout("ALLIES.GUI", Layout(allies));
    WriteLayout("ROWS.GUI", Layout(rows));
  }
  // Panels are closed while the game state and campaign still exist, and pacing is switched back
  // on for the tests that follow.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    g_sendPacing = 1;
    Net_Outbox().clear();
    Campaign_Free();
    GuiTest::TearDown();
  }
  Player& P(int slot) { return g_gameState->players[slot]; }
  int Index(const std::string& name) { return Gui_FindGadget(Top()->gadgets, name.c_str()); }
  // Entry 0 of the gadget list is the panel's header and a missing name gives -1, so only an index
  // above 0 is a real gadget. Grayed and Stage make no such check and need a name that exists.
  bool Shown(const std::string& name) { return Index(name) > 0 && G(Index(name)).active; }
  bool Grayed(const std::string& name) { return G(Index(name)).button.grayed & 1; }
  int Stage(const std::string& name) { return G(Index(name)).button.stage; }
  // The shown PLAYER row gadgets' names, top to bottom.
  std::vector<std::string> Rows() {
    std::vector<std::string> names;
    for (int i = 1; i <= Top()->gadgets[0].header.count; ++i) {
      const Gadget& g = G(i);
      if (g.active && g.xpos == 24) names.push_back(g.name);
    }
    return names;
  }
  // Does what a mouse click would: moves a staged button on, wrapping after its last stage, then
  // calls the panel's handler, which therefore already sees the new stage. A handler keeps its
  // panel open by resetting the activated index to a negative value; otherwise the panel is closed
  // here, unless none is left.
  void Activate(const std::string& name) {
    const int index = Index(name);
    ASSERT_GT(index, 0) << name;
    Gadget& g = G(index);
    if (g.kind == GADGET_BUTTON && g.button.stages) g.button.stage = uint8_t((g.button.stage + 1) % g.button.stages);
    Gui()->activated = index;
    Top()->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // The first byte of a message is its type. Tests clear the outbox between steps so that this
  // finds only what the last step sent.
  std::vector<std::vector<uint8_t>> Sent(uint8_t type) {
    std::vector<std::vector<uint8_t>> sent;
    for (const NetMessage& m : Net_Outbox())
      if (!m.bytes.empty() && m.bytes[0] == type) sent.push_back(m.bytes);
    return sent;
  }
  void OpenRows(int leaveOutLocal) {
    ASSERT_NE(Gui_OpenPanel(Gui(), "ROWS.GUI", 0), nullptr);
    NetGui_FillPlayerRows(leaveOutLocal);
  }
};

TEST_F(PlayerScreens, RowsListTheLivePlayersNamedBySlot) {
  P(1).unitsAlive = 0;                // defeated: gone during the game
  P(2).unitsAlive = 0;                // never built anything: stays
  P(2).unitsCreated = 0;
  Fixture_MakeWatcher(P(3));          // watchers are no rows
  Fixture_AddPlayer(5, kControllerRemote, 15).info[kNetInfoLogo] = kNoLogo;  // no logo
  Fixture_AddPlayer(6, kControllerRemote, 16).playerNumber = kNoPlayer;
  OpenRows(0);
  // Three players are left for six rows, so slots 0, 2 and 4 fill rows 0, 1 and 2. The unused rows
  // are hidden and keep their layout names.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"LIVEPLYR0", "LIVEPLYR2", "LIVEPLYR4"}));
  for (const char* hidden : {"PLAYER3", "LOGO3", "ALLY3", "TEAMICONS3", "PLAYER5", "LOGO5"}) EXPECT_FALSE(Shown(hidden)) << hidden;
  const Gadget& logo = G(Index("LOGO1"));
  EXPECT_TRUE(logo.active);
  EXPECT_EQ(logo.hot.hotFrame, 2) << "row 1 shows Cobb's logo";
  EXPECT_EQ(logo.hot.hotFlags & 1, 0) << "not hot";
  const Gadget& cobb = G(Index("LIVEPLYR2"));
  EXPECT_EQ(std::string(cobb.button.text), "Cobb");
  // The stage texts lie one after another, each with its own terminator, so the second begins at 4
  // + 1 = 5.
  EXPECT_EQ(std::string(cobb.button.text + 5), "Cobb") << "the same name on both stages";
  Gui_ClosePanel(Gui());
  g_gameState->networkFlags &= uint16_t(~kNetFlagStartRequested);  // before the game
  OpenRows(1);
  // Brant is listed again although he still has no units, and Orla is missing because the local
  // player was left out.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"LIVEPLYR1", "LIVEPLYR2", "LIVEPLYR4"})) << "the defeat counts in a game only";
}

TEST_F(PlayerScreens, AllySwitchesOnlyForRemoteHumansWhileTheLocalPlayerLives) {
  P(0).team = 2;
  P(2).team = 2;
  OpenRows(1);
  EXPECT_TRUE(Shown("LIVEALLY1"));
  // With Orla left out, Brant, Cobb, Dace and Eyre take rows 0 to 3. A switch is renamed only
  // where an alliance can be offered; for a team mate it is shown but locked.
  EXPECT_FALSE(Grayed("LIVEALLY1"));
  EXPECT_TRUE(Grayed("LIVEALLY2")) << "on our team";
  EXPECT_EQ(Index("LIVEALLY4"), -1) << "a remote computer";
  EXPECT_FALSE(Shown("ALLY3")) << "Eyre's row";
  for (int row = 0; row < 4; ++row) EXPECT_TRUE(Grayed("TEAMICONS" + std::to_string(row))) << "in a game";
  Gui_ClosePanel(Gui());
  P(0).unitsAlive = 0;  // the local player is defeated
  OpenRows(1);
  for (int slot = 1; slot < 5; ++slot) EXPECT_EQ(Index("LIVEALLY" + std::to_string(slot)), -1);
}

TEST_F(PlayerScreens, ANameFromTheWireWithoutAnEndIsCut) {
  // The whole field is filled, leaving no terminator, so the copy to the button has to stop by its
  // own limit of 29 characters.
  std::memset(P(1).name, 'Q', sizeof P(1).name);
  OpenRows(1);
  EXPECT_EQ(std::string(G(Index("LIVEPLYR1")).button.text), std::string(29, 'Q'));
}

TEST_F(PlayerScreens, ControlPanelShowsTheHostsSwitchesAndAWatcherCannotOpenIt) {
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoAllowWatchBit);
  NetGui_OpenControlPanel();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "CONTROL.GUI"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"LIVEPLYR1", "LIVEPLYR2", "LIVEPLYR3", "LIVEPLYR4"}));
  EXPECT_EQ(Stage("WATCHING"), 1);
  // The button says that the game is open while the stored bit says that it is closed, so a clear
  // bit gives stage 1.
  EXPECT_EQ(Stage("GAMEOPEN"), 1);
  EXPECT_EQ(Gui_GetPanelTakesKeys(Gui()), 1u);
  Activate("LIVEPLYR2");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "CONTROL.GUI")) << "a row keeps the panel";
  Gui_ClosePanel(Gui());
  // This replaces the whole options word, so the watching bit set above is gone as well and both
  // buttons show 0.
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoGameClosedBit);
  NetGui_OpenControlPanel();
  EXPECT_EQ(Stage("WATCHING"), 0);
  EXPECT_EQ(Stage("GAMEOPEN"), 0);
  Gui_ClosePanel(Gui());
  Fixture_MakeWatcher(P(0));
  NetGui_OpenControlPanel();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

TEST_F(PlayerScreens, TurningWatchingOffAndOkRemovesTheWatchers) {
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoAllowWatchBit);
  Fixture_MakeWatcher(P(3));
  NetGui_OpenControlPanel();
  // The button goes from stage 1 to (1 + 1) % 2 = 0. The option changes at once, but the watchers
  // are dealt with only when OK is pressed.
  Activate("WATCHING");
  EXPECT_EQ(Player_GetInfoWord(&P(0), kNetInfoOptions) & kNetInfoAllowWatchBit, 0);
  EXPECT_EQ(Stage("WATCHING"), 0);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Options");
  EXPECT_FALSE(Sent(kMsgPlayerInfo).empty()) << "the player information goes out";
  Net_Outbox().clear();
  Activate("OK");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  const auto leaves = Sent(kMsgLeaveReason);
  ASSERT_EQ(leaves.size(), 1u);
  // The player's id fills the four bytes after the type, low byte first, and the reason follows at
  // byte 5. Slot 3 has id 13.
  EXPECT_EQ(leaves[0][1], 13) << "Dace, the watcher";
  EXPECT_EQ(leaves[0][5], kLeaveWatchingBarred);
}

TEST_F(PlayerScreens, WithWatchingAllowedOkRemovesNobody) {
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoAllowWatchBit);
  Fixture_MakeWatcher(P(3));
  NetGui_OpenControlPanel();
  Activate("LOGO0");  // any other gadget keeps the panel
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "CONTROL.GUI"));
  Net_Outbox().clear();
  Activate("OK");
  EXPECT_TRUE(Sent(kMsgLeaveReason).empty());
}

TEST_F(PlayerScreens, AlliesPanelNumbersItsTemplatesAndShowsBothSidesOfEachAlliance) {
  // alliances holds what the local player has granted and netSlots what the others have granted in
  // return. The stage adds 1 for our side and 2 for theirs, so an alliance both ways shows 3.
  P(0).alliances[1] = 1;   // we with Brant
  P(0).netSlots[2] = 1;    // Cobb with us
  P(0).alliances[3] = 1;   // both ways with Dace
  P(0).netSlots[3] = 1;
  NetGui_OpenAlliesPanel();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "ALLIES.GUI"));
  EXPECT_NE(g_gameState->inGameFlags & kInGameAlliesOpen, 0);
  EXPECT_EQ(Index("ALLYx"), -1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"LIVEPLYR0", "LIVEPLYR1", "LIVEPLYR2", "LIVEPLYR3", "LIVEPLYR4"}));
  EXPECT_EQ(Stage("LIVEALLY1"), 1);
  EXPECT_EQ(Stage("LIVEALLY2"), 2);
  EXPECT_EQ(Stage("LIVEALLY3"), 3);
  EXPECT_GT(Index("TEAMICONS4"), 0);
  EXPECT_EQ(Index("TEAMICONS6"), -1) << "six templates, numbered 0 to 5";
  EXPECT_FALSE(Grayed("VICTORY"));
  Gui_ClosePanel(Gui());
  // The flag has to follow the panel on closing too, however it is closed.
  EXPECT_EQ(g_gameState->inGameFlags & kInGameAlliesOpen, 0);
}

TEST_F(PlayerScreens, ASwitchTogglesTheAllianceSendsItAndSaysSo) {
  NetGui_OpenAlliesPanel();
  Activate("LIVEALLY2");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "ALLIES.GUI"));
  EXPECT_EQ(P(0).alliances[2], 1);
  const auto sent = Sent(kMsgAlliance);
  ASSERT_EQ(sent.size(), 1u);
  // The message names the granting player at byte 1, the other one at byte 5 and the new state at
  // byte 9.
  EXPECT_EQ(sent[0][1], 10);
  EXPECT_EQ(sent[0][5], 12);
  EXPECT_EQ(sent[0][9], 1);
  EXPECT_EQ(Stage("LIVEALLY2"), 1) << "shown again from the alliance bytes";
  const PlayerMessageRing& ring = g_gameState->messages;
  // The newest entry lies just before the head. The ring size is added first so that a head of 0
  // wraps to the last entry rather than giving a negative index.
  EXPECT_STREQ(ring.entries[(ring.head + kMessageRingSize - 1) % kMessageRingSize].text, "<Orla>  allied with Cobb");
  Activate("LIVEALLY2");
  EXPECT_EQ(P(0).alliances[2], 0);
  // The click itself moved the stage from 1 to 2, so 0 shows that the handler set it again from
  // the alliance bytes.
  EXPECT_EQ(Stage("LIVEALLY2"), 0);
  EXPECT_STREQ(ring.entries[(ring.head + kMessageRingSize - 1) % kMessageRingSize].text,
               "<Orla>  broke alliance with Cobb");
}

TEST_F(PlayerScreens, AnAllianceFromTheWireShowsOnTheOpenAlliesPanel) {
  NetGui_OpenAlliesPanel();
  ASSERT_EQ(Stage("LIVEALLY2"), 0);
  // The same layout as above seen from the other side: id 12 grants, id 10 is granted. It must
  // change only their half of the alliance, hence stage 2 and not 3.
  uint8_t m[14] = {kMsgAlliance, 12, 0, 0, 0, 10, 0, 0, 0, 1};  // Cobb allies with us
  Net_ReceiveAlliance(m, 2);
  EXPECT_EQ(P(0).netSlots[2], 1);
  EXPECT_EQ(Stage("LIVEALLY2"), 2) << "their side of the alliance, shown at once";
}

TEST_F(PlayerScreens, AlliedVictoryIsStoredOnOkAndLockedForATeam) {
  NetGui_OpenAlliesPanel();
  // This moves only the button. The player's flag is written, and sent to the others, when OK
  // finds it different from the stored one.
  Activate("VICTORY");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "ALLIES.GUI"));
  Net_Outbox().clear();
  Activate("OK");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_NE(Player_GetInfoWord(&P(0), kNetInfoSecondFlags) & kNetInfoAlliedVictoryBit, 0);
  EXPECT_FALSE(Sent(kMsgPlayerInfo).empty());
  NetGui_OpenAlliesPanel();
  EXPECT_EQ(Stage("VICTORY"), 1);
  Net_Outbox().clear();
  Activate("OK");
  EXPECT_TRUE(Sent(kMsgPlayerInfo).empty()) << "unchanged: nothing to tell";
  P(0).team = 1;
  P(3).team = 1;
  NetGui_OpenAlliesPanel();
  EXPECT_TRUE(Grayed("VICTORY")) << "a team of two";
  Gui_ClosePanel(Gui());
  // Only living team mates count: with the other one defeated, the team is down to one and the
  // choice is free again.
  P(3).unitsAlive = 0;  // the team mate is defeated
  NetGui_OpenAlliesPanel();
  EXPECT_FALSE(Grayed("VICTORY"));
  Gui_ClosePanel(Gui());
  P(0).team = kNoTeam;
  Fixture_MakeWatcher(P(0));
  NetGui_OpenAlliesPanel();
  EXPECT_TRUE(Grayed("VICTORY")) << "a watcher";
}

TEST_F(PlayerScreens, LiveAlliancesChangeNothingUnlessTheAlliesPanelIsOnTop) {
  OpenRows(1);
  // Set after the rows were filled, so the stage of 0 is out of date on purpose. On the allies
  // panel the call would raise it to 1.
  P(0).alliances[1] = 1;
  NetGui_ShowLiveAlliances();
  EXPECT_EQ(Stage("LIVEALLY1"), 0);
}

// The digit must directly follow the prefix and end the name, so "LIVEPLYR12" gives -1 rather than
// slot 1. With no gadget activated the answer is -1 as well.
TEST_F(PlayerScreens, OnlyAPrefixAndOneDigitNameARowsSlot) {
  const struct {
    const char* name;
    int slot;
  } cases[] = {{"LIVEPLYR3", 3}, {"LIVEPLYR0", 0}, {"LIVEPLYR", -1}, {"LIVEPLYR12", -1},
               {"LIVEPLYRx", -1}, {"XLIVEPLYR3", -1}, {"LIVEALLY3", -1}};
  std::vector<FixtureGadget> gadgets;
  for (const auto& c : cases) gadgets.push_back(Button(c.name, 10, 10 + 16 * int(gadgets.size())));
  WriteLayout("NAMES.GUI", Layout(gadgets));
  ASSERT_NE(Gui_OpenPanel(Gui(), "NAMES.GUI", 0), nullptr);
  for (const auto& c : cases) {
    Gui()->activated = Index(c.name);
    EXPECT_EQ(NetGui_ActivatedSlot(Gui(), "LIVEPLYR"), c.slot) << c.name;
  }
  Gui()->activated = -1;
  EXPECT_EQ(NetGui_ActivatedSlot(Gui(), "LIVEPLYR"), -1);
}

}  // namespace
