/*
 * Checks the messages that carry a network game from the lobby through loading and play to the
 * final statistics. Outgoing messages are read from Net_Outbox, and incoming ones are queued with
 * Net_Deliver and take effect when Net_ProcessMessages runs. The fixture keeps the local human in
 * slot 0 with DPID 20, and each test adds the other players it needs. The outbox keeps growing, so
 * a test clears it before counting what one more call sends.
 */
#include "net/gamesync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "world/economy.h"
#include "platform/threads.h"
#include "session/gamestart.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"

namespace {

// This machine's human (DPID 20) in a network game; remote players per test.
class GameSync : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    g_gameState->gameMode = kModeInGame;
    // Pacing is a global outside the game state: a fresh state does not reset it, so TearDown
    // switches it on again.
    g_sendPacing = 0;
    Fixture_AddPlayer(0, kControllerHuman, 20);
    // Leaves nothing from the setup in the outbox, so tests can count messages from zero.
    Net_Outbox().clear();
  }
  void TearDown() override {
    g_sendPacing = 1;
    // The load flags are shared by the whole process and would otherwise tell the next test that
    // loading is under way.
    Game_LoadFlags().store(0);
    // Uses up messages that a test delivered but did not process; the clear after it then drops
    // any answers they caused.
    Net_ProcessMessages();
    Net_Outbox().clear();
  }
  Player& P(int i) { return g_gameState->players[i]; }
  // The slot's controller says that the player sits on another machine, while the information byte
  // says whether a human or a computer plays there. Several rules below depend on that second
  // value.
  Player& Remote(int slot, int32_t dpid, uint8_t controller = kNetInfoHuman) {
    Player& p = Fixture_AddPlayer(slot, kControllerRemote, dpid);
    p.info[kNetInfoController] = controller;
    return p;
  }
  // Picks messages by their first byte, which is the type. The result is a copy, so it stays valid
  // after the outbox is cleared.
  std::vector<NetMessage> Sent(uint8_t type) {
    std::vector<NetMessage> out;
    for (const NetMessage& m : Net_Outbox())
      if (m.bytes[0] == type) out.push_back(m);
    return out;
  }
  NetSetupState& Sync() { return g_gameState->netSetup; }
};

TEST_F(GameSync, TheHeartbeatFiresOncePer60UnitsAndCatchesUp) {
  FakeClock_Install();
  // Starts the count at the present, so that exactly the 200 units added next are due.
  g_gameState->netMessages.heartbeatTime = int32_t(Env_GetTicks());
  FakeClock_AdvanceUnits(200);
  int beats = 0;
  for (int call = 0; call < 5; ++call) {
    Net_Outbox().clear();
    Net_LobbyHeartbeat();
    // Counts calls that sent a ping: the stamp moves to 60, 120 and 180, and the remaining 20
    // units are too few for a fourth beat.
    beats += !Sent(0x02).empty();
  }
  FakeClock_Remove();
  EXPECT_EQ(beats, 3) << "200 units: the stamp moves by 60 on three calls";
}

TEST_F(GameSync, TheHeartbeatPingsAsksAndTheHostSendsTheSlotTable) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  Remote(1, 30);
  P(2).controller = kControllerClosed;
  // One unit past the interval, so a single beat is due.
  g_gameState->netMessages.heartbeatTime = int32_t(Env_GetTicks()) - 61;
  Net_LobbyHeartbeat();
  const std::vector<NetMessage> pings = Sent(0x02);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].guaranteed, 0) << "pings go unguaranteed";
  // A ping is the type, a 4-byte send time, a 4-byte answer time and, from byte 9, the DPID of the
  // player who asked.
  EXPECT_EQ(pings[0].bytes[9], 20);
  EXPECT_EQ(Sent(0x06).size(), 1u);
  const std::vector<NetMessage> tables = Sent(0x26);
  ASSERT_EQ(tables.size(), 1u);
  // The table holds one little-endian DPID per slot from byte 1 on: 20, then 30, then -1 for the
  // closed slot 2.
  const std::vector<uint8_t>& t = tables[0].bytes;
  EXPECT_EQ(std::vector<uint8_t>(t.begin() + 1, t.begin() + 13),
            (std::vector<uint8_t>{20, 0, 0, 0, 30, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_NE(g_gameState->multiSetupFlags & kMultiSetupRefresh, 0);
}

TEST_F(GameSync, APingIsAnsweredAndTheAnswerSetsTheRoundTrip) {
  Remote(1, 30);
  // The four zero bytes from byte 5 mark a question; the answer is recognised by a value there.
  const std::vector<uint8_t> request = {0x02, 1, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0};
  Net_Deliver(30, request.data(), 13);
  Net_ProcessMessages();
  const std::vector<NetMessage> answers = Sent(0x02);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].to, 30);
  EXPECT_EQ(answers[0].from, 20);
  EXPECT_NE(std::vector<uint8_t>(answers[0].bytes.begin() + 5, answers[0].bytes.begin() + 9),
            (std::vector<uint8_t>{0, 0, 0, 0}));
  // Our own ping comes back from 30 after 1000 ms of its clock, stamped with ours minus 250.
  const uint32_t sentAt = uint32_t(Sys_Milliseconds()) - 250;
  // Byte 5 is not zero, which makes this an answer, and byte 9 names 20, so it belongs to our own
  // ping.
  std::vector<uint8_t> answer = {0x02, 0, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0};
  // Writes the send time low byte first, the order used for the numbers in these messages.
  for (int b = 0; b < 4; ++b) answer[size_t(1 + b)] = uint8_t(sentAt >> (8 * b));
  Net_Deliver(30, answer.data(), 13);
  Net_ProcessMessages();
  // At least the 250 ms already on the stamp have passed; the upper bound leaves a full second for
  // a slow machine.
  EXPECT_GE(P(1).roundTripTime, 250);
  EXPECT_LT(P(1).roundTripTime, 1250);
}

