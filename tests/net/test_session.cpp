/*
 * Drives the session messages of a network game on one machine and checks what they change. Tests
 * feed raw bytes in with Net_Deliver, let Net_ProcessMessages handle them, then read the player
 * slots or the replies in Net_Outbox; others call the session functions directly. The game state
 * and the outbox are global, so the fixture rebuilds the first and empties the second for each of
 * its tests. A player id in these messages is four bytes, low byte first, so 20 is written 20, 0,
 * 0, 0.
 */
#include "net/session.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/reporter.h"
#include "session/modes.h"
#include "tests/support/reporter_fixture.h"
#include "tests/support/session_fixture.h"

namespace {

// Takes ints so that literals such as 0xff can be listed without casts; each is cut to its low
// eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

// A network game in the battle room: this machine's human (DPID 20) and computer (21); remote
// players follow per test.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fresh state has to come first, because the flags, the mode and the players below are
    // written into it.
    Fixture_FreshGameState();
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    g_gameState->gameMode = kModeFrontEnd;
    // With pacing off the tests can read a message in the outbox right after the call that sends
    // it, without pumping queues.
    g_sendPacing = 0;
    Fixture_AddPlayer(0, kControllerHuman, 20);
    Fixture_AddPlayer(1, kControllerComputer, 21);
    Net_Outbox().clear();
  }
  void TearDown() override {
    g_sendPacing = 1;
    // Handles whatever a test delivered but did not process. The outbox is cleared afterwards
    // because handling a message can itself send one.
    Net_ProcessMessages();
    Net_Outbox().clear();
  }
  Player& P(int i) { return g_gameState->players[i]; }
  // The slot's controller is remote in either case; whether the player is a human or a computer
  // over there is told only by the info byte. The reference returned lets a test go on to set the
  // host bit or a logo.
  Player& Remote(int slot, int32_t dpid, uint8_t controller, int machine) {
    Player& p = Fixture_AddPlayer(slot, kControllerRemote, dpid);
    p.info[kNetInfoController] = controller;
    p.machineNumber = machine;
    return p;
  }
  // Marks this player without taking the mark from another, so a test that moves the role has to
  // clear the old holder itself.
  static void SetHost(Player& p) { Player_SetInfoWord(&p, kNetInfoFlags, kNetInfoHostBit); }
  static bool IsHost(const Player& p) { return Player_GetInfoWord(&p, kNetInfoFlags) & kNetInfoHostBit; }
  // Returns copies in sending order, so an index counts only messages of this type and the result
  // outlives a cleared outbox.
  std::vector<NetMessage> Sent(uint8_t type) {
    std::vector<NetMessage> out;
    for (const NetMessage& m : Net_Outbox())
      if (m.bytes[0] == type) out.push_back(m);
    return out;
  }
};

