/*
 * Pins the bit order, growth and end-of-data behaviour of BitStream. A default-built stream is
 * written to and can then be read back from its first bit, while one built over a byte array is
 * read as it stands; the two sides meet in the bytes that BytesOf takes out. Reads must ask for
 * the widths in the order they were written, since the data holds no marks between values. Running
 * out of data does not stop a read, so it is Overrun that tells a true 0 from a missing value.
 */
#include "foundation/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {
std::vector<uint8_t> BytesOf(const BitStream& s) {
  std::vector<uint8_t> out(s.ByteLength());
  s.CopyBytes(out.data());
  return out;
}
}  // namespace

TEST(BitStream, GoldenBytesOfAMixedSequence) {
  BitStream s;
  s.WriteBits(0x2c, 8);
  s.WriteBits(0, 16);  // a length, filled in below
  s.WriteBits(0x12345678, 32);
  s.WriteBit(true);
  s.SkipBit();
  s.WriteBits(0x16, 5);
  s.WriteBits(0x5, 3);
  EXPECT_EQ(s.BitCount(), 66u);
  // Bytes 1 and 2 hold bits 8 to 23, the 16-bit length written as 0; its low byte comes first, so
  // 0x0B and 0x00 read back as 0x000B.
  s.SetByte(1, 0x0B);
  s.SetByte(2, 0x00);
  s.SetByte(9, 0xEE);  // past the written data: ignored
  // Bits fill each byte from its least significant bit: byte 7 holds bits 56-63 = 1,0 (the single
  // bits), 0,1,1,0,1 (0x16) and the low bit of 0x5; byte 8 the remaining 0,1.
  const std::vector<uint8_t> golden = {0x2C, 0x0B, 0x00, 0x78, 0x56, 0x34, 0x12, 0xD9, 0x02};
  EXPECT_EQ(BytesOf(s), golden);

  // Nine bytes are 72 bits and the reads take 66, so the 6 filler bits of the last byte are not
  // asked for and no overrun is due.
  BitStream r(golden.data(), golden.size());
  EXPECT_EQ(r.ReadBits(8), 0x2Cu);
  EXPECT_EQ(r.ReadBits(16), 0x000Bu);
  EXPECT_EQ(r.ReadBits(32), 0x12345678u);
  EXPECT_EQ(r.ReadBits(1), 1u);
  EXPECT_EQ(r.ReadBits(1), 0u);
  EXPECT_EQ(r.ReadBits(5), 0x16u);
  EXPECT_EQ(r.ReadBits(3), 0x5u);
  EXPECT_FALSE(r.Overrun());
}

TEST(BitStream, ValueSpanningTwoWordsRoundTrips) {
  BitStream s;
  s.WriteBits(0x15, 5);
  s.WriteBits(0x2ABCDEF1, 30);  // bits 5 to 34: crosses into the second word
  s.WriteBits(0x1F00FF00, 29);
  EXPECT_EQ(s.BitCount(), 64u);
  EXPECT_EQ(s.ReadBits(5), 0x15u);
  EXPECT_EQ(s.ReadBits(30), 0x2ABCDEF1u);
  EXPECT_EQ(s.ReadBits(29), 0x1F00FF00u);
  EXPECT_FALSE(s.Overrun());
  // Bits above the width are not written.
  BitStream t;
  t.WriteBits(0xFFFFFFFF, 3);
  t.WriteBits(0, 5);
  EXPECT_EQ(BytesOf(t), std::vector<uint8_t>{0x07});
}

TEST(BitStream, WholeWordAtPositionZeroMovesToAFreshClearedWord) {
  // Build the stream over memory full of set bits, so that a word not cleared would show.
  alignas(BitStream) unsigned char raw[sizeof(BitStream)];
  std::memset(raw, 0xFF, sizeof raw);
  auto* s = new (raw) BitStream;
  s->WriteBits(0xA5A5A5A5, 32);
  EXPECT_EQ(s->BitCount(), 32u);
  s->WriteBits(0, 4);
  s->WriteBits(0x12345678, 32);  // at position 4: the word after is cleared before use
  s->WriteBits(0, 4);
  EXPECT_EQ(BytesOf(*s), (std::vector<uint8_t>{0xA5, 0xA5, 0xA5, 0xA5, 0x80, 0x67, 0x45, 0x23, 0x01}));
  s->~BitStream();
}

