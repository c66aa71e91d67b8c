/*
 * Checks how frames are wrapped into packets, unwrapped again and carried between players. A
 * packet is a kind byte, a two-byte sum and the body, which is either the raw frame or a packed
 * stream; body bytes except the last three are combined by exclusive or with their packet
 * position, and the sum covers those combined bytes. The packet tests call Build and Unpack
 * directly. The sending tests go through Gather, Send and Receive, first into the in-process
 * outbox and then across a pair of open sessions.
 */
#include "net/condenser.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/bytes.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "net/deroruv.h"
#include "tests/support/net_fixture.h"
#include "tests/support/session_fixture.h"

namespace {

// A nonzero compressionOff forces the raw form, which gives the tests a layout they can predict
// byte by byte.
std::vector<uint8_t> Build(const std::vector<uint8_t>& frame, int compressionOff = 0) {
  std::vector<uint8_t> packet;
  NetCondenser_Build(frame.data(), uint32_t(frame.size()), compressionOff, &packet);
  return packet;
}

TEST(CondenserPacket, ATwelveByteFrameGoesRawWithCombinedBytesAndItsSum) {
  std::vector<uint8_t> frame(12);
  for (int i = 0; i < 12; ++i) frame[i] = uint8_t(0x10 + i);
  const std::vector<uint8_t> p = Build(frame);
  ASSERT_EQ(p.size(), 15u);
  EXPECT_EQ(p[0], kCondensedRaw);
  // Packet bytes 3..11 carry frame bytes 0..8 combined with their position; 12..14 stay.
  uint32_t sum = 0;
  for (int i = 3; i <= 11; ++i) {
    // Frame byte 0 is 0x10 and lands at position 3, so it becomes 0x10 ^ 3 = 0x13; the next is
    // 0x11 ^ 4 = 0x15. The sum is taken after this step, not over the plain bytes.
    EXPECT_EQ(p[i], uint8_t((0x10 + i - 3) ^ i)) << i;
    sum += p[i];
  }
  for (int i = 12; i <= 14; ++i) EXPECT_EQ(p[i], 0x10 + i - 3);
  EXPECT_EQ(Bytes_GetU16(p.data() + 1), sum);
}

TEST(CondenserPacket, ZerosWithCompressionOffShowThePositions) {
  const std::vector<uint8_t> p = Build(std::vector<uint8_t>(20, 0), 1);
  ASSERT_EQ(p.size(), 23u);
  EXPECT_EQ(p[0], kCondensedRaw);
  // Zero combined with a position is the position itself, so any shift in the numbering shows at
  // once.
  for (int i = 3; i <= 19; ++i) EXPECT_EQ(p[i], i);
  for (int i = 20; i <= 22; ++i) EXPECT_EQ(p[i], 0);
  // Positions 3 to 19 are 17 numbers averaging 11, which makes 187.
  EXPECT_EQ(Bytes_GetU16(p.data() + 1), (3 + 19) * 17 / 2);
}

TEST(CondenserPacket, RepetitiveFramesArePackedAndUnpackWhole) {
  std::vector<uint8_t> frame(200);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t("abcd"[i % 4]);
  const std::vector<uint8_t> p = Build(frame);
  EXPECT_EQ(p[0], kCondensedPacked);
  EXPECT_LT(p.size(), frame.size());
  std::vector<uint8_t> out;
  // Being smaller is not enough: the packed form must also give back all 200 bytes.
  ASSERT_TRUE(NetCondenser_Unpack(p.data(), uint32_t(p.size()), &out));
  EXPECT_EQ(out, frame);
}

TEST(CondenserPacket, ThirteenBytesThatDoNotShrinkGoRaw) {
  std::vector<uint8_t> frame(13);
  // Stepping by 37 gives thirteen different byte values, so there is no repetition to compress.
  // The packet falls back to raw, 3 + 13 = 16 bytes.
  for (int i = 0; i < 13; ++i) frame[i] = uint8_t(i * 37 + 1);
  const std::vector<uint8_t> p = Build(frame);
  EXPECT_EQ(p[0], kCondensedRaw);
  EXPECT_EQ(p.size(), 16u);
  std::vector<uint8_t> out;
  ASSERT_TRUE(NetCondenser_Unpack(p.data(), uint32_t(p.size()), &out));
  EXPECT_EQ(out, frame);
}

// Undoes the combining of a packet, cuts `cut` bytes off its end, and condenses it again with
// a right sum.
std::vector<uint8_t> Recondense(std::vector<uint8_t> p, size_t cut) {
  // Applying exclusive or twice restores a byte. This must precede the cut, because the three
  // bytes left plain are counted from the packet's end and move with it.
  for (size_t i = 3; i + 3 < p.size(); ++i) p[i] ^= uint8_t(i);
  p.resize(p.size() - cut);
  uint32_t sum = 0;
  // Combines the byte in place and adds the combined value in one step, since the sum covers what
  // is stored in the packet.
  for (size_t i = 3; i + 3 < p.size(); ++i) sum += (p[i] ^= uint8_t(i));
  Bytes_PutU16(p.data() + 1, sum);
  return p;
}

TEST(CondenserPacket, DamagedPacketsAreRefused) {
  const std::vector<uint8_t> good = Build(std::vector<uint8_t>(40, 7), 1);
  std::vector<uint8_t> out;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Offsets 1 and 2 hit the stored sum, 3 the first summed byte, 20 the middle and size - 4 the
  // last summed byte. Flipping one bit changes either side by itself, so the two cannot agree.
  for (size_t at : {size_t(1), size_t(2), size_t(3), size_t(20), good.size() - 4}) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x40;
    cases.push_back({"a flipped byte", b});
  }
  cases.push_back({"three bytes", {kCondensedRaw, 0, 0}});
  // A packed stream cut before its end code, and one that unpacks past the limit; both with
  // a right sum, so that only their own fault counts.
  std::vector<uint8_t> frame(400);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i % 3);
  cases.push_back({"no end code", Recondense(Build(frame), 6)});
  cases.push_back({"past the limit", Build(std::vector<uint8_t>(28001, 9))});
  std::vector<uint8_t> huge(3 + 28001 + 3, 0);
  huge[0] = kCondensedRaw;
  // With a cut of 0 the two passes cancel and the zeros stay as they are, with a matching sum of
  // 0. Only the size, a frame of 28004 bytes, is left to refuse.
  cases.push_back({"a raw frame over the limit", Recondense(huge, 0)});
  for (Case& c : cases) EXPECT_FALSE(NetCondenser_Unpack(c.bytes.data(), uint32_t(c.bytes.size()), &out)) << c.what;
  // The last three bytes are outside the sum: a change there is not seen.
  std::vector<uint8_t> tail = good;
  tail.back() ^= 1;
  EXPECT_TRUE(NetCondenser_Unpack(tail.data(), uint32_t(tail.size()), &out));
}

