#include "platform/pixelexpand.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELVANE_WIDE_EXPAND 1
#endif

void PixelExpand_SetColours(PixelExpandTable* table, const uint32_t colours[256]) {
  for (int i = 0; i < 256; ++i) {
    table->colours[i] = colours[i];
    for (int b = 0; b < 4; ++b) table->planes[b][i] = uint8_t(colours[i] >> (8 * b));
  }
}

// Blocks of 16 pixels of fixed length let the compiler unroll the lookups, so the loads and
// stores of neighbouring pixels overlap instead of waiting on one counter. About one pixel a
// cycle: the table load of each pixel is the limit.
void PixelExpand_RowPortable(uint32_t* __restrict out, const uint8_t* __restrict in, int n,
                             const PixelExpandTable& table) {
  const uint32_t* __restrict colours = table.colours;
  constexpr int kBlock = 16;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock)
    for (int k = 0; k < kBlock; ++k) out[i + k] = colours[in[i + k]];
  for (; i < n; ++i) out[i] = colours[in[i]];
}

#ifdef KELVANE_WIDE_EXPAND
namespace {
#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A lane shuffle of whole registers. The zero-masked form with every lane kept is the same
// instruction; the plain intrinsic trips a false uninitialised warning in GCC 12's header.
template <int kLanes>
WIDE_TARGET inline __m512i Lanes(__m512i a, __m512i b) {
  return _mm512_maskz_shuffle_i32x4(0xFFFF, a, b, kLanes);
}

// One byte plane for 64 indices: two 128-entry permutes, chosen between by the index's top bit.
WIDE_TARGET inline __m512i LookPlane(const uint8_t* plane, __m512i index, __mmask64 upper) {
  const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(plane), index, _mm512_load_si512(plane + 64));
  const __m512i high =
      _mm512_permutex2var_epi8(_mm512_load_si512(plane + 128), index, _mm512_load_si512(plane + 192));
  return _mm512_mask_blend_epi8(upper, low, high);
}

// 64 pixels a step: four byte planes looked up in registers, then interleaved into colours.
// The unpacks work within 128-bit lanes, so lane j of q0..q3 holds pixels 16j + 4k .. 16j + 4k + 3;
// the lane shuffles put each run of 16 pixels back together.
WIDE_TARGET void RowWide(uint32_t* __restrict out, const uint8_t* __restrict in, int n,
                         const PixelExpandTable& table) {
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i index = _mm512_loadu_si512(in + i);
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i b0 = LookPlane(table.planes[0], index, upper), b1 = LookPlane(table.planes[1], index, upper);
    const __m512i b2 = LookPlane(table.planes[2], index, upper), b3 = LookPlane(table.planes[3], index, upper);
    const __m512i low01 = _mm512_unpacklo_epi8(b0, b1), high01 = _mm512_unpackhi_epi8(b0, b1);
    const __m512i low23 = _mm512_unpacklo_epi8(b2, b3), high23 = _mm512_unpackhi_epi8(b2, b3);
    const __m512i q0 = _mm512_unpacklo_epi16(low01, low23), q1 = _mm512_unpackhi_epi16(low01, low23);
    const __m512i q2 = _mm512_unpacklo_epi16(high01, high23), q3 = _mm512_unpackhi_epi16(high01, high23);
    const __m512i a01 = Lanes<0x44>(q0, q1), a23 = Lanes<0x44>(q2, q3);
    const __m512i c01 = Lanes<0xEE>(q0, q1), c23 = Lanes<0xEE>(q2, q3);
    _mm512_storeu_si512(out + i, Lanes<0x88>(a01, a23));
    _mm512_storeu_si512(out + i + 16, Lanes<0xDD>(a01, a23));
    _mm512_storeu_si512(out + i + 32, Lanes<0x88>(c01, c23));
    _mm512_storeu_si512(out + i + 48, Lanes<0xDD>(c01, c23));
  }
  if (i < n) PixelExpand_RowPortable(out + i, in + i, n - i, table);
}

}  // namespace

// Checked once: the byte permutes need AVX-512 VBMI and BW (and the system's support for their
// registers, which the compiler's check includes).
bool PixelExpand_HasWide() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"));
  return has;
}

void PixelExpand_Row(uint32_t* out, const uint8_t* in, int n, const PixelExpandTable& table) {
  if (PixelExpand_HasWide())
    RowWide(out, in, n, table);
  else
    PixelExpand_RowPortable(out, in, n, table);
}
#else
bool PixelExpand_HasWide() { return false; }

void PixelExpand_Row(uint32_t* out, const uint8_t* in, int n, const PixelExpandTable& table) {
  PixelExpand_RowPortable(out, in, n, table);
}
#endif
