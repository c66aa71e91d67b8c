/*
 * Checks how network messages are received, dispatched and sent, with an in-memory outbox that the
 * tests read back. A test queues bytes with Net_Deliver or Net_DeliverTo, runs
 * Net_ProcessMessages, and looks for the effect in the game state or in Net_Outbox. The first
 * fixture covers the speed and pause message 0x19; the second covers the general rules on lengths,
 * modes, senders, receivers, chat and joining players. Players are addressed by DPID, not by slot
 * number. The queue and the outbox are not members of the fixtures, so they have to be emptied
 * between tests.
 */
#include "net/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "net/pacing.h"
#include "net/session.h"
#include "session/modes.h"
#include "session/tick.h"
#include "tests/support/session_fixture.h"

namespace {

// Slots 0 to 3 hold a local human (DPID 10), a playing remote player (11), a remote watcher (12)
// and a local computer (13), so the same bytes sent under another DPID meet another rule.
class SpeedMessageReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    Fixture_AddPlayer(0, kControllerHuman, 10);
    Fixture_AddPlayer(1, kControllerRemote, 11);
    Fixture_MakeWatcher(Fixture_AddPlayer(2, kControllerRemote, 12));
    Fixture_AddPlayer(3, kControllerComputer, 13);
    Net_Outbox().clear();
  }
  // Delivers one message from a sender and runs the receive loop; the new requested speed.
  int Receive(int32_t from, std::vector<uint8_t> bytes) {
    Net_Deliver(from, bytes.data(), int(bytes.size()));
    // A refused message is taken off the queue and counted like an accepted one, so 1 is right for
    // both. Only the returned speed shows whether the message had an effect.
    EXPECT_EQ(Net_ProcessMessages(), 1);
    return g_gameState->clock.requestedSpeed;
  }
};

TEST_F(SpeedMessageReceive, AcceptedFromAPlayingRemotePlayer) {
  // Byte 0 is the type, byte 1 selects speed (1) or pause (0), and byte 2 is the value.
  EXPECT_EQ(Receive(11, {0x19, 1, 15}), 15);
  EXPECT_TRUE(Net_Outbox().empty()) << "a received speed is never sent on";
  // The range is 1 to 20 with both ends included, so the values one step outside it, 0 and 21,
  // come out as 1 and 20.
  EXPECT_EQ(Receive(11, {0x19, 1, 0}), 1) << "clamped on the receive path";
  EXPECT_EQ(Receive(11, {0x19, 1, 21}), 20);
}

TEST_F(SpeedMessageReceive, RefusedFromWatchersLocalSlotsStrangersAndInWrongLengths) {
  struct Case {
    int32_t from;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {12, {0x19, 1, 15}},        // a watcher
      {10, {0x19, 1, 15}},        // our own human slot
      {13, {0x19, 1, 15}},        // our own computer slot
      {99, {0x19, 1, 15}},        // no slot in the session
      {-1, {0x19, 1, 15}},        // no id
      {11, {0x19, 1}},            // too short
      {11, {0x19, 1, 15, 0}},     // too long
  };
  // The requested speed is 10 at the start and is not reset between cases, so one wrongly accepted
  // message would leave 15 and fail the cases after it too.
  for (const Case& c : cases) {
    EXPECT_EQ(Receive(c.from, c.bytes), 10) << "from " << c.from << ", " << c.bytes.size() << " bytes";
  }
  const uint8_t pause[3] = {0x19, 0, 1};
  Net_Deliver(12, pause, 3);
  Net_ProcessMessages();
  EXPECT_EQ(g_gameState->clock.clockFlags & kClockPaused, 0) << "a watcher cannot pause the game";
}

TEST_F(SpeedMessageReceive, RefusedFromAPlayerWhoLeft) {
  // The slot keeps its DPID and its controller; losing the in-use mark is enough for the sender to
  // be refused.
  g_gameState->players[1].inUse = 0;
  EXPECT_EQ(Receive(11, {0x19, 1, 15}), 10);
}

TEST_F(SpeedMessageReceive, PauseFromAPlayingRemotePlayer) {
  Receive(11, {0x19, 0, 1});
  EXPECT_NE(g_gameState->clock.clockFlags & kClockPaused, 0);
  Receive(11, {0x19, 0, 0});
  EXPECT_EQ(g_gameState->clock.clockFlags & kClockPaused, 0);
}

