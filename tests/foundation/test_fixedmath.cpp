#include "foundation/fixedmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {
const double kPi = std::acos(-1.0);

// The checksum written out plainly, with wide accumulators reduced at the end.
uint32_t ReferenceChecksum(const std::vector<uint8_t>& bytes) {
  unsigned s1 = 0, x1 = 0, x2 = 0, s2 = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned b = bytes[i], pos = unsigned(i % 256);
    s1 += b ^ pos;
    x1 ^= (b + pos) % 256;
    x2 ^= b;
    s2 += b;
  }
  return (x1 % 256) << 24 | (s1 % 256) << 16 | (x2 % 256) << 8 | (s2 % 256);
}

// Puts the Park-Miller state at exactly 1 (the seed mix XOR the seed leaves 1).
void ParkMillerStateOne() { Math_SeedRandom(0x66E29572); }
// With n = 2^32 - 1 the draw is the new state itself (the state is below 2^31).
int32_t NextState() { return Math_Random(0xFFFFFFFFu); }
}  // namespace

TEST(Checksum, KnownVectors) {
  EXPECT_EQ(Math_Checksum("abc", 3), 0x67256026u);
  EXPECT_EQ(Math_Checksum(nullptr, 0), 0u);
  EXPECT_EQ(Math_Checksum("", 0), 0u);
  EXPECT_EQ(Math_Checksum("\x01", 1), 0x01010101u);
}

TEST(Checksum, LongBufferMatchesPlainReference) {
  // Longer than 256 bytes, so the position wraps in its 8 bits.
  std::vector<uint8_t> bytes(5000);
  uint32_t x = 12345;
  for (auto& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  EXPECT_EQ(Math_Checksum(bytes.data(), bytes.size()), ReferenceChecksum(bytes));
  bytes[4000] ^= 0x10;
  EXPECT_EQ(Math_Checksum(bytes.data(), bytes.size()), ReferenceChecksum(bytes));
}

TEST(Conversions, TruncationTowardZeroSaturatesAtTheInt32Range) {
  const struct {
    double value;
    int32_t want;
  } cases[] = {
      {1.9, 1},           {-1.9, -1},          {2147483646.5, 2147483646}, {2147483647.0, INT32_MAX},
      {1e300, INT32_MAX}, {-2147483648.9, INT32_MIN}, {-1e300, INT32_MIN}, {HUGE_VAL, INT32_MAX},
      {-HUGE_VAL, INT32_MIN}, {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Math_TruncToInt32(c.value), c.want) << c.value;
}

TEST(ParkMiller, MinimalStandardSequence) {
  ParkMillerStateOne();
  EXPECT_EQ(NextState(), 16807);
  EXPECT_EQ(NextState(), 282475249);
  // The published check of the minimal standard: from 1, the 10,000th state is 1043618065.
  ParkMillerStateOne();
  int32_t state = 0;
  for (int i = 0; i < 10000; ++i) state = NextState();
  EXPECT_EQ(state, 1043618065);
}

TEST(ParkMiller, ResultIsStateModuloRangeAndSmallRangesDoNotDraw) {
  ParkMillerStateOne();
  EXPECT_EQ(Math_Random(0), 0);
  EXPECT_EQ(Math_Random(1), 0);
  EXPECT_EQ(Math_Random(100), 16807 % 100);
  EXPECT_EQ(Math_Random(1000), 282475249 % 1000);
}

TEST(ParkMiller, SeedMixesAndSetsLowestBit) {
  Math_SeedRandom(0x66E29572 ^ 2);  // state 3
  EXPECT_EQ(NextState(), 3 * 16807);
  Math_SeedRandom(0x66E29572 ^ 3);  // also state 3: the lowest bit is forced
  EXPECT_EQ(NextState(), 3 * 16807);
}

TEST(ParkMiller, SeedsAtTheModulusStillMove) {
  // These two seeds give the state 2^31 - 1, where the generator would stand still.
  for (uint32_t seed : {0x191D6A8Cu, 0x191D6A8Du}) {
    Math_SeedRandom(seed);
    int32_t first = NextState();
    int32_t second = NextState();
    EXPECT_NE(first, second) << seed;
    EXPECT_NE(first, 0x7FFFFFFF) << seed;
  }
  // A state above the modulus draws what the generator gives modulo 2^31 - 1:
  // 16807 x (2^31 + 1) = 16807 x 2.
  Math_SeedRandom(0x80000001u ^ 0x66E29572u);
  EXPECT_EQ(NextState(), 33614);
}

TEST(RuntimeGenerator, SequenceFromSeedOne) {
  Rand_Seed(1);
  EXPECT_EQ(Rand_Next(), 41);
  EXPECT_EQ(Rand_Next(), 18467);
  EXPECT_EQ(Rand_Next(), 6334);
  EXPECT_EQ(Rand_Next(), 26500);
  Rand_Seed(12345);
  for (int i = 0; i < 1000; ++i) {
    int v = Rand_Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandMax);
  }
}

TEST(RuntimeGenerator, EachThreadStartsFromSeedOneOnItsOwn) {
  Rand_Seed(999);
  int mainFirst = Rand_Next();
  std::vector<int> other;
  std::thread t([&] {
    for (int i = 0; i < 4; ++i) other.push_back(Rand_Next());
  });
  t.join();
  EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334, 26500}));
  // The other thread's draws did not move this thread's state.
  Rand_Seed(999);
  EXPECT_EQ(Rand_Next(), mainFirst);
}

