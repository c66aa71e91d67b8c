/*
 * Tests both sides of message pacing: a send queue gathers messages into numbered frames and lets
 * them out at a set interval, and the receiver takes frames apart and hands out one message a
 * call. Most tests run over a connected pair of sessions in which the joiner sends and the host
 * receives. The send side is timed by a fake clock, the receive side by the game time, and the
 * tests move both by hand. Number -1 marks an unsequenced frame, while numbers from -2 downwards
 * are put in order on arrival. The last group works on the program-wide sender and how it picks a
 * queue for a player.
 */
#include "net/pacing.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "net/condenser.h"
#include "net/deroruv.h"
#include "platform/session.h"
#include "tests/support/net_fixture.h"
#include "tests/support/session_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A one-byte are-you-there message and a four-byte activation message carrying a mark.
Bytes Mark(uint16_t mark) { return {0x11, uint8_t(mark), uint8_t(mark >> 8), 1}; }
// Reads the low byte first, as Mark writes it. The message needs at least three bytes, so the
// one-byte messages must be filtered out before this is called.
uint16_t MarkOf(const Bytes& m) { return uint16_t(m[1] | m[2] << 8); }

// Lays the messages end to end behind a four-byte number. Nothing marks where one ends, so the
// receiver can split a frame only by working out each message's length in turn.
Bytes Frame(int32_t number, const std::vector<Bytes>& messages) {
  Bytes f(4);
  Bytes_PutU32(f.data(), uint32_t(number));
  for (const Bytes& m : messages) f.insert(f.end(), m.begin(), m.end());
  return f;
}

// There are 30 timer units to a second, so 200 ms are 6 units. 33 ms come to 0.99 of a unit and
// must still give 1.
TEST(PacingRates, MillisecondsBecomeTimerUnits) {
  struct Case {
    int32_t ms;
    uint32_t ticks;
  } cases[] = {{200, 6}, {500, 15}, {33, 1}, {1000, 30}};
  for (const Case& c : cases) EXPECT_EQ(NetPace_TicksForMs(c.ms), c.ticks) << c.ms;
  // The retention time is held between 120 and 1800 units: 100 ms would be only 3 units and is
  // raised to 120, and 70000 ms would be 2100 and is cut to 1800.
  EXPECT_EQ(NetPace_RetainTicks(4000), 120u);
  EXPECT_EQ(NetPace_RetainTicks(100), 120u);
  EXPECT_EQ(NetPace_RetainTicks(70000), 1800u);
}

// A new rate has to reach the queues that already exist as well as the default for later ones. An
// argument of 0 gives the 200 ms pace and leaves pacing switched on; it takes a negative one to
// switch it off.
TEST(PacingRates, TheRateReachesEveryQueue) {
  g_sendPacing = 1;
  Net_SetSendPacing(5);
  EXPECT_EQ(NetPace_Sender().m_defaultSendPacingMs, 200);
  Net_SetSendPacing(1);
  EXPECT_EQ(NetPace_Sender().m_defaultSendPacingMs, 500);
  for (const SendQueue& q : NetPace_Sender().queues) EXPECT_EQ(q.ticksBetweenSends, 15u);
  Net_SetSendPacing(0);
  EXPECT_EQ(NetPace_Sender().queues[3].ticksBetweenSends, 6u);
  EXPECT_EQ(g_sendPacing, 1);
}

