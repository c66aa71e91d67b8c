/*
 * Integer and floating-point helpers for checksums, random numbers, angles, rotations and vectors.
 * Integer angles count 65536 to a full turn and wrap. The two random generators are independent:
 * one state is shared by all threads, the other is kept per thread. Rotation works either through
 * rounded floating-point steps on a vector or through a fixed-point matrix built from the sine
 * table; both take the planes in the same order, so they agree up to rounding.
 */
#include "foundation/fixedmath.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>

// --- Checksum --------------------------------------------------------------------------------

uint32_t Math_Checksum(const void* data, size_t length) {
  // Two of the four bytes mix in the position, so order matters there, while the low two ignore
  // it. Bytes {1, 2} give 0x02040303 and {2, 1} give 0x00020303. The position wraps every 256
  // bytes, and empty data gives 0.
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint8_t s1 = 0, x1 = 0, x2 = 0, s2 = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    uint8_t pos = uint8_t(i);
    s1 = uint8_t(s1 + (b ^ pos));
    x1 ^= uint8_t(b + pos);
    x2 ^= b;
    s2 = uint8_t(s2 + b);
  }
  return uint32_t(x1) << 24 | uint32_t(s1) << 16 | uint32_t(x2) << 8 | s2;
}

// --- Park-Miller -----------------------------------------------------------------------------

namespace {
constexpr uint32_t kParkMillerModulus = 0x7FFFFFFF;
constexpr uint32_t kSeedMix = 0x66E29572;
// The load thread seeds and draws at game start, the main thread draws during the game.
std::atomic<uint32_t> g_parkMillerState{1};
}  // namespace