TEST(NetSendToAll, OnlyFromAnInUseLocalPlayerAndNothingOutsideANetworkGame) {
  Fixture_FreshGameState();
  Net_Outbox().clear();
  Fixture_AddPlayer(0, kControllerHuman, 10);
  Fixture_AddPlayer(1, kControllerRemote, 11);
  const uint8_t msg[1] = {0x08};
  // Outside a network game the send reports success although nothing goes out, so a caller cannot
  // take a 1 as proof that a message was sent.
  EXPECT_EQ(Net_SendToAll(10, msg, 1), 1);
  EXPECT_TRUE(Net_Outbox().empty()) << "no network game";
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  // With the network flag set the sender is checked: 11 is a remote slot and -1 is no player, so
  // both get 0.
  EXPECT_EQ(Net_SendToAll(11, msg, 1), 0);
  EXPECT_EQ(Net_SendToAll(-1, msg, 1), 0);
  // A leave reason bars a local sender even while its slot is still in use; once it is back to 0
  // the same call succeeds.
  g_gameState->players[0].leaveReason = 2;
  EXPECT_EQ(Net_SendToAll(10, msg, 1), 0);
  EXPECT_TRUE(Net_Outbox().empty());
  g_gameState->players[0].leaveReason = 0;
  EXPECT_EQ(Net_SendToAll(10, msg, 1), 1);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].bytes, std::vector<uint8_t>{0x08});
}

TEST(NetProcessMessages, NothingOutsideANetworkGame) {
  Fixture_FreshGameState();
  EXPECT_EQ(Net_ProcessMessages(), 0);
}

}  // namespace

namespace {

// This machine: a local human (DPID 10) and computer (13), two remote machines (11 and 12; 14
// shares machine 2 with 12), in a running network game.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    GameState& gs = *g_gameState;
    gs.networkFlags |= kNetFlagNetworkGame;
    gs.gameMode = kModeInGame;
    // A global of its own and not part of the game state, so TearDown has to put it back to 1.
    g_sendPacing = 0;
    Fixture_AddPlayer(0, kControllerHuman, 10).machineNumber = 1;
    Fixture_AddPlayer(1, kControllerRemote, 11).machineNumber = 3;
    Fixture_AddPlayer(2, kControllerRemote, 12).machineNumber = 2;
    Fixture_AddPlayer(3, kControllerComputer, 13).machineNumber = 1;
    Fixture_AddPlayer(4, kControllerRemote, 14).machineNumber = 2;
    // Slots 1, 2 and 4 have the same remote controller; this info byte is what tells the remote
    // humans from the remote computer in slot 4.
    for (int i : {1, 2}) gs.players[i].info[kNetInfoController] = kNetInfoHuman;
    gs.players[4].info[kNetInfoController] = kNetInfoComputer;
    Net_Outbox().clear();
  }
  void TearDown() override {
    g_sendPacing = 1;
    Net_ProcessMessages();  // nothing waits for the next test
    // Cleared after the processing and not before it, because handling a waiting message can
    // itself send a reply.
    Net_Outbox().clear();
  }
  static void Deliver(int32_t from, std::vector<uint8_t> bytes) { Net_Deliver(from, bytes.data(), int(bytes.size())); }
  static std::vector<uint8_t> Words(uint8_t type, std::vector<int32_t> words, size_t length) {
    std::vector<uint8_t> m(length, 0);
    m[0] = type;
    for (size_t i = 0; i < words.size(); ++i)
      for (int b = 0; b < 4; ++b) m[1 + 4 * i + size_t(b)] = uint8_t(uint32_t(words[i]) >> (8 * b));
    return m;
  }
  Player& P(int i) { return g_gameState->players[i]; }
};

TEST_F(Dispatcher, TheCatalogueHoldsEachTypesLengthAndModes) {
  const NetMessageState& ns = g_gameState->netMessages;
  const struct {
    uint8_t type;
    uint32_t length, modes;
  } cases[] = {{0x00, 0, 0},  {0x01, 0, 0}, {0x02, 13, 7}, {0x05, 65, 7}, {0x08, 1, 7},   {0x09, 23, 4},
               {0x0d, 36, 4}, {0x15, 1, 6}, {0x1a, 14, 1}, {0x1d, 9, 0},  {0x20, 186, 7}, {0x21, 10, 1},
               {0x26, 41, 7}, {0x27, 0, 0}, {0x28, 58, 7}, {0x2b, 0, 0},  {0x2c, 3, 4}};
  // Mask 7 admits a message in the front end, while loading and in the game. Type 0x15 has 6,
  // which lacks the front end's bit, and a later test sees it dropped there. Type 0x1d has a
  // length of 9 but no mode, so length and mask are compared separately.
  for (const auto& c : cases) {
    EXPECT_EQ(ns.length[c.type], c.length) << int(c.type);
    EXPECT_EQ(ns.modeMask[c.type], c.modes) << int(c.type);
  }
  EXPECT_EQ(ns.packetSize, 8192u);
  EXPECT_NE(ns.packetData, nullptr);
}