TEST_F(Session, AComputerOnANonHostMachineGetsItsOwnersMachineNumber) {
  SetHost(Remote(2, 30, kNetInfoHuman, 1));
  Net_RequestMachineNumbers();
  const std::vector<NetMessage> asked = Sent(0x21);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].to, 30);
  // After the first two bytes come the id of the player that needs a number and the id of its
  // owner. Four 0xff bytes are -1: a human has no owner to name.
  EXPECT_EQ(asked[0].bytes, Bytes({0x21, 1, 20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(asked[1].bytes, Bytes({0x21, 1, 21, 0, 0, 0, 20, 0, 0, 0})) << "the computer names its human";
  // The host answers each with 0x22; this machine stores them.
  const std::vector<uint8_t> human = {0x22, 20, 0, 0, 0, 4}, computer = {0x22, 21, 0, 0, 0, 4};
  Net_Deliver(30, human.data(), 6);
  Net_Deliver(30, computer.data(), 6);
  Net_ProcessMessages();
  EXPECT_EQ(P(0).machineNumber, 4);
  EXPECT_EQ(P(1).machineNumber, 4);
}

TEST_F(Session, TheHostHandsOutTheSmallestFreeNumberOrTheOwners) {
  SetHost(P(0));
  // Numbers 1 (both local slots) and 2 (slot 4) are in use and 0 means none yet, so the smallest
  // free one is 3.
  P(0).machineNumber = 1;
  P(1).machineNumber = 1;
  Remote(2, 30, kNetInfoHuman, 0);
  Remote(3, 31, kNetInfoComputer, 0);
  Remote(4, 32, kNetInfoHuman, 2);
  const std::vector<uint8_t> human = {0x21, 1, 30, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  const std::vector<uint8_t> computer = {0x21, 1, 31, 0, 0, 0, 30, 0, 0, 0};
  // The human's request goes in first, so the owner already has its 3 when the computer's request,
  // which names 30 as owner, is handled.
  Net_Deliver(30, human.data(), 10);
  Net_Deliver(30, computer.data(), 10);
  Net_ProcessMessages();
  EXPECT_EQ(P(2).machineNumber, 3) << "1 and 2 are taken";
  EXPECT_EQ(P(3).machineNumber, 3);
  const std::vector<NetMessage> told = Sent(0x22);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].bytes, Bytes({0x22, 30, 0, 0, 0, 3}));
  EXPECT_EQ(told[0].from, 20);
}

TEST_F(Session, ARemoteHumanLeavingTakesEveryPlayerOfItsMachine) {
  Remote(2, 30, kNetInfoHuman, 2);
  Remote(3, 31, kNetInfoComputer, 2);
  Remote(4, 32, kNetInfoHuman, 3);
  // The leaving player's id is followed by the reason, here 6, which is stored for the whole
  // machine.
  const std::vector<uint8_t> leave = {0x1b, 30, 0, 0, 0, 6};
  Net_Deliver(30, leave.data(), 6);
  Net_ProcessMessages();
  EXPECT_EQ(P(2).leaveReason, 6);
  EXPECT_EQ(P(3).leaveReason, 6);
  EXPECT_EQ(P(4).leaveReason, 0);
  EXPECT_EQ(P(2).controller, kControllerNone) << "freed before the launch";
  EXPECT_EQ(P(3).controller, kControllerNone);
  // Two slots were emptied but one notice goes out: the computer's departure follows from its
  // human's and is not announced separately.
  ASSERT_EQ(Sent(0x1b).size(), 1u);
  EXPECT_EQ(Sent(0x1b)[0].bytes, leave) << "relayed once to all";
}

TEST_F(Session, APeerCannotSendAwayAPlayerOfAnotherMachine) {
  Remote(2, 30, kNetInfoHuman, 2);
  Remote(4, 32, kNetInfoHuman, 3);
  // Both messages come from player 30 on machine 2. One names a player of machine 3, the other
  // this machine's human, and player 30 is not the host, so neither may take effect or be relayed.
  const std::vector<uint8_t> leave = {0x1b, 32, 0, 0, 0, 6}, mine = {0x1b, 20, 0, 0, 0, 3};
  Net_Deliver(30, leave.data(), 6);
  Net_Deliver(30, mine.data(), 6);
  Net_ProcessMessages();
  EXPECT_EQ(P(4).leaveReason, 0);
  EXPECT_EQ(P(0).leaveReason, 0) << "only the host may reject this machine";
  EXPECT_TRUE(Net_Outbox().empty());
}

TEST_F(Session, TheHostLeavingAfterTheLaunchHandsTheRoleToTheHighestId) {
  // The launch flag is what makes the role pass on here.
  g_gameState->networkFlags |= kNetFlagStartRequested;
  SetHost(Remote(2, 30, kNetInfoHuman, 2));
  Remote(3, 45, kNetInfoHuman, 3);
  Remote(4, 41, kNetInfoHuman, 4);
  // Ids 20, 21, 45 and 41 remain. Slot 3 wins with 45 although slot 4 comes later, so the id
  // decides and not the slot.
  Net_RemovePlayer(30);
  EXPECT_FALSE(IsHost(P(2)));
  EXPECT_TRUE(IsHost(P(3)));
  EXPECT_EQ(P(2).controller, kControllerNone);
  EXPECT_EQ(Net_GetHostDpid(), 45);
}

TEST_F(Session, ALocalPlayerKeepsItsSlotAfterTheLaunch) {
  g_gameState->networkFlags |= kNetFlagStartRequested;
  Remote(2, 30, kNetInfoHuman, 2);
  // The result tells whether the id was found: 1 for player 20, 0 for the unknown 77 below.
  EXPECT_EQ(Net_SetLeaveReason(20, 6), 1);
  EXPECT_EQ(P(0).leaveReason, 6);
  EXPECT_EQ(P(1).leaveReason, 6) << "the whole machine leaves";
  EXPECT_EQ(P(0).controller, kControllerHuman);
  const std::vector<NetMessage> notices = Sent(0x1b);
  // Unlike a remote departure, a local one is announced once per player, the computer included.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].bytes, Bytes({0x1b, 20, 0, 0, 0, 6}));
  EXPECT_EQ(notices[1].bytes, Bytes({0x1b, 21, 0, 0, 0, 6}));
  EXPECT_EQ(Net_SetLeaveReason(77, 6), 0) << "no slot";
}

TEST_F(Session, LogosAreGrantedByTheHostAndTakenWhenFree) {
  SetHost(P(0));
  // A value of 255 means that no logo has been chosen; it never counts as free, as the check with
  // 255 below shows.
  P(0).info[kNetInfoLogo] = 255;
  P(1).info[kNetInfoLogo] = 3;
  Remote(2, 30, kNetInfoHuman, 2).info[kNetInfoLogo] = 255;
  EXPECT_EQ(Net_IsLogoFree(30, 3), 0);
  EXPECT_EQ(Net_IsLogoFree(21, 3), 1) << "its own";
  EXPECT_EQ(Net_IsLogoFree(30, 255), 0);
  // The search starts at the wanted logo and moves up: 3 belongs to player 21, so the host's human
  // gets 4.
  EXPECT_EQ(Net_RequestLogo(3), 1);
  EXPECT_EQ(P(0).info[kNetInfoLogo], 4) << "3 is held; the next free one";
  const std::vector<uint8_t> ask = {0x17, 4};
  Net_Deliver(30, ask.data(), 2);
  Net_ProcessMessages();
  // Only the remote request is answered with a message; the host's own grant above sent none. Logo
  // 4 is now held by slot 0, so the request for 4 yields 5.
  ASSERT_EQ(Sent(0x18).size(), 1u);
  EXPECT_EQ(Sent(0x18)[0].bytes, Bytes({0x18, 5}));
  EXPECT_EQ(Sent(0x18)[0].to, 30);
}

TEST_F(Session, AnAllianceIsSetHereAndToldToTheRemoteSide) {
  Remote(2, 30, kNetInfoHuman, 2);
  EXPECT_EQ(Net_SetAlliance(20, 30, 1, 0), 1);
  EXPECT_EQ(P(0).alliances[2], 1);
  // Setting a stance fills in this side only. The other side's byte stays 0 until its own message
  // arrives.
  EXPECT_EQ(P(0).netSlots[2], 0) << "a human confirms its side itself";
  ASSERT_EQ(Sent(0x23).size(), 1u);
  EXPECT_EQ(Sent(0x23)[0].bytes, Bytes({0x23, 20, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 0}));
  // The other side answers in kind with force: both bytes here.
  Net_Outbox().clear();
  // Sounds are counted from here, so earlier ones do not matter.
  const int sounds = Sound_PlayRecord().count;
  const std::vector<uint8_t> back = {0x23, 30, 0, 0, 0, 20, 0, 0, 0, 1, 1, 0, 0, 0};
  Net_Deliver(30, back.data(), 14);
  Net_ProcessMessages();
  EXPECT_EQ(Sound_PlayRecord().count, sounds + 1);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Ally");
  EXPECT_EQ(P(0).netSlots[2], 1);
  EXPECT_EQ(P(2).alliances[0], 1);
  EXPECT_EQ(P(0).alliances[2], 1);
  // A stance announced for someone else is ignored.
  const std::vector<uint8_t> forged = {0x23, 21, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 0};
  Net_Deliver(30, forged.data(), 14);
  Net_ProcessMessages();
  EXPECT_EQ(P(1).alliances[2], 0);
}

TEST_F(Session, PlayerInfoAndTeamsAreTakenOnlyFromTheirOwnPlayer) {
  Remote(2, 30, kNetInfoHuman, 2);
  Remote(3, 31, kNetInfoHuman, 3);
  std::vector<uint8_t> info(186, 0);
  info[0] = 0x20;
  // The info block starts at byte 1 and the player's id at byte 145. Both blocks are sent by 30,
  // but the second names 31 and must be dropped.
  info[145] = 30;
  info[1 + kNetInfoSide] = 2;
  Net_Deliver(30, info.data(), 186);
  info[145] = 31;
  info[1 + kNetInfoSide] = 1;
  Net_Deliver(30, info.data(), 186);
  const std::vector<uint8_t> team = {0x24, 31, 0, 0, 0, 2}, own = {0x24, 30, 0, 0, 0, 3};
  Net_Deliver(30, team.data(), 6);
  Net_Deliver(30, own.data(), 6);
  Net_ProcessMessages();
  EXPECT_EQ(P(2).info[kNetInfoSide], 2);
  EXPECT_EQ(P(3).info[kNetInfoSide], 0);
  EXPECT_EQ(P(2).team, 3);
  EXPECT_EQ(P(3).team, 0);
}

TEST_F(Session, TheBroadcastSendsEachLocalBlockWithItsIdAndTeam) {
  P(0).team = 2;
  Remote(2, 30, kNetInfoHuman, 2);
  SetHost(P(2));
  Net_BroadcastPlayerInfo();
  const std::vector<NetMessage> infos = Sent(0x20), teams = Sent(0x24);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].from, 20);
  EXPECT_EQ(infos[0].bytes[145], 20) << "the block carries the sender's id";
  EXPECT_EQ(infos[1].bytes[145], 21);
  ASSERT_EQ(teams.size(), 2u);
  EXPECT_EQ(teams[0].bytes, Bytes({0x24, 20, 0, 0, 0, 2}));
  EXPECT_EQ(Sent(0x21).size(), 2u) << "then the machine numbers";
}