struct CondenserSend : ::testing::Test {
  // Send reads the drop rate from g_gameState, so each test starts with a new one.
  void SetUp() override { Fixture_FreshGameState(); }
};

TEST_F(CondenserSend, TheDropRateDropsEveryPacketAtOneHundredAndNoneAtZero) {
  NetContext unopened{};
  // A sender needs only the gathering buffer; the unpack buffer, the first member, may stay empty.
  NetCondenser c = {{}, 0, 0, std::vector<uint8_t>(kCondenserBufferSize), {}, 0, 0, 0};
  const uint8_t frame[8] = {0xfe, 0xff, 0xff, 0xff, 0x06};
  // Without a session the packets go to the in-process outbox: at a drop rate of 100 none
  // arrives there, and a dropped one counts as sent; at 0 every one does.
  Net_Outbox().clear();
  g_gameState->settings.sendErrorRate = 100;
  for (int i = 0; i < 50; ++i) {
    NetCondenser_Gather(&c, frame, 5, 0);
    // A dropped packet still reports success, so the caller cannot tell it from a delivered one.
    // Fifty rounds make a chance escape at rate 100 likely to show.
    EXPECT_EQ(NetCondenser_Send(&c, &unopened, 2), kDpOk);
  }
  EXPECT_TRUE(Net_Outbox().empty());
  g_gameState->settings.sendErrorRate = 0;
  NetCondenser_Gather(&c, frame, 5, 0);
  EXPECT_EQ(NetCondenser_Send(&c, &unopened, 2), kDpOk);
  EXPECT_EQ(Net_Outbox().size(), 1u);
  // Sending empties the gathered data, so the next Gather starts from nothing.
  EXPECT_EQ(c.accumulatedSize, 0);
  EXPECT_EQ(c.count, 0);
}