int32_t Math_TruncToInt32(double value) {
  // Converting NaN or an out-of-range double to an integer is undefined, so these checks must come
  // before the cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

// The forced low bit makes seeds that differ only there, such as 4 and 5, start the same sequence.
void Math_SeedRandom(uint32_t seed) {
  // A state that is a multiple of the modulus would stay fixed for ever (every draw the same), so
  // the state is reduced and 0 becomes 1. Every other seed draws exactly the numbers the unreduced
  // state would, because the generator works modulo 2^31 - 1 anyway.
  uint32_t state = ((seed ^ kSeedMix) | 1) % kParkMillerModulus;
  g_parkMillerState.store(state ? state : 1, std::memory_order_relaxed);
}

int32_t Math_Random(uint32_t n) {
  // This return leaves the state alone, so a draw with n below 2 does not shift the numbers that
  // follow.
  if (n < 2) return 0;
  // Schrage's method: 16807 x state mod (2^31 - 1) without overflow.
  uint32_t state = g_parkMillerState.load(std::memory_order_relaxed);
  // 2^31 - 1 = 16807 x 127773 + 2836, which keeps both products within 32 bits. State 127773 gives
  // q = 1, r = 0 and next = -2836, which the correction turns into 2147480811.
  int32_t q = int32_t(state / 127773);
  int32_t r = int32_t(state % 127773);
  int32_t next = 16807 * r - 2836 * q;
  if (next <= 0) next += int32_t(kParkMillerModulus);
  g_parkMillerState.store(uint32_t(next), std::memory_order_relaxed);
  return int32_t(uint32_t(next) % n);
}

// --- Run-time generator ----------------------------------------------------------------------

namespace {
thread_local uint32_t t_randState = 1;
}

void Rand_Seed(uint32_t seed) { t_randState = seed; }

int Rand_NextFrom(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  // The result is 0 to 32767, from the better-mixed upper bits; state 1 first yields 41.
  return int((*state >> 16) & 0x7FFF);
}

int Rand_Next() { return Rand_NextFrom(&t_randState); }

// --- Sine table ------------------------------------------------------------------------------

namespace {
const std::array<int16_t, kSineTableSize>& SineTable() {
  // Built once on first use, which the language makes thread-safe, and only read afterwards.
  // Cosine reads 128 entries ahead, up to index 639, so the table must run past one full turn of
  // 512.
  static const std::array<int16_t, kSineTableSize> table = [] {
    std::array<int16_t, kSineTableSize> t{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kSineTableSize; ++i) t[i] = int16_t(std::lround(kSineOne * std::sin(2 * pi * i / 512)));
    return t;
  }();
  return table;
}

uint32_t AngleBits(int angle) { return uint32_t(angle) & 0xFFFF; }

int32_t TableMul(uint32_t index, int32_t value) {
  // The 64-bit product cannot overflow, and 4096 is half of the 8192 that the shift divides by.
  int64_t product = int64_t(value) * SineTable()[index] + 4096;
  return int32_t(product >> 13);
}
}  // namespace

// The division drops the remainder: angle 96 reads entry 0 here, while Math_SinMul rounds it up to
// entry 1.
int Math_Sin(int angle) { return SineTable()[AngleBits(angle) / 128]; }
int Math_Cos(int angle) { return SineTable()[AngleBits(angle) / 128 + 128]; }

// Adding 32 rounds the angle by a quarter of a table step; 16,416 is a quarter turn plus that 32.
int32_t Math_SinMul(int angle, int32_t value) { return TableMul(((AngleBits(angle) + 32) & 0xFFFF) / 128, value); }
// Masking after the addition wraps the index into 0 to 511: angle 49152 becomes 65568, then 32,
// and reads entry 0.
int32_t Math_CosMul(int angle, int32_t value) { return TableMul(((AngleBits(angle) + 16416) & 0xFFFF) / 128, value); }

// --- Angles and rotations --------------------------------------------------------------------

int32_t Math_Atan2Angle(double y, double x) { return int32_t(std::lrint(std::atan2(y, x) * kRadiansToAngle)); }

void Math_RotatePoint2D(int angle, Point2i* point) {
  // Reading the low 16 bits as signed turns 49152 into -16384, the same direction the short way
  // round. Whole turns become 0 and leave the point untouched.
  int16_t signedAngle = int16_t(AngleBits(angle));
  if (signedAngle == 0) return;
  double t = signedAngle * kAngleToRadians;
  double c = std::cos(t), s = std::sin(t);
  // Both coordinates are copied first because the second result still needs the old a.
  double a = point->a, b = point->b;
  // lrint rounds to nearest with ties to even in the default rounding mode.
  point->a = int32_t(std::lrint(a * c - b * s));
  point->b = int32_t(std::lrint(b * c + a * s));
}

namespace {
void RotatePair(int angle, int32_t* a, int32_t* b) {
  Point2i p{*a, *b};
  Math_RotatePoint2D(angle, &p);
  *a = p.a;
  *b = p.b;
}
}  // namespace

void Math_RotateVector3(const Vec3i* source, Vec3i* destination, const int16_t angles[3]) {
  // Working on a copy lets source and destination be the same vector. Each rotation feeds its
  // rounded result to the next, so the order 0, 2, 1 matters.
  Vec3i v = *source;
  RotatePair(angles[0], &v.x, &v.y);
  RotatePair(angles[2], &v.y, &v.z);
  RotatePair(angles[1], &v.x, &v.z);
  *destination = v;
}

void Math_RotateXY(const Vec3i* source, Vec3i* destination, int angle) {
  Vec3i v = *source;
  RotatePair(angle, &v.x, &v.y);
  *destination = v;
}
void Math_RotateXZ(const Vec3i* source, Vec3i* destination, int angle) {
  Vec3i v = *source;
  RotatePair(angle, &v.x, &v.z);
  *destination = v;
}
void Math_RotateYZ(const Vec3i* source, Vec3i* destination, int angle) {
  Vec3i v = *source;
  RotatePair(angle, &v.y, &v.z);
  *destination = v;
}

namespace {
// Halves round upward: 12288 (1.5) gives 2 and -12288 (-1.5) gives -1.
int32_t FixedRound(int64_t sum) { return int32_t((sum + 4096) >> 13); }

// The rotation of coordinates (i, j) by an angle, the third coordinate kept.
Matrix3Fixed PlaneRotation(int i, int j, int angle) {
  Matrix3Fixed r{};
  // Starts from the identity; the four entries of the turning plane are then overwritten.
  for (int k = 0; k < 3; ++k) r.m[k][k] = kSineOne;
  int c = Math_Cos(angle), s = Math_Sin(angle);
  r.m[i][i] = c;
  r.m[i][j] = -s;
  r.m[j][i] = s;
  r.m[j][j] = c;
  return r;
}

Matrix3Fixed Multiply(const Matrix3Fixed& p, const Matrix3Fixed& q) {
  Matrix3Fixed r{};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // Summing in 64 bits and rounding once per entry avoids overflow and adds less error than
      // rounding each product.
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += int64_t(p.m[row][k]) * q.m[k][col];
      r.m[row][col] = FixedRound(sum);
    }
  return r;
}
}  // namespace