TEST_F(GameSync, TwoCandidatesKeepOrSwapTheirPositionsWithEqualChance) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  Remote(1, 30);
  // Collects the distinct outcomes of 40 rounds, so the comparison at the end asks that both
  // orders occur and that no other does.
  std::set<std::vector<int32_t>> seen;
  Rand_Seed(1);
  for (int round = 0; round < 40; ++round) {
    // A fresh setup state makes each round draw again; positions kept from the round before would
    // yield a single outcome.
    Sync() = NetSetupState{};
    Net_SyncGameStart();
    seen.insert({Sync().startPosition[0], Sync().startPosition[1]});
  }
  EXPECT_EQ(seen, (std::set<std::vector<int32_t>>{{0, 1}, {1, 0}}));
}

TEST_F(GameSync, ThreeCandidatesNeverKeepTheirRanksAndAWatcherGetsNone) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  Remote(1, 30);
  Remote(2, 31);
  // Takes a slot but is no candidate, so the ranks run from 0 to 2 and not to 3.
  Fixture_MakeWatcher(Remote(3, 32));
  Rand_Seed(1);
  for (int round = 0; round < 40; ++round) {
    Sync() = NetSetupState{};
    Net_SyncGameStart();
    const int32_t* s = Sync().startPosition;
    // Together with the sorted check below, this leaves two possible results: 1, 2, 0 and 2, 0, 1.
    for (int i = 0; i < 3; ++i) EXPECT_NE(s[i], i) << "round " << round;
    std::vector<int32_t> ranks(s, s + 3);
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(ranks, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(s[3], -1);
  }
}

TEST_F(GameSync, FixedStartPositionsFollowTheSlotOrder) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoFixedStartBit);
  Remote(2, 30);
  Remote(4, 31);
  Net_SyncGameStart();
  // Ranks count the occupied slots and not the slot numbers: slots 0, 2 and 4 get 0, 1 and 2, and
  // the empty ones keep -1.
  EXPECT_EQ(std::vector<int32_t>(Sync().startPosition, Sync().startPosition + 5),
            (std::vector<int32_t>{0, -1, 1, -1, 2}));
}

TEST_F(GameSync, TheHostWaitsForReadinessAndAcknowledgements) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoFixedStartBit);
  Remote(1, 30);
  Fixture_MakeWatcher(Remote(2, 31));
  // With these flags set on the host, what still holds the start back in this test is the other
  // machines.
  Game_LoadFlags().store(kLoadThreadStarted | kLoadWaitingForSync);
  EXPECT_EQ(Net_SyncGameStart(), 0);
  EXPECT_EQ(P(0).startPosition, 0);
  EXPECT_EQ(Sync().startAck[0], 1) << "a local slot takes its position at once";
  const std::vector<NetMessage> positions = Sent(0x1e);
  // One message for two remote slots: the watcher at 31 is sent no position.
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].to, 30);
  EXPECT_EQ(positions[0].bytes, (std::vector<uint8_t>{0x1e, 1}));
  EXPECT_TRUE(Sent(0x15).empty()) << "the host says ready only when all are";
  // An acknowledgement carries the DPID of the player who confirms, as four little-endian bytes; a
  // ready message is its type alone.
  const std::vector<uint8_t> ack = {0x1f, 30, 0, 0, 0}, ready = {0x15};
  Net_Deliver(30, ack.data(), 5);
  Net_Deliver(30, ready.data(), 1);
  Net_ProcessMessages();
  EXPECT_EQ(Net_SyncGameStart(), 0) << "the watcher's machine is not ready yet";
  // Marked by hand, so that the ready message from 31 is the last thing missing.
  Sync().startAck[2] = 1;
  Net_Deliver(31, ready.data(), 1);
  Net_ProcessMessages();
  // Drops the earlier messages, so that the count below covers the final call alone.
  Net_Outbox().clear();
  EXPECT_EQ(Net_SyncGameStart(), 1);
  EXPECT_EQ(Sent(0x15).size(), 1u);
}