TEST_F(Session, TheSlotTableAndTheSessionDescription) {
  // One type byte and ten ids of four bytes make 41. Entry 0 is 30, entry 1 is -1, entry 2 stays
  // 0, and index 10 lies past the end and reads as 0.
  std::vector<uint8_t> table(41, 0);
  table[0] = 0x26;
  table[1] = 30;
  for (int b = 0; b < 4; ++b) table[size_t(5 + b)] = 0xff;
  Remote(2, 30, kNetInfoHuman, 2);
  Net_Deliver(30, table.data(), 41);
  Net_ProcessMessages();
  EXPECT_EQ(Net_GetSlotTableEntry(0), 30);
  EXPECT_EQ(Net_GetSlotTableEntry(1), -1);
  EXPECT_EQ(Net_GetSlotTableEntry(2), 0);
  EXPECT_EQ(Net_GetSlotTableEntry(10), 0);
  std::snprintf(g_gameState->gameName, sizeof g_gameState->gameName, "%s", "Fenwick");
  std::snprintf(reinterpret_cast<char*>(P(0).info), 128, "%s", "Saltmarsh Delta Crossing");
  g_gameState->playerCount = 3;
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoClosedBit);
  Net_UpdateSessionDescription();
  const NetSessionInfo& s = Net_SessionInfo();
  // The game name is padded to 16 characters and the second text cut to 15: 7 letters and 9
  // spaces, then "Saltmarsh Delta".
  EXPECT_EQ(std::string(s.name, 31), std::string("Fenwick         Saltmarsh Delta"));
  EXPECT_EQ(s.flags, 0x20u);
  EXPECT_EQ(s.user[0] >> 16, uint32_t(kNetInfoClosedBit | 3)) << "the option word with the player count";
}

