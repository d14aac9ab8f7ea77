#pragma once

#include "shaders/kernels/common/TexelRuns.h"
#include "shaders/runtime/Light.h"
#include "shaders/runtime/Vector.h"

namespace morvalen::shaders {

// Luminance below which a colour counts as black, with no chromaticity of its own.
inline constexpr float chromaticity_floor = 1.0f / 16384.0f;

// The chromaticity of linear light as its colour over its luminance, q = rgb / Y, so that
// Y(q) = 1 and Y·q gives the light back; neutral (1, 1, 1) for black and for negative luminance.
inline float3 chromaticity(float4 light) {
  const float y = luminance(light);
  if (!(y > chromaticity_floor)) return {1.0f, 1.0f, 1.0f};
  return rgb(light) * (1.0f / y);
}

// The chromaticity of eight texels, lane for lane as chromaticity() gives it; `y` is their
// luminance.
inline planes::Planes chromaticity(const planes::Planes& light, __m256 y) {
  const __m256 coloured = _mm256_cmp_ps(y, _mm256_set1_ps(chromaticity_floor), _CMP_GT_OQ);
  const __m256 inverse = _mm256_set1_ps(1.0f) / y;
  const __m256 neutral = _mm256_set1_ps(1.0f);
  return {_mm256_blendv_ps(neutral, light.r * inverse, coloured),
          _mm256_blendv_ps(neutral, light.g * inverse, coloured),
          _mm256_blendv_ps(neutral, light.b * inverse, coloured), neutral};
}

}  // namespace morvalen::shaders