// A length of 0 means that the message cannot be measured, and whoever walks a frame has to stop
// there, since the start of the next message is unknown. Type 0x2c carries its own length, low
// byte first, in bytes 1 and 2, and that length counts the three header bytes too.
TEST(PacingMessages, LengthsComeFromTheCatalogueAndBadOnesStopTheCount) {
  struct Case {
    Bytes bytes;
    uint32_t length;
  } cases[] = {
      {{0x06}, 1},
      {{0x11, 0, 0, 0}, 4},
      {{0x11, 0, 0}, 0},            // runs past the end
      {{0x04, 9, 9}, 0},            // a type without a length
      {{0x27, 9, 9}, 0},
      {{0x01}, 0},
      {{0x2d}, 0},
      {{0x2c, 5, 0, 1, 2}, 5},      // the unit-state stream's own length
      {{0x2c, 0, 0, 1}, 0},         // shorter than its header
      {{0x2c, 2, 0, 1}, 0},
      {{0x2c, 9, 0, 1}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetPace_MessageLength(c.bytes.data(), uint32_t(c.bytes.size())), c.length) << int(c.bytes[0]);
}

struct Pacing : ::testing::Test {
  NetPair net;
  SendPacer sender;
  ReceivePacer receiver;
  // The two condensers are set up for one direction each: this one has only the buffer for
  // building packets, the next only the one for unpacking them.
  NetCondenser sending = {{}, 0, 0, Bytes(kCondenserBufferSize), {}, 0, 0, 0};
  NetCondenser receiving = {Bytes(kCondenserUnpackSize), 0, 0, {}, {}, 0, 0, 0};

  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    // The pair must be open before the players are added, because their network ids come from it.
    ASSERT_TRUE(net.Open());
    Fixture_AddPlayer(0, kControllerHuman, net.hostPlayer);
    Fixture_AddPlayer(1, kControllerRemote, net.joinerPlayer);
    // Four bytes are the size of the number that heads a frame.
    sender.assembly.assign(4, 0);
  }
  void TearDown() override { FakeClock_Remove(); }

  // The frames the host receives, undone from their packets.
  std::vector<Bytes> Frames(size_t count) {
    std::vector<Bytes> frames;
    EXPECT_TRUE(Fixture_WaitForPackets(&net.host, count));
    Bytes buffer(4096);
    for (size_t i = 0; i < count; ++i) {
      // The size goes in as the room available and comes back as the bytes received, so it has to
      // be set afresh for each packet.
      uint32_t size = uint32_t(buffer.size());
      EXPECT_EQ(NetCondenser_Receive(&receiving, &net.host, buffer.data(), &size), kDpOk);
      frames.emplace_back(buffer.begin(), buffer.begin() + size);
    }
    return frames;
  }
  // Sends a frame from the joiner to the host as a paced machine would.
  void Arrive(const Bytes& frame) {
    // Counted before sending, so that the wait at the end is for this very packet even when
    // earlier ones are still unread.
    const size_t waiting = Sess_WaitingCount(net.host.service);
    Bytes packet;
    NetCondenser_Build(frame.data(), uint32_t(frame.size()), 0, &packet);
    ASSERT_EQ(DERORUV_sendpacket(&net.joiner, net.joinerPlayer, net.hostPlayer, packet.data(), int32_t(packet.size())),
              kDpOk);
    ASSERT_TRUE(Fixture_WaitForPackets(&net.host, waiting + 1));
  }
  // Every message the receive side hands out now.
  std::vector<Bytes> Released() {
    std::vector<Bytes> out;
    uint8_t buffer[512];
    // The bound is more than a precaution. A poll can give no message while a frame is still held
    // back for a missing one, and the loop then polls on; if the gap stays open, only the bound
    // ends it.
    for (int guard = 0; guard < 2000; ++guard) {
      uint32_t size = sizeof buffer;
      const int32_t r = ReceivePacer_Receive(&receiver, &receiving, &net.host, buffer, &size);
      if (r == kDpErrNoMessages) {
        if (receiver.held.empty()) break;
        continue;
      }
      EXPECT_EQ(r, kDpOk);
      if (r != kDpOk) break;
      out.emplace_back(buffer, buffer + size);
    }
    return out;
  }
  std::vector<uint16_t> Marks(const std::vector<Bytes>& messages) {
    std::vector<uint16_t> marks;
    for (const Bytes& m : messages) marks.push_back(MarkOf(m));
    return marks;
  }
};