TEST_F(GameSync, AJoinerStoresItsPositionFromTheHostOnlyAndAnswers) {
  // Makes slot 1 the host, the one sender whose position message this machine may accept.
  Player_SetInfoWord(&Remote(1, 30), kNetInfoFlags, kNetInfoHostBit);
  Remote(2, 31);
  const std::vector<uint8_t> forged = {0x1e, 5}, position = {0x1e, 2};
  Net_Deliver(31, forged.data(), 2);
  Net_ProcessMessages();
  // The message from 31 asked for 5; the position is unchanged because 31 is not the host.
  EXPECT_EQ(P(0).startPosition, 0);
  Net_Deliver(30, position.data(), 2);
  Net_ProcessMessages();
  EXPECT_EQ(P(0).startPosition, 2);
  const std::vector<NetMessage> acks = Sent(0x1f);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].to, 30);
  // The answer names the local player, DPID 20, so the host knows whose position was confirmed.
  EXPECT_EQ(acks[0].bytes, (std::vector<uint8_t>{0x1f, 20, 0, 0, 0}));
  EXPECT_EQ(Net_SyncGameStart(), 0);
  EXPECT_EQ(Sent(0x15).size(), 1u) << "a joiner says ready at every call";
}

// A machine's computer player is a remote slot on every other machine, which waits for its
// ready message before the first tick.
TEST_F(GameSync, EveryLocalPlayerSaysReadyComputerPlayersToo) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoHostBit);
  // Runs on this machine but has a DPID of its own, so it needs its own ready message.
  Fixture_AddPlayer(1, kControllerComputer, 21);
  Remote(2, 30);
  Game_LoadFlags().store(kLoadThreadStarted | kLoadWaitingForSync);
  Sync().startAck[2] = 1;
  const std::vector<uint8_t> ready = {0x15};
  Net_Deliver(30, ready.data(), 1);
  Net_ProcessMessages();
  Net_Outbox().clear();
  EXPECT_EQ(Net_SyncGameStart(), 1);
  std::set<int32_t> from;
  // Gathers the senders, since the message has no content that could tell the two players apart.
  for (const NetMessage& m : Sent(0x15)) from.insert(m.from);
  EXPECT_EQ(from, (std::set<int32_t>{20, 21}));
}

TEST_F(GameSync, LoadProgressIsStoredAndSentAndTheReceivedOneKept) {
  Remote(1, 30);
  g_gameState->gameMode = kModeLoading;
  Net_SendLoadProgress(42);
  EXPECT_EQ(P(0).loadPercent, 42);
  ASSERT_EQ(Sent(0x2a).size(), 1u);
  EXPECT_EQ(Sent(0x2a)[0].bytes, (std::vector<uint8_t>{0x2a, 42}));
  const std::vector<uint8_t> theirs = {0x2a, 77};
  Net_Deliver(30, theirs.data(), 2);
  Net_ProcessMessages();
  // The sender's DPID 30 leads to slot 1, so the value lands there and not with the local player.
  EXPECT_EQ(P(1).loadPercent, 77);
}

// Builds the 58-byte statistics message with the fields the tests look at and zeros elsewhere.
// Kills stand at byte 2, low byte first, metal at 18 and produced energy at 34. The floats are
// copied bytewise because those offsets are not multiples of 4.
std::vector<uint8_t> Statistics(uint8_t ack, uint16_t kills, float metal, float energyProduced) {
  std::vector<uint8_t> m(58, 0);
  m[0] = 0x28;
  m[1] = ack;
  m[2] = uint8_t(kills);
  m[3] = uint8_t(kills >> 8);
  std::memcpy(m.data() + 18, &metal, 4);
  std::memcpy(m.data() + 34, &energyProduced, 4);
  return m;
}

