#pragma once

#include <immintrin.h>

#include <cstddef>

#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Vector.h"

// The working space of the film-look chain as the look functions read it: Rec.709 primaries,
// each component encoded as linear light raised to 1 / 2.2 (sign kept for negative values), the
// encoding of the chain's default input space. Light is mixed, scaled and adapted after decoding
// (light = sign(v) · |v|^2.2) and encoded again afterwards. A pure gain g on light is the gain
// g^(1 / 2.2) on encoded values, so stages that only scale light need no decoding at all.
namespace morvalen::shaders::working_space {

inline constexpr float gamma = 2.2f;
inline constexpr float inverse_gamma = 1.0f / gamma;

// Rec.709 luminance weights.
inline constexpr float3 luminance_weights{0.2126f, 0.7152f, 0.0722f};

inline float luminance(float4 c) { return dot(rgb(c), luminance_weights); }

namespace detail {

// Raises red, green and blue of `count` texels to the power a, two texels per step; alpha is
// kept.
inline void raise(float4* texels, std::size_t count, float a) {
  const __m256 exponent = _mm256_set1_ps(a);
  fast::for_each_eight(reinterpret_cast<float*>(texels), 4 * count,
                       [exponent](__m256 v) { return _mm256_blend_ps(fast::signed_pow(v, exponent), v, 0b10001000); });
}

}  // namespace detail

// Encoded texels to linear light, in place.
inline void to_light(float4* texels, std::size_t count) { detail::raise(texels, count, gamma); }
// Linear light back to encoded texels, in place.
inline void to_encoded(float4* texels, std::size_t count) { detail::raise(texels, count, inverse_gamma); }

}  // namespace morvalen::shaders::working_space