TEST_F(Pacing, AQueueSendsOneFramePerSenderInQueueOrder) {
  int32_t second = 0;
  ASSERT_EQ(DERORUV_addplayer(&net.joiner, &second, "Comp", "AI:joiner", "", 0, kDpProtocolVersion), 1);
  // Adding a player puts a system message in the host's queue. It is taken out here so that the
  // two packets read below are the frames.
  Fixture_WaitForPacket(&net.host);
  uint8_t notice[64];
  uint32_t size = sizeof notice;
  DERORUV_receivepacket(&net.host, notice, &size);
  SendQueue& q = sender.queues[0];
  SendQueue_Init(&q, 0, 2, 100, 200);
  for (uint16_t i = 0; i < 40; ++i)
    ASSERT_EQ(SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, i % 2 ? second : net.joinerPlayer, Mark(i).data(), 4), 1);
  ASSERT_EQ(SendQueue_SendFrame(&q, &sender, &net.joiner, &sending, 1), 1);
  const std::vector<Bytes> frames = Frames(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Bytes_GetS32(frames[0].data()), -2);
  EXPECT_EQ(Bytes_GetS32(frames[1].data()), -3);
  for (int f = 0; f < 2; ++f) {
    ASSERT_EQ(frames[f].size(), 4u + 20 * 4);
    // Even marks came from the first sender and odd ones from the second, so message k of frame f
    // carries 2k + f: the fourth message of the second frame has mark 7.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(MarkOf(Bytes(frames[f].begin() + 4 + 4 * k, frames[f].begin() + 8 + 4 * k)), 2 * k + f);
  }
  // Each sender's frame used up a number of its own, -2 and -3, which leaves -4 for the next.
  EXPECT_EQ(q.frameNumber, -4);
  EXPECT_EQ(q.ringCount, 0);
}

TEST_F(Pacing, PlayerQueuesSendUnsequencedFramesAtTheirPace) {
  SendQueue& q = sender.queues[1];
  SendQueue_Init(&q, net.hostPlayer, 2, 100, 200);
  SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, net.joinerPlayer, Mark(1).data(), 4);
  SendQueue_SendFrame(&q, &sender, &net.joiner, &sending, 0);
  ASSERT_EQ(Bytes_GetS32(Frames(1)[0].data()), -1);
  // Within 6 timer units nothing more leaves; then the waiting message does.
  SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, net.joinerPlayer, Mark(2).data(), 4);
  // The pace of 200 ms is 6 units. After 5 the message must still be waiting, and the sixth lets
  // it go, so the limit itself counts as elapsed.
  FakeClock_AdvanceUnits(5);
  SendQueue_SendFrame(&q, &sender, &net.joiner, &sending, 0);
  EXPECT_EQ(q.ringCount, 1);
  FakeClock_AdvanceUnits(1);
  SendQueue_SendFrame(&q, &sender, &net.joiner, &sending, 0);
  EXPECT_EQ(q.ringCount, 0);
  EXPECT_EQ(Frames(1)[0], Frame(-1, {Mark(2)}));
}

TEST_F(Pacing, AFullQueueSendsBeforeItTakesMore) {
  SendQueue& q = sender.queues[0];
  SendQueue_Init(&q, 0, 2, 100, 200);
  Bytes info(186, 0);
  info[0] = 0x20;
  // The limit is compared with what is already pending, not with the sum. The sixth message finds
  // 930 bytes and is taken, which brings the queue to 1116.
  for (int i = 0; i < 6; ++i) SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, net.joinerPlayer, info.data(), 186);
  EXPECT_EQ(q.pendingBytes, 6 * 186);
  // 1116 pending bytes are more than 1065: the seventh message goes in the next frame.
  ASSERT_EQ(SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, net.joinerPlayer, info.data(), 186), 1);
  EXPECT_EQ(Frames(1)[0].size(), 4u + 6 * 186);
  EXPECT_EQ(q.pendingBytes, 186);
}