TEST_F(GameSync, StatisticsAreSentWholeAndTakenOnce) {
  P(0).kills = 7;
  P(0).losses = 3;
  P(0).commanderLosses = 1;
  P(0).metal = 250.5f;
  P(0).metalWasted = 12.0;
  P(0).totalEnergyProduced = 1000.0;
  Remote(1, 30);
  Remote(2, 31, kNetInfoComputer);
  // The last argument arrives as byte 1 of the message and asks the receiver to send its own
  // statistics back.
  Net_SendPlayerStatistics(&P(0), 0, 1);
  const std::vector<NetMessage> sent = Sent(0x28);
  ASSERT_EQ(sent.size(), 1u) << "only the remote human";
  const std::vector<uint8_t>& m = sent[0].bytes;
  EXPECT_EQ(m[1], 1);
  // Reading the fields at fixed offsets pins the layout both ends share: kills at 2, losses at 6,
  // commander losses at 14, then metal at 18, produced energy at 34 and wasted metal at 54.
  EXPECT_EQ(m[2], 7);
  EXPECT_EQ(m[6], 3);
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 14, m.begin() + 18), (std::vector<uint8_t>{1, 0, 0, 0}));
  float f;
  std::memcpy(&f, m.data() + 18, 4);
  EXPECT_EQ(f, 250.5f);
  // The total is kept as a double but travels as a 4-byte float.
  std::memcpy(&f, m.data() + 34, 4);
  EXPECT_EQ(f, 1000.0f);
  std::memcpy(&f, m.data() + 54, 4);
  EXPECT_EQ(f, 12.0f);
  // Received with the request: taken, flagged, acknowledged and answered with ours.
  Net_Outbox().clear();
  const std::vector<uint8_t> theirs = Statistics(1, 9, 80.0f, 500.0f);
  Net_Deliver(30, theirs.data(), 58);
  Net_ProcessMessages();
  EXPECT_EQ(P(1).kills, 9);
  EXPECT_EQ(P(1).metal, 80.0f);
  EXPECT_EQ(P(1).totalEnergyProduced, 500.0);
  // The flags belong to the local player and are indexed by the remote slot, so slot 1 is the
  // sender here.
  EXPECT_EQ(P(0).statsReceived[1], 1);
  ASSERT_EQ(Sent(0x29).size(), 1u);
  EXPECT_EQ(Sent(0x29)[0].bytes, (std::vector<uint8_t>{0x29, 1, 0}));
  EXPECT_EQ(Sent(0x28).size(), 1u) << "ours, since 30 has not acknowledged them";
  // A second copy is not taken again.
  const std::vector<uint8_t> again = Statistics(0, 99, 1.0f, 1.0f);
  Net_Deliver(30, again.data(), 58);
  // Has both bytes set, unlike our own answer above, and leaves slot 1 marked as sent to and as
  // confirmed.
  const std::vector<uint8_t> ack = {0x29, 1, 1};
  Net_Deliver(30, ack.data(), 3);
  Net_ProcessMessages();
  EXPECT_EQ(P(1).kills, 9);
  EXPECT_EQ(P(0).statsSent[1], 1);
  EXPECT_EQ(P(0).statsAcknowledged[1], 1);
}

TEST_F(GameSync, AFloatThatIsNotFiniteIsTakenAs0) {
  Remote(1, 30);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Puts one value that is not a number and one infinite value into the two float fields; stored
  // as they are, they would spread into whatever is computed from them.
  const std::vector<uint8_t> theirs = Statistics(0, 1, nan, std::numeric_limits<float>::infinity());
  Net_Deliver(30, theirs.data(), 58);
  Net_ProcessMessages();
  EXPECT_EQ(P(1).metal, 0.0f);
  EXPECT_EQ(P(1).totalEnergyProduced, 0.0);
}

TEST_F(GameSync, TheExchangeEndsWhenEveryRemoteHumanHoldsAndConfirmedOurs) {
  P(0).unitsCreated = 4;
  Remote(1, 30);
  EXPECT_EQ(Net_ExchangeStatistics(), 0);
  EXPECT_EQ(Sent(0x28).size(), 1u);
  // All three marks are needed for each remote human: ours sent, theirs received and ours
  // confirmed. With them set the call returns 1 and sends nothing more.
  P(0).statsSent[1] = P(0).statsReceived[1] = P(0).statsAcknowledged[1] = 1;
  Net_Outbox().clear();
  EXPECT_EQ(Net_ExchangeStatistics(), 1);
  EXPECT_TRUE(Net_Outbox().empty());
}