TEST_F(Dispatcher, AStartGameEndsTheCallAndTheRestWaits) {
  Deliver(11, {0x07});
  Deliver(11, {0x08});
  Deliver(12, {0x07});
  // The first call handles 0x07 from 11, then stops after the 0x08, which makes 2. The 0x07 from
  // 12 stays queued for the second call, so one call does not promise an empty queue.
  EXPECT_EQ(Net_ProcessMessages(), 2);
  EXPECT_NE(g_gameState->networkFlags & kNetFlagStartRequested, 0);
  EXPECT_EQ(P(1).answered & kAnsweredThere, kAnsweredThere);
  EXPECT_EQ(P(2).answered & kAnsweredThere, 0) << "still waiting";
  EXPECT_EQ(Net_ProcessMessages(), 1);
  EXPECT_EQ(P(2).answered & kAnsweredThere, kAnsweredThere);
}

TEST_F(Dispatcher, MessagesOutsideTheirModesAreDroppedButCounted) {
  g_gameState->gameMode = kModeFrontEnd;
  Deliver(11, {0x06});  // accepted everywhere: answered
  Deliver(11, {0x15});  // loading and game only
  // Both messages are counted, but only 0x06 passes the mode check and gets its reply 0x07, sent
  // by the local human 10 back to 11. The mode check has to come before the sender's message count
  // is raised.
  EXPECT_EQ(Net_ProcessMessages(), 2);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].bytes, std::vector<uint8_t>{0x07});
  EXPECT_EQ(Net_Outbox()[0].from, 10);
  EXPECT_EQ(Net_Outbox()[0].to, 11);
  EXPECT_EQ(P(1).messageCount, 1) << "only the accepted one stamps the sender";
}

TEST_F(Dispatcher, AStrangerLosesItsConnectionAndALocalSenderIsIgnored) {
  P(5).controller = kControllerRemote;  // a slot without a player index that is not in use
  P(5).dpid = 15;
  Deliver(15, {0x07});
  Deliver(10, {0x07});
  Deliver(99, {0x07});
  // 15 has a slot that is not in use, so it is given reason 6 and a notice goes out. 10 is local
  // and passed over. 99 has no slot to mark, and no notice is sent for it.
  EXPECT_EQ(Net_ProcessMessages(), 3);
  EXPECT_EQ(P(5).leaveReason, 6);
  EXPECT_EQ(P(0).answered, 0);
  ASSERT_EQ(Net_Outbox().size(), 1u) << "the leave notice of the stranger with a slot";
  // A leave notice is the type 0x1b, the DPID in four bytes with the lowest first, and the reason
  // in the last byte.
  EXPECT_EQ(Net_Outbox()[0].bytes, (std::vector<uint8_t>{0x1b, 15, 0, 0, 0, 6}));
}

TEST_F(Dispatcher, AWrongLengthOrAnUnusableReceiverDropsTheMessage) {
  Deliver(11, {0x07, 0});
  Net_DeliverTo(11, 99, std::vector<uint8_t>{0x07}.data(), 1);
  const uint8_t empty[1] = {};
  Net_DeliverTo(11, 10, empty, 0);
  // The three faults are a second byte on the one-byte type 0x07, a receiver 99 that is no player,
  // and a length of 0, which leaves no type byte to read. They still count as processed.
  EXPECT_EQ(Net_ProcessMessages(), 3);
  EXPECT_EQ(P(1).answered, 0);
}

TEST_F(Dispatcher, TheReceiveBufferGrowsToTheSizeAsked) {
  // 9000 bytes do not fit the 8192 the buffer starts with, so it grows to exactly that size. The
  // long message is then dropped for its length, and the short one behind it must still be
  // handled.
  std::vector<uint8_t> big(9000, 0);
  big[0] = 0x07;
  Deliver(11, big);
  Deliver(11, {0x07});
  EXPECT_EQ(Net_ProcessMessages(), 2);
  EXPECT_EQ(g_gameState->netMessages.packetSize, 9000u);
  EXPECT_EQ(P(1).answered & kAnsweredThere, kAnsweredThere) << "the short one after it";
}

