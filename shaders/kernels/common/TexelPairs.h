#pragma once

#include <immintrin.h>

#include <cstddef>

#include "shaders/runtime/Vector.h"

// Two texels in one AVX register, [r g b a | r g b a], for the per-texel loops of the look
// functions: the arithmetic of the float4 form, in the same order, two texels per instruction.
namespace morvalen::shaders::pairs {

// Component C of each texel, in all four lanes of the texel.
template <int C>
inline __m256 splat(__m256 texels) {
  return _mm256_permute_ps(texels, C * 0x55);
}

// dot(rgb, w) of each texel, in all four lanes of the texel.
inline __m256 dot3(__m256 texels, float3 w) {
  const __m256 rg = _mm256_add_ps(_mm256_mul_ps(splat<0>(texels), _mm256_set1_ps(w.x)),
                                  _mm256_mul_ps(splat<1>(texels), _mm256_set1_ps(w.y)));
  return _mm256_add_ps(rg, _mm256_mul_ps(splat<2>(texels), _mm256_set1_ps(w.z)));
}

// The result with each texel's own alpha.
inline __m256 keep_alpha(__m256 result, __m256 texels) { return _mm256_blend_ps(result, texels, 0b10001000); }

// `step` on the texels two at a time, in place; an odd last texel goes through a zeroed pair.
template <typename Step>
void for_each_pair(float4* texels, std::size_t count, const Step& step) {
  auto* values = reinterpret_cast<float*>(texels);
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) _mm256_storeu_ps(values + 4 * i, step(_mm256_loadu_ps(values + 4 * i)));
  if (i < count) {
    alignas(32) float4 pair[2] = {texels[i], {0.0f, 0.0f, 0.0f, 0.0f}};
    _mm256_store_ps(&pair[0].x, step(_mm256_load_ps(&pair[0].x)));
    texels[i] = pair[0];
  }
}

}  // namespace morvalen::shaders::pairs
