// Numeric services used throughout the game: the content checksum, the two random generators,
// the 13-bit sine table with its multiply forms for 16-bit angles, the arctangent to angles,
// integer rotations, float vector helpers and a 64-bit multiply-divide.
//
// Angles are 16-bit, 65,536 units to a full turn; only the low 16 bits of an angle argument count.
#pragma once
#include <cstddef>
#include <cstdint>

// --- Checksum --------------------------------------------------------------------------------

// Four 8-bit accumulators over the bytes; identifies the exact content of a file or text block.
// Stored in saves and compared with peers, so it must not change.
uint32_t Math_Checksum(const void* data, size_t length);

// --- Conversions -----------------------------------------------------------------------------

// A double truncated toward zero and saturated at the int32 range (NaN gives 0): a number read
// from a file may lie far outside the field it goes into.
int32_t Math_TruncToInt32(double value);

// --- Game-logic generator (Park-Miller minimal standard, 16807 modulo 2^31 - 1) --------------

// Sets the state to (seed XOR 0x66E29572) with its lowest bit set.
void Math_SeedRandom(uint32_t seed);
// The next state modulo n (0 to n - 1); 0 without drawing when n < 2.
int32_t Math_Random(uint32_t n);

// --- Run-time generator (cosmetic draws: particles, wind, meteors, CD tracks, packet drops) ---
// Linear congruential, multiplier 214013, increment 2531011, one state per thread; every thread
// starts from seed 1. Drawing from it never moves the game-logic generator.

void Rand_Seed(uint32_t seed);
// Bits 16 to 30 of the new state: 0 to 32767.
int Rand_Next();
// The same formula over a state of the caller's own.
int Rand_NextFrom(uint32_t* state);
constexpr int kRandMax = 32767;

// --- Sine table ------------------------------------------------------------------------------

constexpr int kSineTableSize = 640;  // a full turn of 512 steps plus a quarter turn for cosines
constexpr int kSineOne = 8192;       // the table's 1.0 (13-bit fixed point)

// Table entry i = round(8192 x sin(2 pi x i / 512)). Math_Sin gives entry angle / 128 and
// Math_Cos entry angle / 128 + 128 (the angle taken as unsigned 16 bits).
int Math_Sin(int angle);
int Math_Cos(int angle);
// (value x sin(angle) + 4096) >> 13, the angle rounded to the nearest table step; the product is
// formed in 64 bits and the result keeps its low 32 bits.
int32_t Math_SinMul(int angle, int32_t value);
int32_t Math_CosMul(int angle, int32_t value);

// --- Angles and rotations --------------------------------------------------------------------

constexpr double kRadiansToAngle = 10430.37835047;    // 32768 / pi, as the game stores it
constexpr double kAngleToRadians = 9.587379924285e-05;  // 2 pi / 65536, as the game stores it

// atan2(y, x) in angle units, rounded to the nearest: -32768 to 32768.
int32_t Math_Atan2Angle(double y, double x);

struct Point2i {
  int32_t a;
  int32_t b;
};
struct Vec3i {
  int32_t x;
  int32_t y;
  int32_t z;
};
struct Vec3f {
  float x;
  float y;
  float z;
};

// Rotates (a, b) in place: a' = a cos t - b sin t, b' = b cos t + a sin t in double precision,
// each rounded to the nearest integer, ties to even. The angle is taken as a signed 16-bit value.
// The angle 0 leaves the point alone.
void Math_RotatePoint2D(int angle, Point2i* point);
// Rotates (x, y) by angles[0], then (y, z) by angles[2], then (x, z) by angles[1], rounding after
// each step. Source and destination may be the same vector.
void Math_RotateVector3(const Vec3i* source, Vec3i* destination, const int16_t angles[3]);
// Rotations in one plane; the third coordinate is copied.
void Math_RotateXY(const Vec3i* source, Vec3i* destination, int angle);
void Math_RotateXZ(const Vec3i* source, Vec3i* destination, int angle);
void Math_RotateYZ(const Vec3i* source, Vec3i* destination, int angle);

// A rotation matrix in 13-bit fixed point (8192 = 1.0) for the same three-step rotation as
// Math_RotateVector3, built from the sine table.
struct Matrix3Fixed {
  int32_t m[3][3];
};
void Math_BuildRotationMatrix(const int16_t angles[3], Matrix3Fixed* matrix);
// matrix x vector, each row sum rounded to the nearest and shifted back by 13 bits.
Vec3i Math_ApplyRotationMatrix(const Matrix3Fixed& matrix, const Vec3i& v);

// --- Vectors ---------------------------------------------------------------------------------

Vec3f Math_VectorBetween(const Vec3f& a, const Vec3f& b);      // b - a
Vec3f Math_VectorBetweenInts(const Vec3i& a, const Vec3i& b);  // b - a as floats
Vec3f Math_CrossProduct(const Vec3f& u, const Vec3f& v);
float Math_DotProduct(const Vec3f& u, const Vec3f& v);
float Math_Length(const Vec3f& v);
// The vector divided by its length; the zero vector stays zero.
Vec3f Math_Normalize(float x, float y, float z);
// The larger absolute value plus a quarter of the smaller.
int32_t Math_ApproxLength2D(int32_t dx, int32_t dy);

// --- Integer helpers -------------------------------------------------------------------------

// The high 32 bits of the signed 64-bit product.
int32_t Math_MulHigh(int32_t a, int32_t b);
// a x b / c with a 64-bit intermediate, truncated toward zero; 0 when c is 0. A quotient that
// does not fit 32 bits keeps its low 32 bits.
int32_t Math_MulDiv(int32_t a, int32_t b, int32_t c);
