#pragma once

#include <immintrin.h>

#include "shaders/runtime/FastMath.h"

// The operations a per-texel step needs beyond + − × ÷ (which GCC's vector types have), for
// eight lanes in AVX2 and sixteen in AVX-512, so that one step serves both widths with the same
// bits lane for lane. A comparison gives a register of all-ones or zero lanes in eight lanes and
// a bit mask in sixteen; select and keep take either. The sixteen-lane forms are for steps that
// run inside a function of AVX-512 target, which inlines them.
namespace morvalen::shaders::lanes {

template <typename V>
V splat(float value);

template <>
inline __m256 splat<__m256>(float value) {
  return _mm256_set1_ps(value);
}

template <>
[[MORVALEN_WIDE_VECTORS]] inline __m512 splat<__m512>(float value) {
  return _mm512_set1_ps(value);
}

// MAXPS and MINPS: the second operand where either is NaN.
inline __m256 max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256 min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
[[MORVALEN_WIDE_VECTORS]] inline __m512 max(__m512 a, __m512 b) { return _mm512_maskz_max_ps(fast::every_lane, a, b); }
[[MORVALEN_WIDE_VECTORS]] inline __m512 min(__m512 a, __m512 b) { return _mm512_maskz_min_ps(fast::every_lane, a, b); }

// a > b, false where either is NaN.
inline __m256 greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
[[MORVALEN_WIDE_VECTORS]] inline __mmask16 greater(__m512 a, __m512 b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }

// Lanes where both hold.
inline __m256 both(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
inline __mmask16 both(__mmask16 a, __mmask16 b) { return a & b; }

// `chosen` where the mask holds, `otherwise` elsewhere.
inline __m256 select(__m256 mask, __m256 chosen, __m256 otherwise) { return _mm256_blendv_ps(otherwise, chosen, mask); }
[[MORVALEN_WIDE_VECTORS]] inline __m512 select(__mmask16 mask, __m512 chosen, __m512 otherwise) {
  return _mm512_mask_mov_ps(otherwise, mask, chosen);
}

// `value` where the mask holds, 0 elsewhere.
inline __m256 keep(__m256 mask, __m256 value) { return _mm256_and_ps(value, mask); }
[[MORVALEN_WIDE_VECTORS]] inline __m512 keep(__mmask16 mask, __m512 value) {
  return _mm512_maskz_mov_ps(mask, value);
}

}  // namespace morvalen::shaders::lanes