TEST_F(Pacing, SteadyTrafficReusesItsBuffersOnceThePoolsHaveGrown) {
  // One buffer a round (five 186-byte messages fill 930 of its 1066 bytes), a round every 10
  // units, a buffer free again 120 units after it was sent: the 2 buffers grow once by 16 and
  // the 100 records by 800, and that suffices for ever.
  SendQueue& q = sender.queues[1];
  SendQueue_Init(&q, net.hostPlayer, 2, 100, 200);
  Bytes info(186, 0);
  info[0] = 0x20;
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, net.joinerPlayer, info.data(), 186), 1);
    SendQueue_SendFrame(&q, &sender, &net.joiner, &sending, 1);
    FakeClock_AdvanceUnits(10);
    // Rounds 0 and 1 used the two buffers, and 20 units later both are still retained, so round 2
    // is the first that has to grow the pool. With a round every 10 units, about 12 buffers are
    // retained at a time, which 18 cover.
    if (round == 2) {
      EXPECT_EQ(q.buffers.size(), 18u);
    }
  }
  EXPECT_EQ(q.buffers.size(), 18u);
  EXPECT_EQ(q.records.size(), 900u);
}

TEST_F(Pacing, MessagesAreSpreadOverTheTicksSinceTheSendersLastFrame) {
  // The first frame only fixes when this sender was last heard. The next one comes at 100, and the
  // difference of 5 ticks is what its messages are spread over.
  g_gameState->clock.gameTime = 95;
  Arrive(Frame(-1, {Mark(0)}));
  EXPECT_EQ(Released().size(), 1u);
  g_gameState->clock.gameTime = 100;
  std::vector<Bytes> ten;
  for (uint16_t i = 1; i <= 10; ++i) ten.push_back(Mark(i));
  Arrive(Frame(-1, ten));
  // Ten messages over d = 5 ticks: two a tick.
  for (int tick = 100; tick < 105; ++tick) {
    g_gameState->clock.gameTime = tick;
    EXPECT_EQ(Marks(Released()), (std::vector<uint16_t>{uint16_t(2 * (tick - 100) + 1), uint16_t(2 * (tick - 100) + 2)}))
        << tick;
  }
  EXPECT_EQ(net.host.senderDpid, net.joinerPlayer);
  EXPECT_EQ(net.host.receiverDpid, net.hostPlayer);
}

TEST_F(Pacing, ANewFrameReleasesTheQueuedMessagesAtOnceAndWaitsItsTurn) {
  g_gameState->clock.gameTime = 95;
  Arrive(Frame(-1, {Mark(0)}));
  Released();
  g_gameState->clock.gameTime = 100;
  std::vector<Bytes> ten;
  for (uint16_t i = 1; i <= 10; ++i) ten.push_back(Mark(i));
  Arrive(Frame(-1, ten));
  EXPECT_EQ(Released().size(), 2u);
  // Marks 3 to 10 are still queued when this frame comes in the same tick. They are let out ahead
  // of their schedule so that the order holds and the backlog does not grow, and this counts as
  // one stall.
  Arrive(Frame(-1, {Mark(50), Mark(51)}));
  EXPECT_EQ(Marks(Released()), (std::vector<uint16_t>{3, 4, 5, 6, 7, 8, 9, 10, 50, 51}));
  EXPECT_EQ(receiver.players[0].stalls, 1);
}

TEST_F(Pacing, AnOverfullFrameDropsItsOldestUnitStateMessages) {
  // 600 messages: 100 unit-state messages (marked 0..99) among 500 others.
  std::vector<Bytes> messages;
  for (int i = 0; i < 100; ++i) {
    messages.push_back({0x06});
    messages.push_back({0x2c, 4, 0, uint8_t(i)});
  }
  for (int i = 0; i < 400; ++i) messages.push_back({0x06});
  Arrive(Frame(-1, messages));
  const std::vector<Bytes> out = Released();
  // The limit is 512 messages, so 88 of the 600 must go. They are taken from the unit-state
  // messages alone, oldest first: marks 0 to 87 go, 88 to 99 stay, and all 500 others survive.
  ASSERT_EQ(out.size(), 512u);
  std::vector<int> kept;
  for (const Bytes& m : out)
    if (m[0] == 0x2c) kept.push_back(m[3]);
  ASSERT_EQ(kept.size(), 12u);
  EXPECT_EQ(kept.front(), 88);
  EXPECT_EQ(kept.back(), 99);
}