TEST(RuntimeGenerator, NeverMovesTheGameLogicGenerator) {
  ParkMillerStateOne();
  for (int i = 0; i < 100; ++i) Rand_Next();
  Rand_Seed(5);
  EXPECT_EQ(NextState(), 16807);
}

TEST(SineTable, EntriesAreRoundedSines) {
  for (int i = 0; i < 512; ++i) {
    EXPECT_EQ(Math_Sin(i * 128), std::lround(8192 * std::sin(2 * kPi * i / 512))) << i;
    EXPECT_EQ(Math_Cos(i * 128), std::lround(8192 * std::cos(2 * kPi * i / 512))) << i;
    // Within a step the entry does not change: the plain forms truncate.
    EXPECT_EQ(Math_Sin(i * 128 + 127), Math_Sin(i * 128)) << i;
  }
  EXPECT_EQ(Math_Sin(16384), 8192);
  EXPECT_EQ(Math_Cos(32768), -8192);
  EXPECT_EQ(Math_Sin(65536 + 16384), 8192);
}

TEST(SineMultiply, SpotValues) {
  struct Case {
    bool cosine;
    int angle;
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {false, 0, 12345, 0},
      {true, 0, 1000, 1000},
      {false, 16384, 1000, 1000},
      {true, 32768, 1000, -1000},
      {false, 49152, 1000, -1000},
      {false, 16384, -1000, -1000},  // (-8192000 + 4096) >> 13 floors -999.5 to -1000
      {false, 8192, 1000, 707},      // entry 64 is 5793
      {true, 8192, 1000, 707},
      {true, 24576, 1000, -707},
      {false, 95, 8192, 0},          // the quarter-step rounding: 95 still reads entry 0 ...
      {false, 96, 8192, 101},        // ... 96 reads entry 1 (101)
      {false, -32, 8192, 0},
      {false, -33, 8192, -101},      // wraps to entry 511
      {false, 65535, 8192, 0},       // 65535 behaves like -1
      {false, -1, 8192, 0},
      {true, 65535, 1000, 1000},
      {false, 16384, INT32_MAX, INT32_MAX},
      {false, 49152, INT32_MAX, -INT32_MAX},
      {false, 16384 + 65536, 1000, 1000},  // angles 65,536 apart agree
      {true, 32768 - 65536, 1000, -1000},
  };
  for (const Case& c : cases) {
    int32_t got = c.cosine ? Math_CosMul(c.angle, c.value) : Math_SinMul(c.angle, c.value);
    EXPECT_EQ(got, c.expected) << (c.cosine ? "cos " : "sin ") << c.angle << " x " << c.value;
  }
}

