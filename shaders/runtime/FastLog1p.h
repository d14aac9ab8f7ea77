#pragma once

#include <immintrin.h>

#include <cmath>

#include "shaders/runtime/FastMath.h"

// ln(1 + u) and e^a − 1 for u, a ≥ 0, eight at a time, built on fast::log2 and fast::exp2 and
// free of the cancellation that the plain forms suffer near 0:
//   log1p: w = 1 + u (rounded), ln(1 + u) = ln w · u / (w − 1), exactly u when w = 1; the factor
//          u / (w − 1) undoes the rounding of w (Goldberg);
//   expm1: w = e^a, e^a − 1 = (w − 1) · a / ln w, exactly a when w = 1; the error of w cancels
//          between w − 1 and ln w (Kahan).
// Both keep the relative error of fast::log2 and fast::exp2 (a few 1e-6) over every finite
// argument, far below a half float's step. An infinite argument, or one whose result passes the
// float range, gives infinity; NaN gives NaN.
namespace morvalen::shaders::fast {

inline constexpr float ln2 = 0.6931471805599453f;

inline __m256 log1p(__m256 u) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 infinity = _mm256_set1_ps(INFINITY);
  const __m256 w = _mm256_add_ps(one, u);
  const __m256 ln_w = _mm256_mul_ps(log2(w), _mm256_set1_ps(ln2));
  const __m256 corrected = _mm256_mul_ps(ln_w, _mm256_div_ps(u, _mm256_sub_ps(w, one)));
  const __m256 small = _mm256_blendv_ps(corrected, u, _mm256_cmp_ps(w, one, _CMP_EQ_OQ));
  return _mm256_blendv_ps(small, infinity, _mm256_cmp_ps(u, infinity, _CMP_EQ_OQ));
}

inline __m256 expm1(__m256 a) {
  constexpr float log2e = 1.4426950408889634f;
  constexpr float largest = 88.72283f;  // ln of the largest float
  const __m256 one = _mm256_set1_ps(1.0f);
  // 2 · 2^(a·log2 e − 1): exp2 holds its argument below 128, the top of the float range.
  const __m256 w = _mm256_mul_ps(exp2(_mm256_sub_ps(_mm256_mul_ps(a, _mm256_set1_ps(log2e)), one)),
                                 _mm256_set1_ps(2.0f));
  const __m256 ln_w = _mm256_mul_ps(log2(w), _mm256_set1_ps(ln2));
  const __m256 corrected = _mm256_mul_ps(_mm256_sub_ps(w, one), _mm256_div_ps(a, ln_w));
  const __m256 small = _mm256_blendv_ps(corrected, a, _mm256_cmp_ps(w, one, _CMP_EQ_OQ));
  return _mm256_blendv_ps(small, _mm256_set1_ps(INFINITY), _mm256_cmp_ps(a, _mm256_set1_ps(largest), _CMP_GT_OQ));
}

// The same sixteen at a time in AVX-512, for callers that checked wide_vectors(): the operations
// of the eight-float forms in the same order, so that each lane gives the same bits.
[[MORVALEN_WIDE_VECTORS]] inline __m512 log1p(__m512 u) {
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 infinity = _mm512_set1_ps(INFINITY);
  const __m512 w = _mm512_add_ps(one, u);
  const __m512 ln_w = _mm512_mul_ps(log2(w), _mm512_set1_ps(ln2));
  const __m512 corrected = _mm512_mul_ps(ln_w, _mm512_div_ps(u, _mm512_sub_ps(w, one)));
  const __m512 small = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(w, one, _CMP_EQ_OQ), corrected, u);
  return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(u, infinity, _CMP_EQ_OQ), small, infinity);
}

[[MORVALEN_WIDE_VECTORS]] inline __m512 expm1(__m512 a) {
  constexpr float log2e = 1.4426950408889634f;
  constexpr float largest = 88.72283f;
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 w = _mm512_mul_ps(exp2(_mm512_sub_ps(_mm512_mul_ps(a, _mm512_set1_ps(log2e)), one)),
                                 _mm512_set1_ps(2.0f));
  const __m512 ln_w = _mm512_mul_ps(log2(w), _mm512_set1_ps(ln2));
  const __m512 corrected = _mm512_mul_ps(_mm512_sub_ps(w, one), _mm512_div_ps(a, ln_w));
  const __m512 small = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(w, one, _CMP_EQ_OQ), corrected, a);
  return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(a, _mm512_set1_ps(largest), _CMP_GT_OQ), small,
                              _mm512_set1_ps(INFINITY));
}

}  // namespace morvalen::shaders::fast