void Math_BuildRotationMatrix(const int16_t angles[3], Matrix3Fixed* matrix) {
  // The matrix applied first stands rightmost in the product, which matches the order in
  // Math_RotateVector3.
  Matrix3Fixed first = PlaneRotation(0, 1, angles[0]);
  Matrix3Fixed second = PlaneRotation(1, 2, angles[2]);
  Matrix3Fixed third = PlaneRotation(0, 2, angles[1]);
  *matrix = Multiply(third, Multiply(second, first));
}

Vec3i Math_ApplyRotationMatrix(const Matrix3Fixed& matrix, const Vec3i& v) {
  const int64_t in[3] = {v.x, v.y, v.z};
  int32_t out[3];
  for (int row = 0; row < 3; ++row) {
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) sum += matrix.m[row][k] * in[k];
    out[row] = FixedRound(sum);
  }
  return {out[0], out[1], out[2]};
}

// --- Vectors ---------------------------------------------------------------------------------

Vec3f Math_VectorBetween(const Vec3f& a, const Vec3f& b) { return {b.x - a.x, b.y - a.y, b.z - a.z}; }

Vec3f Math_VectorBetweenInts(const Vec3i& a, const Vec3i& b) {
  // Converting before subtracting avoids integer overflow, but coordinates beyond 16,777,216 may
  // lose their lowest bits.
  return Math_VectorBetween({float(a.x), float(a.y), float(a.z)}, {float(b.x), float(b.y), float(b.z)});
}

Vec3f Math_CrossProduct(const Vec3f& u, const Vec3f& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

float Math_DotProduct(const Vec3f& u, const Vec3f& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

float Math_Length(const Vec3f& v) { return std::sqrt(Math_DotProduct(v, v)); }

Vec3f Math_Normalize(float x, float y, float z) {
  float length = Math_Length({x, y, z});
  // A zero vector has no direction; dividing would give NaNs that later integer conversions
  // cannot take.
  if (length == 0) return {0, 0, 0};
  return {x / length, y / length, z / length};
}

int32_t Math_ApproxLength2D(int32_t dx, int32_t dy) {
  // Widening first makes the absolute value of INT32_MIN representable. The estimate is the longer
  // side plus a quarter of the shorter: (300, 400) gives 475, where the true length is 500.
  int64_t ax = std::llabs(int64_t(dx)), ay = std::llabs(int64_t(dy));
  return ax > ay ? int32_t(ax + ay / 4) : int32_t(ay + ax / 4);
}

// --- Integer helpers -------------------------------------------------------------------------

int32_t Math_MulHigh(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 32); }

int32_t Math_MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // The product is formed in 64 bits and the quotient truncates toward zero, so -7 x 1 / 2 gives
  // -3. The quotient itself must fit in 32 bits.
  return int32_t(int64_t(a) * b / c);
}
