#pragma once

#include <immintrin.h>

#include "shaders/runtime/FastMath.h"

// Eight RGBA float texels in place of their channels and back: the split puts texels 0, 2, 4, 6 in
// lanes 0 to 3 and texels 1, 3, 5, 7 in lanes 4 to 7 of each channel's register, so that texels
// 2m and 2m + 1 sit in lanes m and m + 4, the same place in the two halves. Sixteen texels in
// AVX-512 the same way in each 128-bit block: texel 4q + i in lane 4i + q. Both directions only
// move bits.
namespace morvalen::shaders {

struct Channels {
  __m256 r, g, b, a;
};

// The channels of the eight texels at `values` (32 floats).
inline Channels split_eight(const float* values) {
  const __m256 t01 = _mm256_loadu_ps(values), t23 = _mm256_loadu_ps(values + 8);
  const __m256 t45 = _mm256_loadu_ps(values + 16), t67 = _mm256_loadu_ps(values + 24);
  // r0 r2 g0 g2 | r1 r3 g1 g3, and b0 b2 a0 a2 | b1 b3 a1 a3; the same for texels 4 to 7.
  const __m256 rg_low = _mm256_unpacklo_ps(t01, t23), ba_low = _mm256_unpackhi_ps(t01, t23);
  const __m256 rg_high = _mm256_unpacklo_ps(t45, t67), ba_high = _mm256_unpackhi_ps(t45, t67);
  return {_mm256_shuffle_ps(rg_low, rg_high, _MM_SHUFFLE(1, 0, 1, 0)),
          _mm256_shuffle_ps(rg_low, rg_high, _MM_SHUFFLE(3, 2, 3, 2)),
          _mm256_shuffle_ps(ba_low, ba_high, _MM_SHUFFLE(1, 0, 1, 0)),
          _mm256_shuffle_ps(ba_low, ba_high, _MM_SHUFFLE(3, 2, 3, 2))};
}

// The eight texels of split channels written to `values` (32 floats).
inline void join_eight(const Channels& c, float* values) {
  // r0 g0 r2 g2 | r1 g1 r3 g3 and r4 g4 r6 g6 | r5 g5 r7 g7; the same for blue and alpha.
  const __m256 rg_first = _mm256_unpacklo_ps(c.r, c.g), rg_last = _mm256_unpackhi_ps(c.r, c.g);
  const __m256 ba_first = _mm256_unpacklo_ps(c.b, c.a), ba_last = _mm256_unpackhi_ps(c.b, c.a);
  _mm256_storeu_ps(values, _mm256_shuffle_ps(rg_first, ba_first, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm256_storeu_ps(values + 8, _mm256_shuffle_ps(rg_first, ba_first, _MM_SHUFFLE(3, 2, 3, 2)));
  _mm256_storeu_ps(values + 16, _mm256_shuffle_ps(rg_last, ba_last, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm256_storeu_ps(values + 24, _mm256_shuffle_ps(rg_last, ba_last, _MM_SHUFFLE(3, 2, 3, 2)));
}

struct WideChannels {
  __m512 r, g, b, a;
};

namespace detail {

// Sixteen floats from two 256-bit loads: texels just written two at a time are forwarded from their
// stores that way, where one 512-bit load over two stores waits for both to land.
[[MORVALEN_WIDE_VECTORS]] inline __m512 load_in_halves(const float* at) {
  return _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(at)), _mm256_loadu_ps(at + 8), 1);
}

}  // namespace detail

// split_eight() for the sixteen texels at `values` (64 floats).
[[MORVALEN_WIDE_VECTORS]] inline WideChannels split_sixteen(const float* values) {
  using fast::every_lane;
  const __m512 t0 = detail::load_in_halves(values), t1 = detail::load_in_halves(values + 16);
  const __m512 t2 = detail::load_in_halves(values + 32), t3 = detail::load_in_halves(values + 48);
  const __m512 rg_low = _mm512_maskz_unpacklo_ps(every_lane, t0, t1);
  const __m512 ba_low = _mm512_maskz_unpackhi_ps(every_lane, t0, t1);
  const __m512 rg_high = _mm512_maskz_unpacklo_ps(every_lane, t2, t3);
  const __m512 ba_high = _mm512_maskz_unpackhi_ps(every_lane, t2, t3);
  return {_mm512_shuffle_ps(rg_low, rg_high, _MM_SHUFFLE(1, 0, 1, 0)),
          _mm512_shuffle_ps(rg_low, rg_high, _MM_SHUFFLE(3, 2, 3, 2)),
          _mm512_shuffle_ps(ba_low, ba_high, _MM_SHUFFLE(1, 0, 1, 0)),
          _mm512_shuffle_ps(ba_low, ba_high, _MM_SHUFFLE(3, 2, 3, 2))};
}

// join_eight() for sixteen texels.
[[MORVALEN_WIDE_VECTORS]] inline void join_sixteen(const WideChannels& c, float* values) {
  using fast::every_lane;
  const __m512 rg_first = _mm512_maskz_unpacklo_ps(every_lane, c.r, c.g);
  const __m512 rg_last = _mm512_maskz_unpackhi_ps(every_lane, c.r, c.g);
  const __m512 ba_first = _mm512_maskz_unpacklo_ps(every_lane, c.b, c.a);
  const __m512 ba_last = _mm512_maskz_unpackhi_ps(every_lane, c.b, c.a);
  _mm512_storeu_ps(values, _mm512_shuffle_ps(rg_first, ba_first, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm512_storeu_ps(values + 16, _mm512_shuffle_ps(rg_first, ba_first, _MM_SHUFFLE(3, 2, 3, 2)));
  _mm512_storeu_ps(values + 32, _mm512_shuffle_ps(rg_last, ba_last, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm512_storeu_ps(values + 48, _mm512_shuffle_ps(rg_last, ba_last, _MM_SHUFFLE(3, 2, 3, 2)));
}

}  // namespace morvalen::shaders