TEST_F(GameSync, SurplusMetalGoesToTheLastPoorerRemoteHumanAlly) {
  Player& p = P(0);
  ResourceAccount account;
  Economy_InitAccount(&account, 0);
  // Points to a local variable of this test, which is why the pointer is cleared at the end,
  // before the account goes out of scope.
  p.account = &account;
  Player_SetInfoWord(&p, kNetInfoFlags, kNetInfoShareMetalBit);
  p.metal = 1000;
  p.metalShareThreshold = 400;
  p.metalStorage = 2000;
  Player& ally = Remote(2, 30);
  ally.metal = 50;
  // 200 of storage with 50 filled leaves room for 150, less than the share of 200, so the storage
  // sets the size of the gift.
  ally.metalStorage = 200;
  Player& computer = Remote(3, 31, kNetInfoComputer);  // allied, but a computer
  computer.metalStorage = 5000;
  Fixture_AddPlayer(4, kControllerComputer, 32).metalStorage = 5000;  // a local computer
  // All three are allies with room to spare, so it is the kind of player that singles out slot 2.
  p.alliances[2] = p.alliances[3] = p.alliances[4] = 1;
  // A multiple of 60, so sharing is due on this tick.
  g_gameState->clock.gameTime = 60;
  Net_ShareAlliedResources(0);
  const std::vector<NetMessage> gifts = Sent(0x16);
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0].to, 30);
  float amount;
  std::memcpy(&amount, gifts[0].bytes.data() + 13, 4);
  EXPECT_EQ(amount, 150.0f) << "(1000 - 400) / 3 = 200, cut to the free storage of 150";
  // The giver pays what was sent and not the uncut share: 1000 - 150 = 850.
  EXPECT_EQ(p.metal, 850.0f);
  Net_Outbox().clear();
  g_gameState->clock.gameTime = 61;
  Net_ShareAlliedResources(0);
  EXPECT_TRUE(Net_Outbox().empty()) << "only every 60 ticks";
  p.account = nullptr;
}

TEST_F(GameSync, TheMappedAreaIsSharedEvery450TicksWithHumanAllies) {
  Player_SetInfoWord(&P(0), kNetInfoFlags, kNetInfoShareMappingBit);
  Remote(1, 30);
  Remote(2, 31);
  // Slot 2 is human as well but not allied, so one message has to go out and not two.
  P(0).alliances[1] = 1;
  // Twice 450, and also a multiple of 60; with just the mapping bit set, no metal goes out beside
  // it.
  g_gameState->clock.gameTime = 900;
  Net_ShareAlliedResources(0);
  const std::vector<NetMessage> shares = Sent(0x16);
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].to, 30);
  // The same message type as a gift of metal; byte 1 tells the kinds apart.
  EXPECT_EQ(shares[0].bytes[1], 3);
}

TEST_F(GameSync, TheTrafficCountersSumByTypeAndDirection) {
  NetTraffic& t = g_gameState->netMessages.traffic;
  Console_CountNetMessage(0x05, 65, 1);
  Console_CountNetMessage(0x05, 65, 0);
  Console_CountNetMessage(0x01, 3, 1);  // outside 2..44: bytes only
  Console_CountNetPacket(100, 40, 1);
  Console_CountNetPacket(50, 0, 0);
  // Adds 65 and 3: a type outside the range still counts towards the bytes of its direction,
  // though not in the per-type tables.
  EXPECT_EQ(t.messageBytes[1], 68u);
  EXPECT_EQ(t.typeCount[0x05][1], 1u);
  EXPECT_EQ(t.typeBytes[0x05][0], 65u);
  EXPECT_EQ(t.typeCount[0x01][1], 0u);
  // Wire bytes form one sum over both directions, here 40 + 0, while packets and their bytes are
  // kept apart.
  EXPECT_EQ(t.wireBytes, 40u);
  EXPECT_EQ(t.packets[1], 1u);
  EXPECT_EQ(t.packetBytes[0], 50u);
}

TEST_F(GameSync, AllPlayersReadyNeedsEveryReadyBitAndAPlayer) {
  EXPECT_EQ(Net_AllPlayersReady(), 0) << "no remote player";
  Remote(1, 30);
  g_gameState->playerCount = 2;
  // One of two players is ready, which is not enough; the second bit below completes the set.
  Player_SetInfoWord(&P(0), kNetInfoOptions, kNetInfoOptionBit5);
  EXPECT_EQ(Net_AllPlayersReady(), 0);
  Player_SetInfoWord(&P(1), kNetInfoOptions, kNetInfoOptionBit5);
  EXPECT_EQ(Net_AllPlayersReady(), 1);
}

}  // namespace