// A frame that skips a number is held. In the second case -5 yields nothing until -4 fills the
// gap; in the third, -4 waits for -3 until -5 arrives too, and then both come out and -3 is given
// up.
TEST_F(Pacing, SequencedFramesComeOutInOrder) {
  // Arrival orders and the marks in release order (each frame's mark is minus its number).
  struct Case {
    std::vector<int32_t> arrivals;
    std::vector<uint16_t> released;
    int32_t last;
  } cases[] = {
      {{-2, -3, -4}, {2, 3, 4}, -4},
      {{-2, -3, -5, -4}, {2, 3, 4, 5}, -5},
      {{-2, -4, -5}, {2, 4, 5}, -5},          // -3 never comes
      {{-2, -3, -5, -4, -6}, {2, 3, 4, 5, 6}, -6},
  };
  for (const Case& c : cases) {
    // A fresh receiver for each case, since the last frame number of the case before would make
    // the new -2 look out of order.
    receiver = ReceivePacer{};
    std::vector<uint16_t> marks;
    for (int32_t n : c.arrivals) {
      Arrive(Frame(n, {Mark(uint16_t(-n))}));
      for (uint16_t m : Marks(Released())) marks.push_back(m);
    }
    EXPECT_EQ(marks, c.released) << c.arrivals.size();
    EXPECT_EQ(receiver.players[0].lastFrame, c.last);
  }
}

// Counting below INT_MIN would overflow, and -1 is reserved for unsequenced frames, so the number
// after INT_MIN is -2. Sender and receiver must agree on this, or the receiver would see a gap at
// the turn.
TEST_F(Pacing, FrameNumbersStartAgainAfterTheLowestValue) {
  Arrive(Frame(INT_MIN, {Mark(1)}));
  Arrive(Frame(-2, {Mark(2)}));
  EXPECT_EQ(Marks(Released()), (std::vector<uint16_t>{1, 2}));
  SendQueue& q = sender.queues[0];
  SendQueue_Init(&q, 0, 2, 100, 200);
  q.frameNumber = INT_MIN;
  SendQueue_AddMessage(&q, &sender, &net.joiner, &sending, net.joinerPlayer, Mark(3).data(), 4);
  SendQueue_SendFrame(&q, &sender, &net.joiner, &sending, 1);
  EXPECT_EQ(q.frameNumber, -2);
}

TEST_F(Pacing, DamagedFramesKeepWhatPrecedesTheDamage) {
  Arrive(Frame(-1, {Mark(1), {0x04}, Mark(2)}));
  EXPECT_EQ(Marks(Released()), (std::vector<uint16_t>{1}));
  // A unit-state length of 0 would never move the reader forward, so it ends the frame just as an
  // unknown type does.
  Arrive(Frame(-1, {Mark(3), {0x2c, 0, 0}, Mark(4)}));
  EXPECT_EQ(Marks(Released()), (std::vector<uint16_t>{3}));
  Arrive(Frame(-1, {Mark(5), {0x11, 0}}));
  EXPECT_EQ(Marks(Released()), (std::vector<uint16_t>{5}));
  // A frame of four bytes or less is an error.
  Arrive(Bytes{0xff, 0xff, 0xff, 0xff});
  uint8_t buffer[64];
  uint32_t size = sizeof buffer;
  EXPECT_EQ(ReceivePacer_Receive(&receiver, &receiving, &net.host, buffer, &size), kDpErrGeneric);
}

