#pragma once

#include <immintrin.h>

#include <cmath>

// The highlight roll-off of the film functions: values up to the knee k = 0.8 are kept, those
// above approach 1 smoothly (slope 1 at the knee):
//   n(x) = x                                            for x ≤ k
//   n(x) = k + (1 − k) · (1 − exp(−(x − k) / (1 − k)))  above.
namespace morvalen::shaders {

inline constexpr float roll_off_knee = 0.8f;

inline float roll_off(float x) {
  constexpr float k = roll_off_knee;
  return x <= k ? x : k + (1.0f - k) * -std::expm1(-(x - k) / (1.0f - k));
}

namespace detail {

// e^z − 1 for z ≤ 0 (NaN as any value), within about one unit in the last place of the true
// value: a Taylor polynomial near 0, where e^z − 1 would cancel, and e^z from an exact reduction
// by ln 2 below. Arguments below −87 are taken as −87, where the result is −1 in floats. Only the
// lanes of `used` need a result: a form that none of them takes is not computed.
inline __m256 expm1_of_non_positive(__m256 z, __m256 used) {
  z = _mm256_max_ps(z, _mm256_set1_ps(-87.0f));
  const __m256 is_near = _mm256_cmp_ps(z, _mm256_set1_ps(-0.5f), _CMP_GE_OQ);
  const bool any_near = !_mm256_testz_ps(is_near, used);
  const bool any_far = !_mm256_testc_ps(is_near, used);
  __m256 near = z, far = z;
  if (any_near) {
    // Near 0: z + z²/2! + … + z⁸/8!, accurate to 1e-8 relative on [−½, 0].
    near = _mm256_set1_ps(1.0f / 40320.0f);
    for (const float c : {1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f}) {
      near = _mm256_fmadd_ps(near, z, _mm256_set1_ps(c));
    }
    near = _mm256_mul_ps(near, z);
  }
  if (any_far) {
    // Below: e^z = 2^n · e^r, n = round(z / ln 2), r = z − n ln 2 in [−0.35, 0.35] (ln 2 in two
    // parts, so that r is exact), e^r by its Taylor series to r⁷.
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(z, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), z);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.0f / 5040.0f);
    for (const float c : {1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f, 1.0f}) {
      p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(c));
    }
    const __m256i scale = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    far = _mm256_sub_ps(_mm256_mul_ps(p, _mm256_castsi256_ps(scale)), _mm256_set1_ps(1.0f));
  }
  return _mm256_blendv_ps(far, near, is_near);
}

}  // namespace detail

// The roll-off of eight values: those up to the knee are returned as they are, bit for bit; above
// it within a unit in the last place of roll_off(). NaN stays NaN. Eight values none of which is
// above the knee are returned at once.
inline __m256 roll_off(__m256 x) {
  constexpr float k = roll_off_knee;
  // NaN (unordered) is not rolled: it takes x itself, as the values up to the knee do.
  const __m256 rolled = _mm256_cmp_ps(x, _mm256_set1_ps(k), _CMP_GT_OQ);
  if (_mm256_testz_ps(rolled, rolled)) return x;
  const __m256 u = _mm256_div_ps(_mm256_sub_ps(x, _mm256_set1_ps(k)), _mm256_set1_ps(1.0f - k));
  const __m256 expm1 = detail::expm1_of_non_positive(_mm256_sub_ps(_mm256_setzero_ps(), u), rolled);
  const __m256 rolled_value =
      _mm256_add_ps(_mm256_set1_ps(k), _mm256_mul_ps(_mm256_set1_ps(1.0f - k), _mm256_sub_ps(_mm256_setzero_ps(), expm1)));
  return _mm256_blendv_ps(x, rolled_value, rolled);
}

}  // namespace morvalen::shaders
