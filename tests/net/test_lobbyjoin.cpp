/*
 * Covers two situations of a network game: machines that fall silent during play, and a session
 * started through a lobby launch. The silence tests run on a fake clock, from which the pause
 * stamp and each player's last sign of life are taken, so it is installed before either is
 * written. They follow a silent player from detection through the countdown to the rejection. The
 * lobby tests pass their launch settings through an environment variable and host a real session
 * on loopback.
 */
#include "net/lobbyjoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "net/deroruv.h"
#include "platform/session.h"
#include "session/tick.h"
#include "tests/support/session_fixture.h"
#include "tests/support/gui_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"

namespace {

// Three remote players on two machines: slot 1 is alone on machine 1, slots 2 and 3 share machine
// 2. That tells one machine with two silent players from two silent machines.
struct Timeouts : ::testing::Test {
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    // In seconds; the fake clock counts 30 units to a second, so the limit is reached after 900
    // units.
    g_gameState->settings.networkTimeout = 30;
    g_gameState->netWait.pauseStamp = Env_GetTicks();
    Fixture_AddPlayer(0, kControllerHuman, 2);
    Remote(1, 3, 1);
    Remote(2, 4, 2);
    Remote(3, 5, 2);
  }
  void TearDown() override {
    // The timeout screen leaves its chat buffer in the game state. A test that did not close the
    // screen still owns one here, and freeing null does nothing.
    std::free(g_gameState->netWait.chat);
    g_gameState->netWait.chat = nullptr;
    FakeClock_Remove();
  }
  Player& Remote(int slot, int32_t dpid, int machine) {
    Player& p = Fixture_AddPlayer(slot, kControllerRemote, dpid);
    p.machineNumber = machine;
    p.lastHeard = int32_t(Env_GetTicks());
    return p;
  }
  // Everybody but the players in `silent` speaks now; then the clock runs on by seconds.
  void Silence(std::initializer_list<int> silent, int seconds) {
    // Stamps all three first, so the silent ones end up exactly `seconds` old while the speakers,
    // stamped again after the clock has moved, are at 0.
    for (int slot = 1; slot <= 3; ++slot) g_gameState->players[slot].lastHeard = int32_t(Env_GetTicks());
    FakeClock_AdvanceUnits(seconds * 30);
    for (int slot = 1; slot <= 3; ++slot)
      if (std::find(silent.begin(), silent.end(), slot) == silent.end())
        g_gameState->players[slot].lastHeard = int32_t(Env_GetTicks());
  }
};

TEST_F(Timeouts, ASilentMachineIsFoundOnlyAfterTheTimeOut) {
  struct Case {
    std::initializer_list<int> silent;
    int seconds;
    int32_t found;
  } cases[] = {
      {{1}, 30, -1},      // exactly the time-out is not yet silence
      {{1}, 31, 3},
      {{2, 3}, 31, 4},    // two players of one machine: the first in slot order
      {{1, 2}, 31, -1},   // two machines at once: this one is most likely cut off
      {{}, 200, -1},
  };
  // The cases share one state, yet do not affect each other, because Silence begins by renewing
  // every stamp.
  for (const Case& c : cases) {
    Silence(c.silent, c.seconds);
    EXPECT_EQ(Net_FindSilentPlayer(), c.found) << c.seconds;
  }
}

TEST_F(Timeouts, APauseStopsTheSilenceCount) {
  Silence({1}, 20);
  g_gameState->clock.clockFlags |= kClockPaused;
  FakeClock_AdvanceUnits(60 * 30);
  // Called during the pause, this moves the pause stamp up to the present.
  Net_CheckTimeouts();
  g_gameState->clock.clockFlags &= ~kClockPaused;
  EXPECT_EQ(g_gameState->netWait.pauseStamp, Env_GetTicks());
  // 20 s before the pause do not count: silence runs from the pause stamp.
  FakeClock_AdvanceUnits(30 * 30);
  // Without this, both machines would be silent and the search would give -1 for that other
  // reason.
  for (int slot : {2, 3}) g_gameState->players[slot].lastHeard = int32_t(Env_GetTicks());
  EXPECT_EQ(Net_FindSilentPlayer(), -1);
  FakeClock_AdvanceUnits(30);
  EXPECT_EQ(Net_FindSilentPlayer(), 3);
}

