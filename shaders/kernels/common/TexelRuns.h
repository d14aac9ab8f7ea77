#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>

#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Vector.h"

// Rows of float4 texels, as RowInputs hands them to a function's body, taken eight texels at a
// time as planes (one register per component), so that a per-texel step written on planes runs
// eight texels per instruction. Only moves go between the rows and the planes: a step with the
// operations of the float4 form, in the same order, gives the same bits.
namespace morvalen::shaders::texel_runs {

using planes::Planes;

// Eight texels from `texels` as planes, in order.
inline Planes load_eight(const float4* texels) {
  const auto pair = [texels](int k) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&texels[k].x)), _mm_loadu_ps(&texels[k + 4].x), 1);
  };
  const __m256 t04 = pair(0), t15 = pair(1), t26 = pair(2), t37 = pair(3);
  const __m256 rg01 = _mm256_unpacklo_ps(t04, t15);  // r0 r1 g0 g1 | r4 r5 g4 g5
  const __m256 ba01 = _mm256_unpackhi_ps(t04, t15);
  const __m256 rg23 = _mm256_unpacklo_ps(t26, t37);
  const __m256 ba23 = _mm256_unpackhi_ps(t26, t37);
  return {
      _mm256_shuffle_ps(rg01, rg23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(rg01, rg23, _MM_SHUFFLE(3, 2, 3, 2)),
      _mm256_shuffle_ps(ba01, ba23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(ba01, ba23, _MM_SHUFFLE(3, 2, 3, 2))};
}

// Eight texels of planes stored into `texels`, in order.
inline void store_eight(float4* texels, const Planes& p) {
  const __m256 rg02 = _mm256_unpacklo_ps(p.r, p.g);  // r0 g0 r1 g1 | r4 g4 r5 g5
  const __m256 rg13 = _mm256_unpackhi_ps(p.r, p.g);
  const __m256 ba02 = _mm256_unpacklo_ps(p.b, p.a);
  const __m256 ba13 = _mm256_unpackhi_ps(p.b, p.a);
  const __m256 t04 = _mm256_shuffle_ps(rg02, ba02, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 t15 = _mm256_shuffle_ps(rg02, ba02, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 t26 = _mm256_shuffle_ps(rg13, ba13, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 t37 = _mm256_shuffle_ps(rg13, ba13, _MM_SHUFFLE(3, 2, 3, 2));
  const auto put = [texels](int k, __m256 t) {
    _mm_storeu_ps(&texels[k].x, _mm256_castps256_ps128(t));
    _mm_storeu_ps(&texels[k + 4].x, _mm256_extractf128_ps(t, 1));
  };
  put(0, t04);
  put(1, t15);
  put(2, t26);
  put(3, t37);
}

// out[x] = step(in[0][x], …, in[N−1][x]) for the first `count` texels, eight at a time on planes;
// `step` takes an std::array of N Planes and gives the output's. A last run of fewer than eight
// goes through zeroed texels. `out` may be one of the inputs.
template <std::size_t N, typename Step>
void for_each_eight(float4* out, std::size_t count, const std::array<const float4*, N>& in, const Step& step) {
  std::array<Planes, N> p;
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8) {
    for (std::size_t i = 0; i < N; ++i) p[i] = load_eight(in[i] + x);
    store_eight(out + x, step(p));
  }
  if (x == count) return;
  const std::size_t rest = count - x;
  float4 tail[8] = {};
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t k = 0; k < rest; ++k) tail[k] = in[i][x + k];
    for (std::size_t k = rest; k < 8; ++k) tail[k] = float4{0.0f, 0.0f, 0.0f, 0.0f};
    p[i] = load_eight(tail);
  }
  store_eight(tail, step(p));
  for (std::size_t k = 0; k < rest; ++k) out[x + k] = tail[k];
}

// out[x] = step(in[x]) for the first `count` texels, one float per texel, eight texels at a time
// on planes; `step` takes Planes and gives a register of eight floats. A last run of fewer than
// eight goes through zeroed texels.
template <typename Step>
void each_eight_to_floats(const float4* in, float* out, std::size_t count, const Step& step) {
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8) _mm256_storeu_ps(out + x, step(load_eight(in + x)));
  if (x == count) return;
  const std::size_t rest = count - x;
  float4 tail[8] = {};
  for (std::size_t k = 0; k < rest; ++k) tail[k] = in[x + k];
  alignas(32) float values[8];
  _mm256_store_ps(values, step(load_eight(tail)));
  for (std::size_t k = 0; k < rest; ++k) out[x + k] = values[k];
}

// The float4 operations that the steps need, lane for lane with the same bits.
// x where it is above 0, else +0 (NaN included).
inline __m256 positive(__m256 x) { return _mm256_and_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ), x); }
// x held to [0, 1]; NaN gives +0.
inline __m256 unit_clamp(__m256 x) {
  return _mm256_and_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_min_ps(x, _mm256_set1_ps(1.0f)));
}
// std::max(x, 0): 0 where x < 0, else x (−0 and NaN kept).
inline __m256 not_below_zero(__m256 x) {
  return _mm256_andnot_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ), x);
}

// The Rec.709 luminance of each lane, as luminance() of Light.h gives it.
inline __m256 luminance(const Planes& p) { return planes::dot3(p, float3{0.2126f, 0.7152f, 0.0722f}); }

// The window's Hermite step of each lane, as SmoothStep gives it.
inline __m256 smooth_step(const SmoothStep& window, __m256 x) {
  const __m256 t = unit_clamp((x - _mm256_set1_ps(window.low())) * _mm256_set1_ps(window.scale()));
  return t * t * (_mm256_set1_ps(3.0f) - _mm256_set1_ps(2.0f) * t);
}

}  // namespace morvalen::shaders::texel_runs