TEST(BitStream, GrowsPast256WordsKeepingTheData) {
  BitStream s;
  EXPECT_EQ(s.Capacity(), 256);
  std::vector<uint32_t> values;
  // 300 * 32 / 7 is 1371 values, or 9597 bits: more than 256 words (8192 bits) and less than 512,
  // so one doubling is due.
  for (uint32_t i = 0; i < 300 * 32 / 7; ++i) {
    values.push_back((i * 37) & 0x7F);
    s.WriteBits(values.back(), 7);
  }
  EXPECT_EQ(s.Capacity(), 512);
  // 9597 is 29 bits into a word, so every 32-bit value from here on is split over two words. It
  // takes 301 of them to pass 19200 bits, which is more than 512 words hold (16384).
  while (s.BitCount() < 600 * 32) {
    values.push_back(uint32_t(values.size()) * 2654435761u);
    s.WriteBits(values.back(), 32);
  }
  EXPECT_EQ(s.Capacity(), 1024);
  for (size_t i = 0; i < values.size(); ++i) {
    int n = i < 300 * 32 / 7 ? 7 : 32;
    ASSERT_EQ(s.ReadBits(n), values[i]) << i;
  }
  EXPECT_FALSE(s.Overrun());
}

TEST(BitStream, SignedReadsExtendFromTheTopBit) {
  struct Case {
    uint32_t bits;
    int n;
    int32_t expected;
  };
  const Case cases[] = {
      {0xFF, 8, -1},           {0x7F, 8, 127},        {0x80, 8, -128},       {0x1, 1, -1},
      {0x0, 1, 0},             {0x40000000, 31, -(1 << 30)}, {0x3FFFFFFF, 31, 0x3FFFFFFF},
      {0x80000000, 32, INT32_MIN}, {0x8000, 16, -32768},
  };
  BitStream s;
  // The widths are written back to back, so some values start inside a word: the 31-bit 0x40000000
  // begins at bit 26 and ends in the next word.
  for (const Case& c : cases) s.WriteBits(c.bits, c.n);
  for (const Case& c : cases) EXPECT_EQ(s.ReadSignedBits(c.n), c.expected) << std::hex << c.bits << " " << c.n;
}

TEST(BitStream, RandomWidthsRoundTripThroughBytes) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 20; ++round) {
    BitStream s;
    std::vector<std::pair<int, uint32_t>> items;
    for (int i = int(rng() % 3000); i > 0; --i) {
      int n = 1 + int(rng() % 32);
      // A shift by 32 is undefined for a 32-bit type, so the full width has its own mask.
      uint32_t v = uint32_t(rng()) & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1);
      items.emplace_back(n, v);
      s.WriteBits(v, n);
    }
    std::vector<uint8_t> bytes = BytesOf(s);
    BitStream r(bytes.data(), bytes.size());
    for (auto [n, v] : items) {
      ASSERT_EQ(s.ReadBits(n), v);
      ASSERT_EQ(r.ReadBits(n), v);
    }
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(BytesOf(r), bytes);
  }
}

TEST(BitStream, ReadingPastTheDataReturnsZeroAndSetsTheFlag) {
  const uint8_t three[] = {0xAB, 0xCD, 0xEF};
  BitStream r(three, sizeof three);
  EXPECT_EQ(r.ReadBits(16), 0xCDABu);
  EXPECT_EQ(r.ReadBits(8), 0xEFu);
  EXPECT_FALSE(r.Overrun());
  EXPECT_EQ(r.ReadBits(1), 0u);
  EXPECT_TRUE(r.Overrun());

  BitStream s(three, sizeof three);
  EXPECT_EQ(s.ReadBits(4), 0xBu);
  // The 20 bits that are left are not handed out in part.
  EXPECT_EQ(s.ReadBits(32), 0u);  // 4 + 32 bits of 24
  EXPECT_TRUE(s.Overrun());
  EXPECT_EQ(s.ReadBits(4), 0u);   // once past the end, every read gives 0
  EXPECT_EQ(s.ReadSignedBits(8), 0);

  BitStream empty(nullptr, 0);
  EXPECT_EQ(empty.ReadBits(1), 0u);
  EXPECT_TRUE(empty.Overrun());

  const uint8_t four[] = {1, 2, 3, 4};
  BitStream w(four, sizeof four);
  EXPECT_EQ(w.ReadBits(32), 0x04030201u);
  EXPECT_FALSE(w.Overrun());
  EXPECT_EQ(w.ReadBits(1), 0u);
  EXPECT_TRUE(w.Overrun());
}

TEST(BitStream, LoadsLongData) {
  // 5001 bytes are 1250 words and one byte, beyond the 256 words of a default-built stream and not
  // a whole number of words.
  std::vector<uint8_t> bytes(5001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
  BitStream r(bytes.data(), bytes.size());
  EXPECT_EQ(r.ByteLength(), bytes.size());
  EXPECT_EQ(BytesOf(r), bytes);
  for (uint8_t b : bytes) ASSERT_EQ(r.ReadBits(8), b);
  EXPECT_FALSE(r.Overrun());
}
