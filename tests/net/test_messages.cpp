#include "net/messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/gamestate.h"
#include "session/tick.h"
#include "tests/support/session_fixture.h"

namespace {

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
    EXPECT_EQ(Net_ProcessMessages(), 1);
    return g_gameState->clock.requestedSpeed;
  }
};

TEST_F(SpeedMessageReceive, AcceptedFromAPlayingRemotePlayer) {
  EXPECT_EQ(Receive(11, {0x19, 1, 15}), 15);
  EXPECT_TRUE(Net_Outbox().empty()) << "a received speed is never sent on";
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
  for (const Case& c : cases) {
    EXPECT_EQ(Receive(c.from, c.bytes), 10) << "from " << c.from << ", " << c.bytes.size() << " bytes";
  }
  const uint8_t pause[3] = {0x19, 0, 1};
  Net_Deliver(12, pause, 3);
  Net_ProcessMessages();
  EXPECT_EQ(g_gameState->clock.clockFlags & kClockPaused, 0) << "a watcher cannot pause the game";
}

TEST_F(SpeedMessageReceive, RefusedFromAPlayerWhoLeft) {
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
  EXPECT_EQ(Net_SendToAll(10, msg, 1), 1);
  EXPECT_TRUE(Net_Outbox().empty()) << "no network game";
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  EXPECT_EQ(Net_SendToAll(11, msg, 1), 0);
  EXPECT_EQ(Net_SendToAll(-1, msg, 1), 0);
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
