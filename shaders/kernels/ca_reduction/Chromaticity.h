#pragma once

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

}  // namespace morvalen::shaders
