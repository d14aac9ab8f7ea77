#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>

// log2, exp2 and powers of eight floats at a time, for the per-pixel loops. Relative error about
// 2e-7 (a float has 6e-8, a half float 4.9e-4). log2(1) is exactly 0 and exp2(0) exactly 1, so a
// power of 1 is exactly 1. Inputs are cleaned, never trapped: log2 of zero, a negative or NaN is
// log2 of the smallest normal float (−126), exp2 holds its argument to [−126, 127.99] (NaN as
// −126), so every result is finite.
namespace morvalen::shaders::fast {

inline __m256 log2(__m256 x) {
  // MAXPS answers its second operand when the first is NaN.
  x = _mm256_max_ps(x, _mm256_set1_ps(FLT_MIN));
  // x = 2^e · m with m in [√½, √2): log2 m = 2 atanh(s) / ln 2 with s = (m − 1) / (m + 1),
  // |s| ≤ 0.172, summed to s⁹.
  const __m256i bits = _mm256_castps_si256(x);
  const __m256i e = _mm256_srai_epi32(_mm256_sub_epi32(bits, _mm256_set1_epi32(0x3f3504f3)), 23);
  const __m256 m = _mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_slli_epi32(e, 23)));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 s = _mm256_div_ps(_mm256_sub_ps(m, one), _mm256_add_ps(m, one));
  const __m256 s2 = _mm256_mul_ps(s, s);
  __m256 p = _mm256_set1_ps(1.0f / 9.0f);
  p = _mm256_fmadd_ps(p, s2, _mm256_set1_ps(1.0f / 7.0f));
  p = _mm256_fmadd_ps(p, s2, _mm256_set1_ps(1.0f / 5.0f));
  p = _mm256_fmadd_ps(p, s2, _mm256_set1_ps(1.0f / 3.0f));
  p = _mm256_fmadd_ps(p, s2, one);
  const __m256 two_over_ln2 = _mm256_set1_ps(2.8853900817779268f);
  return _mm256_fmadd_ps(_mm256_mul_ps(s, p), two_over_ln2, _mm256_cvtepi32_ps(e));
}

inline __m256 exp2(__m256 y) {
  y = _mm256_max_ps(y, _mm256_set1_ps(-126.0f));
  y = _mm256_min_ps(y, _mm256_set1_ps(127.99f));
  // y = n + f with f in [−½, ½]: 2^f by its Taylor series to f⁷, then n added to the exponent.
  const __m256 n = _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256 f = _mm256_sub_ps(y, n);
  __m256 p = _mm256_set1_ps(1.5252733804059840e-05f);
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.5403530393381610e-04f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.3333558146428443e-03f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(9.6181291076284772e-03f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(5.5504108664821580e-02f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(2.4022650695910071e-01f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(6.9314718055994531e-01f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f));
  const __m256i scale = _mm256_slli_epi32(_mm256_cvtps_epi32(n), 23);
  return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), scale));
}

// sign(x) · |x|^a; 0 and NaN give 0.
inline __m256 signed_pow(__m256 x, __m256 a) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 magnitude = _mm256_andnot_ps(sign, x);
  const __m256 power = exp2(_mm256_mul_ps(a, log2(magnitude)));
  const __m256 kept = _mm256_and_ps(power, _mm256_cmp_ps(magnitude, _mm256_setzero_ps(), _CMP_GT_OQ));
  return _mm256_or_ps(kept, _mm256_and_ps(sign, x));
}

// In place over `count` floats, eight at a time; a last run of fewer than eight goes through a
// zeroed block, so nothing past `count` is read or written.
template <typename Step>
void for_each_eight(float* values, std::size_t count, const Step& step) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(values + i, step(_mm256_loadu_ps(values + i)));
  if (i == count) return;
  alignas(32) float rest[8] = {};
  std::copy(values + i, values + count, rest);
  _mm256_store_ps(rest, step(_mm256_load_ps(rest)));
  std::copy(rest, rest + (count - i), values + i);
}

inline void exp2(float* values, std::size_t count) {
  for_each_eight(values, count, [](__m256 v) { return exp2(v); });
}

inline void log2(float* values, std::size_t count) {
  for_each_eight(values, count, [](__m256 v) { return log2(v); });
}

inline void signed_pow(float* values, std::size_t count, float a) {
  const __m256 exponent = _mm256_set1_ps(a);
  for_each_eight(values, count, [exponent](__m256 v) { return signed_pow(v, exponent); });
}

}  // namespace morvalen::shaders::fast