TEST_F(Timeouts, TheDropSwitchStopsEveryCheck) {
  g_gameState->settings.flags |= kSettingsDrop;
  // A paused game would normally move the stamp, so a stamp left alone shows that the switch ended
  // the check before that.
  g_gameState->clock.clockFlags |= kClockPaused;
  const uint32_t stamp = g_gameState->netWait.pauseStamp;
  FakeClock_AdvanceUnits(100);
  Net_CheckTimeouts();
  EXPECT_EQ(g_gameState->netWait.pauseStamp, stamp);
}

TEST_F(Timeouts, ThePanelCountsDownAndRejectsAfterTheGrace) {
  // Set by hand in place of opening the screen, since the countdown needs just the DPID.
  g_gameState->netWait.silentDpid = 3;
  Silence({1}, 31);
  Net_TimeoutFrame();
  // The grace is 120 seconds after the time-out of 30: after 31 seconds of silence, 30 + 120 - 31
  // = 119 remain.
  EXPECT_STREQ(g_gameState->netWait.timeText, "will be rejected in 119 seconds");
  EXPECT_EQ(g_gameState->players[1].leaveReason, 0);
  FakeClock_AdvanceUnits(118 * 30);
  Net_TimeoutFrame();
  EXPECT_STREQ(g_gameState->netWait.timeText, "will be rejected in 1 seconds");
  EXPECT_EQ(g_gameState->players[1].leaveReason, 0);
  // Brings the silence to 150 seconds, where the countdown reaches 0 and the player is rejected.
  FakeClock_AdvanceUnits(30);
  Net_TimeoutFrame();
  EXPECT_EQ(g_gameState->players[1].leaveReason, kLeaveLostConnection);
}

TEST_F(Timeouts, RejectLetsThePlayerGoAndClosingFreesTheChat) {
  // Keys and mouse are set up before the screen opens, as a real panel with a text field is used
  // here.
  Input_InitKeys(kKeyRingSlots);
  Input_InitMouse(32, 0);
  GuiLayoutFolder guis;
  FixtureLayout layout;
  layout.width = 300, layout.height = 200;
  FixtureGadget output, talk, name, time;
  output.kind = GADGET_LISTBOX, output.name = "OUTPUT", output.x = 10, output.y = 10, output.width = 280;
  output.height = 100, output.attribs = 0x10;
  talk.kind = GADGET_TEXTINPUT, talk.name = "TALK", talk.x = 10, talk.y = 120, talk.width = 280, talk.height = 14;
  talk.keys["maxchars"] = "60";
  name.kind = GADGET_LABEL, name.name = "NAME", name.x = 10, name.y = 140, name.width = 100, name.height = 14;
  time.kind = GADGET_LABEL, time.name = "TIMETEXT", time.x = 120, time.y = 140, time.width = 170, time.height = 14;
  layout.gadgets = {output, talk, name, time, GuiFixture_Button("REJECT", 10, 170, 80, 20)};
  // The panel is looked up by this file name, so the layout has to be written before the screen
  // opens.
  ASSERT_TRUE(guis.Write("TIMEOUT.GUI", layout));
  GuiManager* gui = &g_gameState->gui;
  Net_OpenTimeoutScreen(4);
  ASSERT_TRUE(Gui_IsTopPanel(gui, "TIMEOUT.GUI"));
  EXPECT_EQ(g_gameState->netWait.silentDpid, 4);
  ASSERT_NE(g_gameState->netWait.chat, nullptr);
  // Sets the activated gadget and then calls the handler directly, in place of a mouse click.
  gui->activated = Gui_FindGadget(gui->top->gadgets, "REJECT");
  Net_TimeoutHandler(gui);
  EXPECT_EQ(g_gameState->players[2].leaveReason, kLeaveLostConnection);
  // Slot 3 sits on the same machine as slot 2 but is not rejected with it: the button acts on the
  // one DPID the screen was opened for.
  EXPECT_EQ(g_gameState->players[3].leaveReason, 0);
  gui->activated = -1;  // the closing call
  Net_TimeoutHandler(gui);
  // The pointer is cleared along with the memory, so the free in TearDown has nothing left to do.
  EXPECT_EQ(g_gameState->netWait.chat, nullptr);
  EXPECT_EQ(g_gameState->netWait.silentDpid, -1);
  Gui_ClosePanel(gui);
}