TEST_F(Dispatcher, ABroadcastAmongSharedMachinesGoesOncePerMachine) {
  Net_CheckSharedMachines();
  // Machine 2 is shared as well, by slots 2 and 4, yet the value is 1: it says that sharing
  // occurs, not how often.
  EXPECT_EQ(g_gameState->netMessages.sharedMachines, 1) << "machine 1 holds the human and the computer";
  const uint8_t m[1] = {0x06};
  EXPECT_EQ(Net_SendToAll(10, m, 1), 1);
  std::vector<int32_t> to;
  for (const NetMessage& s : Net_Outbox()) to.push_back(s.to);
  EXPECT_EQ(to, (std::vector<int32_t>{11, 12})) << "machine 3 by 11, machine 2 once by 12";
  Net_Outbox().clear();
  P(3).machineNumber = 4;
  P(4).machineNumber = 5;
  // The slots now sit on machines 1, 3, 2, 4 and 5, none of them shared. Changing a machine number
  // does not touch the stored value, so it has to be worked out again before the next send.
  Net_CheckSharedMachines();
  EXPECT_EQ(g_gameState->netMessages.sharedMachines, 0);
  EXPECT_EQ(Net_SendToAll(10, m, 1), 1);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].to, 0) << "one broadcast to every player";
}

TEST_F(Dispatcher, SendsAreRefusedToLocalAbsentOrLeftPlayersAndAFailedSendReturns0) {
  const uint8_t m[1] = {0x06};
  EXPECT_EQ(Net_SendToPlayer(10, 13, m, 1), 0) << "a local computer";
  EXPECT_EQ(Net_SendToPlayer(10, 98, m, 1), 0);
  P(1).leaveReason = 1;
  EXPECT_EQ(Net_SendToPlayer(10, 11, m, 1), 0);
  EXPECT_TRUE(Net_Outbox().empty());
  // Makes just the next send fail. A failed send returns 0 like a refused one, so the caller
  // cannot tell them apart by the result.
  Net_FailNextSends(1);
  EXPECT_EQ(Net_SendToPlayer(10, 12, m, 1), 0);
  EXPECT_EQ(Net_SendToPlayer(10, 12, m, 1), 1);
  EXPECT_EQ(g_gameState->netMessages.traffic.typeCount[0x06][1], 1u) << "only the sent one is counted";
}

TEST_F(Dispatcher, ChatIsShownOnlyToTheLocalHuman) {
  // One type byte and 64 bytes of text; the zeros after "hi" end the text.
  std::vector<uint8_t> chat(65, 0);
  chat[0] = 0x05;
  chat[1] = 'h';
  chat[2] = 'i';
  Net_DeliverTo(11, 13, chat.data(), 65);  // addressed to the local computer
  Net_ProcessMessages();
  // Equal head and tail mean that no line was added to the message list.
  EXPECT_EQ(g_gameState->messages.head, g_gameState->messages.tail);
  Deliver(11, chat);
  Net_ProcessMessages();
  EXPECT_NE(g_gameState->messages.head, g_gameState->messages.tail);
}

TEST_F(Dispatcher, AChatByTargetAndAPlusTextToEverybody) {
  // Slot 1 (DPID 11) becomes an ally, which leaves 12 and 14 as the enemies. 13 is a computer on
  // this machine and is not sent to.
  P(0).alliances[1] = 1;
  NetMessageState& ns = g_gameState->netMessages;
  const struct {
    uint8_t target;
    const char* text;
    std::vector<int32_t> to;
  } cases[] = {
      {0, "all", {0}},           {1, "allies", {11}},      {2, "enemies", {12, 14}},
      {1, "+speed 3", {0}},      {3, "chosen", {12}},
  };
  ns.chosenPlayers[2] = 1;
  // Target 0 is a single send to DPID 0, while the other targets give one send per receiver. A
  // leading plus sign overrides the target: "+speed 3" is sent with target 1 and still goes to 0,
  // not to 11.
  for (const auto& c : cases) {
    ns.chatTarget = c.target;
    Net_Outbox().clear();
    Net_SendChat(c.text);
    std::vector<int32_t> to;
    for (const NetMessage& s : Net_Outbox()) {
      to.push_back(s.to);
      EXPECT_EQ(s.from, 10);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes.data() + 1)), c.text);
    }
    EXPECT_EQ(to, c.to) << c.text;
  }
}