TEST_F(CondenserSend, AFrameCrossesTheSessionAndAWaitingFrameComesFirst) {
  NetPair net;
  ASSERT_TRUE(net.Open());
  NetCondenser sending = {{}, 0, 0, std::vector<uint8_t>(kCondenserBufferSize), {}, 0, 0, 0};
  NetCondenser receiving = {std::vector<uint8_t>(kCondenserUnpackSize), 0, 0, {}, {}, 0, 0, 0};
  std::vector<uint8_t> frame(100);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i % 5);
  NetCondenser_Gather(&sending, frame.data(), int32_t(frame.size()), net.hostPlayer);
  ASSERT_EQ(NetCondenser_Send(&sending, &net.joiner, net.joinerPlayer), kDpOk);
  ASSERT_TRUE(Fixture_WaitForPacket(&net.host));
  // The packet fits a 64-byte buffer, its frame does not: the frame waits for the next call.
  uint8_t small[64];
  // On entry size holds the buffer's capacity and on return the frame's length, even when the
  // frame did not fit. That tells the caller how much room to bring.
  uint32_t size = sizeof small;
  ASSERT_EQ(NetCondenser_Receive(&receiving, &net.host, small, &size), kDpErrBufferTooSmall);
  EXPECT_EQ(size, 100u);
  const uint8_t other[8] = {0xff, 0xff, 0xff, 0xff, 0x06};
  // A second frame is sent while the first still waits, so the next call has both to choose from
  // and must hand over the older one.
  NetCondenser_Gather(&sending, other, 5, net.hostPlayer);
  NetCondenser_Send(&sending, &net.joiner, net.joinerPlayer);
  std::vector<uint8_t> big(200);
  size = uint32_t(big.size());
  ASSERT_EQ(NetCondenser_Receive(&receiving, &net.host, big.data(), &size), kDpOk);
  EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + size), frame);
  EXPECT_EQ(net.host.senderDpid, net.joinerPlayer);
  ASSERT_TRUE(Fixture_WaitForPacket(&net.host));
  // The previous call left 100 here, so the capacity has to be set again.
  size = uint32_t(big.size());
  ASSERT_EQ(NetCondenser_Receive(&receiving, &net.host, big.data(), &size), kDpOk);
  EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + size), std::vector<uint8_t>(other, other + 5));
}

TEST_F(CondenserSend, PacketsThatAreNotCondensedPassUnchangedAndDamagedOnesAreNoMessage) {
  NetPair net;
  ASSERT_TRUE(net.Open());
  NetCondenser receiving = {std::vector<uint8_t>(kCondenserUnpackSize), 0, 0, {}, {}, 0, 0, 0};
  const uint8_t plain[3] = {0x06, 1, 2};
  // The stored sum is 0x5555, but the four summed bytes, 1 to 4 at positions 3 to 6, add up to 10.
  const uint8_t damaged[10] = {kCondensedRaw, 0x55, 0x55, 1, 2, 3, 4, 5, 6, 7};
  // Sends straight into the session and bypasses the condenser, so the bytes arrive exactly as
  // written here.
  DERORUV_sendpacket(&net.joiner, net.joinerPlayer, net.hostPlayer, plain, 3);
  DERORUV_sendpacket(&net.joiner, net.joinerPlayer, net.hostPlayer, damaged, 10);
  uint8_t buffer[64];
  uint32_t size = sizeof buffer;
  ASSERT_TRUE(Fixture_WaitForPacket(&net.host));
  ASSERT_EQ(NetCondenser_Receive(&receiving, &net.host, buffer, &size), kDpOk);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), std::vector<uint8_t>(plain, plain + 3));
  ASSERT_TRUE(Fixture_WaitForPacket(&net.host));
  size = sizeof buffer;
  // A packet that fails its check is reported as if nothing had arrived, not as an error of its
  // own.
  EXPECT_EQ(NetCondenser_Receive(&receiving, &net.host, buffer, &size), kDpErrNoMessages);
}

}  // namespace