TEST_F(Session, TheLeaveNoticeIsOneOfEightTexts) {
  std::snprintf(P(0).name, sizeof P(0).name, "%s", "Tamsin");
  Net_ShowPlayerLeftMessage(&P(0));
  const PlayerMessageRing& ring = g_gameState->messages;
  ASSERT_NE(ring.head, ring.tail);
  // Since the choice among the texts is open, only the name at the front is checked.
  const std::string text = ring.entries[ring.tail].text;
  EXPECT_EQ(text.rfind("Tamsin ", 0), 0u) << text;
  EXPECT_EQ(ring.entries[ring.tail].flags & 15, 4);
}

TEST(RejectReasons, EachCodeHasItsText) {
  // Code 0 has no text, so a caller must expect null. Code 11, past the last one, falls back to
  // the text of code 1.
  EXPECT_EQ(Net_RejectReasonText(0), nullptr);
  EXPECT_STREQ(Net_RejectReasonText(1), "You were rejected from the game");
  EXPECT_STREQ(Net_RejectReasonText(4), "You did not have the correct password");
  EXPECT_STREQ(Net_RejectReasonText(10), "The creator has left the game");
  EXPECT_STREQ(Net_RejectReasonText(11), "You were rejected from the game");
}

}  // namespace

namespace {

TEST_F(Session, LeavingAndEndingTheSession) {
  Remote(2, 30, kNetInfoHuman, 2);
  Net_LeaveAllLocalPlayers();
  EXPECT_EQ(P(0).controller, kControllerNone) << "before the launch the local slots are freed";
  EXPECT_EQ(P(1).controller, kControllerNone);
  EXPECT_EQ(P(2).controller, kControllerRemote);
  Net_EndSession();
  EXPECT_EQ(g_gameState->networkFlags & kNetFlagNetworkGame, 0);
  Net_LeaveAllLocalPlayers();  // outside a network game: nothing
  EXPECT_EQ(P(2).controller, kControllerRemote);
}

TEST_F(Session, EndingTheSessionLeavesTheConnectionToALoadedScoreReporter) {
  NetContext& context = g_gameState->netContext;
  {
    // The reporter lasts until this block closes, and its end releases the connection, so the
    // check for 0 has to stay after the block.
    FakeReporterScope reporter({"Ladder"});
    int32_t count = 0;
    const char* const* names = nullptr;
    ASSERT_EQ(Reporter_Start(&count, &names), 0);
    ASSERT_EQ(Reporter_IsLoaded(), 1);
    context.lobby = 1;  // marks the connection: releasing it clears the mark
    Net_EndSession();
    EXPECT_EQ(g_gameState->networkFlags & kNetFlagNetworkGame, 0);
    EXPECT_EQ(context.lobby, 1) << "the reporter still needs it";
    // Net_EndSession cleared the flag; it is set again so that Net_FreeSession also starts from a
    // running network game.
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    Net_FreeSession();
    EXPECT_EQ(g_gameState->networkFlags & kNetFlagNetworkGame, 0);
    EXPECT_EQ(context.lobby, 1);
  }
  EXPECT_EQ(context.lobby, 0) << "the reporter released it when it ended";
  context.lobby = 1;
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  Net_EndSession();
  EXPECT_EQ(context.lobby, 0) << "without a reporter the session end releases it";
  Net_InitMessageTable();
}

TEST_F(Session, TheHostIsLocalOnlyWhenItsSlotIsInUseHere) {
  EXPECT_FALSE(Net_IsHostLocal()) << "no host";
  SetHost(Remote(2, 30, kNetInfoHuman, 2));
  EXPECT_FALSE(Net_IsHostLocal());
  // Takes the mark from slot 2 first, or two players would carry the host bit.
  Player_SetInfoWord(&P(2), kNetInfoFlags, 0);
  SetHost(P(1));
  EXPECT_TRUE(Net_IsHostLocal());
  EXPECT_EQ(Net_FindHostPlayer(), 1);
  EXPECT_EQ(Net_PlayerDpidByIndex(1), 21);
  // Slots run from 0 to 9. An index of 10 gives the id -1, and the id -1 gives the index 10, so
  // each "none" maps to the other.
  EXPECT_EQ(Net_PlayerDpidByIndex(10), -1);
  EXPECT_EQ(Net_PlayerIndexFromDpid(-1), 10);
}

}  // namespace