TEST_F(Dispatcher, SystemMessagesAddPlayersAndTheHostChecksThem) {
  // The host bit is what makes this machine check newcomers; without it they are added unchecked.
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  // The password the new-game screen keeps for the session.
  std::snprintf(g_gameState->sessionPassword, sizeof g_gameState->sessionPassword, "%s", "Brisk");
  Player_SetInfoWord(&P(0), kNetInfoPasswordWord, kNetInfoPasswordBit);
  // Builds a 16-byte head followed by 21 bytes about the player. The head has type 3, the DPID at
  // byte 8 with its lowest byte first, and the length 21 at byte 12. In the player's part the
  // password starts at 0 and the version is at 19.
  auto create = [](int32_t dpid, const char* password, uint16_t version) {
    std::vector<uint8_t> m(16 + 21, 0);
    m[0] = 3;
    for (int b = 0; b < 4; ++b) m[size_t(8 + b)] = uint8_t(uint32_t(dpid) >> (8 * b));
    m[12] = 21;
    std::memcpy(m.data() + 16, password, std::strlen(password));
    m[16 + 19] = uint8_t(version);
    return m;
  };
  const struct {
    int32_t dpid;
    const char* password;
    uint16_t version;
    int reason;
  } cases[] = {{31, "bRISK", 80, 0}, {32, "wrong", 80, 4}, {33, "Brisk", 79, 8}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> m = create(c.dpid, c.password, c.version);
    // Sender 0 marks a system message and not one from a player's DPID.
    Net_DeliverTo(0, 10, m.data(), int(m.size()));
  }
  Net_ProcessMessages();
  // Before the launch a rejected player's slot is freed at once; its notice tells everyone why.
  std::vector<std::vector<uint8_t>> notices;
  for (const NetMessage& s : Net_Outbox())
    if (s.bytes[0] == 0x1b) notices.push_back(s.bytes);
  // 32 fails on its password (reason 4) and 33 on version 79 (reason 8). 31 gets in with "bRISK"
  // against "Brisk", so letter case does not matter.
  EXPECT_EQ(notices, (std::vector<std::vector<uint8_t>>{{0x1b, 32, 0, 0, 0, 4}, {0x1b, 33, 0, 0, 0, 8}}));
  // An index of 10 means that no slot has the DPID, so the rejected players must give 10 and the
  // accepted one a real slot.
  for (const auto& c : cases) EXPECT_EQ(Net_PlayerIndexFromDpid(c.dpid) < 10, c.reason == 0) << c.dpid;
}

TEST_F(Dispatcher, AHostWhoseGameIsClosedToNewcomersTurnsThemAway) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  Player_SetInfoWord(&P(0), kNetInfoOptions, 0x8000);  // bit 15: closed (GAMEOPEN off)
  std::vector<uint8_t> m(16 + 21, 0);
  m[0] = 3;
  m[8] = 42;
  m[12] = 21;
  // The version is the accepted 80 and no password bit is set, so the closed option alone turns
  // the player away, with reason 3.
  m[16 + 19] = 80;
  Net_DeliverTo(0, 10, m.data(), int(m.size()));
  Net_ProcessMessages();
  std::vector<std::vector<uint8_t>> notices;
  for (const NetMessage& s : Net_Outbox())
    if (s.bytes[0] == 0x1b) notices.push_back(s.bytes);
  EXPECT_EQ(notices, (std::vector<std::vector<uint8_t>>{{0x1b, 42, 0, 0, 0, 3}}));
  EXPECT_EQ(Net_PlayerIndexFromDpid(42), 10);
}

TEST_F(Dispatcher, ACreatedPlayerOnANonHostMachineIsAddedUnchecked) {
  // Just the head, with no password or version behind it. That is enough here because this machine
  // lacks the host bit and compares nothing.
  std::vector<uint8_t> m(16, 0);
  m[0] = 3;
  m[8] = 40;
  Net_DeliverTo(0, 10, m.data(), int(m.size()));
  Net_ProcessMessages();
  const int slot = Net_PlayerIndexFromDpid(40);
  ASSERT_EQ(slot, 5) << "the first free slot";
  EXPECT_EQ(P(slot).controller, kControllerRemote);
  EXPECT_EQ(P(slot).leaveReason, 0);
}

}  // namespace