TEST_F(Timeouts, TheChatShowsTheNewestLinesOldestFirst) {
  for (const char* line : {"alpha", "bravo", "cobble", "delve", "ember"}) Player_AddMessage(line, 8, 0, kNoPlayer);
  char buffer[kTimeoutChatSize];
  // Five rows hold three texts: the newest three.
  const uint32_t used = Net_FillTimeoutChat(buffer, sizeof buffer, 5);
  // Texts are packed one after another with their terminators: 7 bytes for "cobble" and 6 each for
  // "delve" and "ember", which puts them at 0, 7 and 13.
  EXPECT_EQ(used, 7u + 6 + 6);
  EXPECT_STREQ(buffer, "cobble");
  EXPECT_STREQ(buffer + 7, "delve");
  EXPECT_STREQ(buffer + 13, "ember");
  // Two rows leave no room for a text: nothing is used, and the buffer still becomes an empty
  // string.
  EXPECT_EQ(Net_FillTimeoutChat(buffer, sizeof buffer, 2), 0u);
  EXPECT_EQ(buffer[0], 0);
  // More rows than texts: all five.
  Net_FillTimeoutChat(buffer, sizeof buffer, 20);
  EXPECT_STREQ(buffer, "alpha");
}

struct LobbyJoin : ::testing::Test {
  void SetUp() override { Fixture_FreshGameState(); }
  void TearDown() override {
    DERORUV_uninitmultiplay(&g_gameState->netContext);
    // The environment belongs to the whole process, so a launch setting left here would reach the
    // next test.
    unsetenv("KELVANE_LOBBY");
  }
};

TEST_F(LobbyJoin, AProgramNotStartedByALobbyJoinsNothing) {
  unsetenv("KELVANE_LOBBY");
  EXPECT_EQ(DERORUV_initlobbiedconnection(&g_gameState->netContext), 0);
  EXPECT_EQ(Net_JoinThroughLobby(0), 0);
  EXPECT_EQ(g_gameState->cursorIndex, 19);
}

TEST_F(LobbyJoin, ALobbyLaunchHostsOrJoinsOnTheThread) {
  NetContext& c = g_gameState->netContext;
  // Port 0 lets the system choose; the joiner below asks the running session for the real port.
  setenv("KELVANE_LOBBY", "host 127.0.0.1:0", 1);
  ASSERT_EQ(DERORUV_initlobbiedconnection(&c), 1);
  EXPECT_EQ(DERORUV_initlobbiedconnection(&c), 0);  // settings are held already
  // Both programs get the same nine bytes as their application, which the joiner repeats further
  // down.
  std::memcpy(c.application, "lobbytest", 9);
  EXPECT_EQ(Net_JoinThroughLobby(0), 1);
  ASSERT_TRUE(Sess_IsHost(c.service));
  EXPECT_EQ(Bytes_GetU32(c.sessionDesc + kDpDescMaxPlayers), 10u);
  // A second program joins the first one's session through its own lobby launch.
  NetContext joiner{};
  DERORUV_initmultiplaydefaults(&joiner);
  // Can be built only after the host is up, because its port is not known earlier.
  const std::string address = "join 127.0.0.1:" + std::to_string(Sess_GetPort(c.service));
  // Overwriting the variable does not disturb the host, which took its settings from it above.
  setenv("KELVANE_LOBBY", address.c_str(), 1);
  ASSERT_EQ(DERORUV_initlobbiedconnection(&joiner), 1);
  std::memcpy(joiner.application, "lobbytest", 9);
  EXPECT_EQ(DERORUV_createorjoinlobbygame(&joiner, nullptr, 10, 0, 0, 0, 0), 1);
  EXPECT_FALSE(Sess_IsHost(joiner.service));
  // The joiner is local to this test, so it is closed here; TearDown closes just the context in
  // the game state.
  DERORUV_uninitmultiplay(&joiner);
}

}  // namespace