TEST(SineMultiply, EveryAngleFollowsTheFormula) {
  // value x round(8192 sin(2 pi k / 512)) + 4096, shifted arithmetically by 13, where
  // k = ((angle + 32) mod 65536) / 128 for the sine and ((angle + 16416) mod 65536) / 128 for
  // the cosine.
  auto expected = [](int offset, int angle, int32_t value) {
    int k = ((angle + offset) % 65536) / 128;
    int64_t entry = std::lround(8192 * std::sin(2 * kPi * k / 512));
    return int32_t((int64_t(value) * entry + 4096) >> 13);
  };
  for (int32_t value : {1, -1, 1000, -12345, 65536 * 100, INT32_MAX, INT32_MIN}) {
    for (int angle = 0; angle < 65536; ++angle) {
      ASSERT_EQ(Math_SinMul(angle, value), expected(32, angle, value)) << angle << " " << value;
      ASSERT_EQ(Math_CosMul(angle, value), expected(16416, angle, value)) << angle << " " << value;
    }
  }
}

TEST(Atan2Angle, Table) {
  struct Case {
    double y, x;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 0, 16384},   {0, -1, 32768},  {0, 0, 0},      {0, 1, 0},
      {-1, 0, -16384}, {1, 1, 8192},    {-1, -1, -24576}, {3, 4, 6712},
      {1, 1000, 10},   {-5, -12, -28650}, {100000, -1, 16384}, {-65536 * 30, 65536 * 40, -6712},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_Atan2Angle(c.y, c.x), c.expected) << c.y << "," << c.x;
}