TEST_F(Pacing, SystemMessagesPassWhole) {
  int32_t second = 0;
  ASSERT_EQ(DERORUV_addplayer(&net.joiner, &second, "Comp", "AI:joiner", "", 0, kDpProtocolVersion), 1);
  ASSERT_TRUE(Fixture_WaitForPacket(&net.host));
  uint8_t buffer[8];
  uint32_t size = sizeof buffer;
  // A buffer that is too small leaves the message waiting and reports the size needed, so the
  // second call gets the same message.
  ASSERT_EQ(ReceivePacer_Receive(&receiver, &receiving, &net.host, buffer, &size), kDpErrBufferTooSmall);
  EXPECT_EQ(size, uint32_t(kDpSysDataOffset + kDpPlayerDataSize));
  uint8_t big[64];
  size = sizeof big;
  ASSERT_EQ(ReceivePacer_Receive(&receiver, &receiving, &net.host, big, &size), kDpOk);
  // Sender id 0 marks a message from the session system rather than from a player.
  EXPECT_EQ(net.host.senderDpid, 0);
  EXPECT_EQ(Bytes_GetU32(big), kDpSysCreatePlayer);
  EXPECT_EQ(Bytes_GetS32(big + 8), second);
}

}  // namespace

namespace {

struct PacingQueues : ::testing::Test {
  void SetUp() override {
    Fixture_FreshGameState();
    // Pacing must be on before a rate is set, because once it is off no rate turns it on again.
    g_sendPacing = 1;
    Net_SetSendPacing(0);
    ASSERT_EQ(NetPace_Start(2, 100), 1);
    for (int slot = 0; slot < 10; ++slot) Fixture_AddPlayer(slot, kControllerRemote, 10 + slot);
  }
  void TearDown() override { g_sendPacing = 1; }
  int QueueOf(int32_t dpid) {
    // The search starts at 1 because queue 0, with id 0, belongs to no single player.
    for (int i = 1; i <= kPlayerQueues; ++i)
      if (NetPace_Sender().queues[i].dpid == dpid) return i;
    return -1;
  }
};

TEST_F(PacingQueues, APlayerGetsItsOwnQueueAFreeOneOrOneOfAPlayerWhoLeft) {
  const uint8_t m[1] = {0x06};
  EXPECT_EQ(NetPace_Sender().queues[0].dpid, 0);
  for (int32_t dpid = 10; dpid < 20; ++dpid) ASSERT_EQ(NetPace_QueueToPlayer(2, dpid, m, 1), 1) << dpid;
  EXPECT_EQ(QueueOf(10), 1);
  EXPECT_EQ(QueueOf(19), 10);
  EXPECT_EQ(NetPace_QueueToPlayer(2, 13, m, 1), 1);
  EXPECT_EQ(NetPace_Sender().queues[4].ringCount, 2);
  // Every queue is taken by a player of the game: none for a newcomer.
  EXPECT_EQ(NetPace_QueueToPlayer(2, 20, m, 1), 0);
  // Once a player has gone, its queue serves the newcomer, emptied.
  g_gameState->players[5].inUse = 0;
  EXPECT_EQ(NetPace_QueueToPlayer(2, 20, m, 1), 1);
  EXPECT_EQ(QueueOf(20), 6);
  EXPECT_EQ(NetPace_Sender().queues[6].ringCount, 1);
}

TEST_F(PacingQueues, PacingOffPumpsNothing) {
  EXPECT_EQ(NetPace_PumpQueues(1), 1);
  Net_SetSendPacing(-1);
  EXPECT_EQ(g_sendPacing, 0);
  EXPECT_EQ(NetPace_PumpQueues(1), 0);
  // Once off, it stays off for the run: a connection does not start it again.
  EXPECT_EQ(NetPace_Start(2, 100), 1);
  Net_SetSendPacing(10);
  EXPECT_EQ(g_sendPacing, 0);
}

}  // namespace