TEST(MulDiv, Table) {
  struct Case {
    int32_t a, b, c, expected;
  };
  const Case cases[] = {
      {1 << 30, 4, 8, 1 << 29},           // the product needs 64 bits
      {65536, 65536, 65536, 65536},
      {7, 3, 2, 10},                      // truncated toward zero
      {-7, 3, 2, -10},
      {7, -3, -2, 10},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {INT32_MIN, 2, 4, INT32_MIN / 2},
      {5, 5, 0, 0},                       // divisor 0
      {0, 0, 0, 0},
      {INT32_MIN, 1, -1, INT32_MIN},      // 2^31 does not fit: the low 32 bits are kept
  };
  for (const Case& c : cases) EXPECT_EQ(Math_MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Rotation, QuarterAndHalfTurns) {
  struct Case {
    int angle;
    Point2i in, out;
  };
  const Case cases[] = {
      {0, {7, -3}, {7, -3}},
      {16384, {100, 0}, {0, 100}},
      {16384, {0, 100}, {-100, 0}},
      {-16384, {100, 0}, {0, -100}},
      {49152, {100, 0}, {0, -100}},       // the same angle as -16384
      {32768, {100, 50}, {-100, -50}},
      {16384 + 65536, {100, 0}, {0, 100}},  // only the low 16 bits count
      {8192, {1000, 0}, {707, 707}},
  };
  for (const Case& c : cases) {
    Point2i p = c.in;
    Math_RotatePoint2D(c.angle, &p);
    EXPECT_EQ(p.a, c.out.a) << c.angle;
    EXPECT_EQ(p.b, c.out.b) << c.angle;
  }
}

TEST(Rotation, ExactHalvesRoundToEven) {
  // Points and angles found by search for which the double-precision result is exactly
  // k + 0.5 (the value in the comment); round-half-away would give the other neighbour.
  struct Case {
    int angle;
    Point2i in, out;
  };
  const Case cases[] = {
      {-30241, {146234546, -788968715}, {-331245232, 730843876}},   // b' = 730843876.5
      {12268, {485022264, -297128031}, {460760842, 333513284}},     // a' = 460760841.5
      {8130, {620148125, -674219885}, {915012956, -43674245}},      // a' = 915012956.5
      {13143, {-351688818, 105552631}, {-208027046, -302574174}},   // a' = -208027046.5
      {-12770, {911834166, 840660620}, {1100356898, -572159524}},   // b' = -572159523.5
  };
  for (const Case& c : cases) {
    Point2i p = c.in;
    Math_RotatePoint2D(c.angle, &p);
    EXPECT_EQ(p.a, c.out.a) << c.angle;
    EXPECT_EQ(p.b, c.out.b) << c.angle;
  }
}

TEST(Rotation, VectorInThreeSteps) {
  struct Case {
    int16_t angles[3];
    Vec3i in, out;
  };
  const Case cases[] = {
      {{16384, 0, 0}, {100, 0, 7}, {0, 100, 7}},    // x/y by the first angle
      {{0, 16384, 0}, {100, 0, 7}, {-7, 0, 100}},   // x/z by the second
      {{0, 0, 16384}, {100, 0, 7}, {100, -7, 0}},   // y/z by the third
      // (1,2,3) -> x/y (-2,1,3) -> y/z (-2,-3,1) -> x/z (-1,-3,-2)
      {{16384, 16384, 16384}, {1, 2, 3}, {-1, -3, -2}},
  };
  for (const Case& c : cases) {
    Vec3i out{};
    Math_RotateVector3(&c.in, &out, c.angles);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_EQ(out.z, c.out.z);
    Vec3i same = c.in;  // source and destination may be one vector
    Math_RotateVector3(&same, &same, c.angles);
    EXPECT_EQ(std::memcmp(&same, &out, sizeof out), 0);
  }
}

TEST(Rotation, SinglePlanesCopyTheThirdCoordinate) {
  const Vec3i v{100, 0, 7};
  Vec3i out{};
  Math_RotateXY(&v, &out, 16384);
  EXPECT_EQ((std::vector<int>{out.x, out.y, out.z}), (std::vector<int>{0, 100, 7}));
  Math_RotateXZ(&v, &out, 16384);
  EXPECT_EQ((std::vector<int>{out.x, out.y, out.z}), (std::vector<int>{-7, 0, 100}));
  Math_RotateYZ(&v, &out, 16384);
  EXPECT_EQ((std::vector<int>{out.x, out.y, out.z}), (std::vector<int>{100, -7, 0}));
}

TEST(RotationMatrix, AgreesWithTheThreeStepRotation) {
  Matrix3Fixed m{};
  const int16_t zero[3] = {0, 0, 0};
  Math_BuildRotationMatrix(zero, &m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.m[r][c], r == c ? 8192 : 0);

  const int16_t quarter[3] = {16384, 16384, 16384};
  Math_BuildRotationMatrix(quarter, &m);
  Vec3i out = Math_ApplyRotationMatrix(m, {1000, 2000, 3000});
  EXPECT_EQ((std::vector<int>{out.x, out.y, out.z}), (std::vector<int>{-1000, -3000, -2000}));

  // Angles on table steps: the fixed-point matrix stays within a few units of the exact form.
  const int16_t angles[3] = {1024, 2048, 3072};
  const Vec3i v{10000, -5000, 2500};
  Vec3i exact{};
  Math_RotateVector3(&v, &exact, angles);
  Math_BuildRotationMatrix(angles, &m);
  out = Math_ApplyRotationMatrix(m, v);
  EXPECT_NEAR(out.x, exact.x, 8);
  EXPECT_NEAR(out.y, exact.y, 8);
  EXPECT_NEAR(out.z, exact.z, 8);
}

TEST(Vectors, Helpers) {
  Vec3f d = Math_VectorBetween({1, 2, 3}, {4, 6, 8});
  EXPECT_EQ((std::vector<float>{d.x, d.y, d.z}), (std::vector<float>{3, 4, 5}));
  d = Math_VectorBetweenInts({1, 2, 3}, {-4, 6, 8});
  EXPECT_EQ((std::vector<float>{d.x, d.y, d.z}), (std::vector<float>{-5, 4, 5}));
  Vec3f z = Math_CrossProduct({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ((std::vector<float>{z.x, z.y, z.z}), (std::vector<float>{0, 0, 1}));
  z = Math_CrossProduct({0, 1, 0}, {1, 0, 0});
  EXPECT_EQ((std::vector<float>{z.x, z.y, z.z}), (std::vector<float>{0, 0, -1}));
  EXPECT_FLOAT_EQ(Math_DotProduct({1, 2, 3}, {4, -5, 6}), 12);
  EXPECT_FLOAT_EQ(Math_Length({3, 0, 4}), 5);
  Vec3f n = Math_Normalize(3, 0, 4);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  n = Math_Normalize(0, 0, 0);
  EXPECT_EQ((std::vector<float>{n.x, n.y, n.z}), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Math_ApproxLength2D(10, -4), 11);
  EXPECT_EQ(Math_ApproxLength2D(-4, 10), 11);
  EXPECT_EQ(Math_MulHigh(0x40000000, 8), 2);
  EXPECT_EQ(Math_MulHigh(-1, 1), -1);
}
