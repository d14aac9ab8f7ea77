#pragma once

#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shaders/abi/Formats.h"
#include "shaders/kernels/common/WorkingSpacePowers.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Half.h"
#include "shaders/runtime/HalfTable.h"
#include "shaders/runtime/Texture.h"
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

// Applies `power` to red, green and blue of `count` texels (four floats each) from `from` into `to`
// (which may be `from`), two texels per step; alpha is kept. Neither needs a float4's alignment.
template <typename Power>
void raise(const float* from, float* to, std::size_t count, const Power& power) {
  fast::for_each_eight(from, to, 4 * count, [&power](__m256 v) { return _mm256_blend_ps(power(v), v, 0b10001000); });
}

// The light of every half float, computed in double: a frame stored in half floats is decoded
// by look-up. Infinities give the light of the largest half float, NaN gives 0.
inline const std::array<float, 65536>& half_light() {
  static const std::array<float, 65536> table = [] {
    std::array<float, 65536> t{};
    for (std::uint32_t h = 0; h < 65536; ++h) {
      double v = half_to_float(static_cast<std::uint16_t>(h));
      if (std::isnan(v)) v = 0.0;
      if (std::isinf(v)) v = std::copysign(65504.0, v);
      t[h] = static_cast<float>(std::copysign(std::pow(std::fabs(v), static_cast<double>(gamma)), v));
    }
    return t;
  }();
  return table;
}

// Red, green and blue of four texels; alpha is kept.
inline constexpr __mmask16 colour_lanes = 0x7777;

// Applies decode_fast (`decode`) or encode to red, green and blue of `count` texels from `from`
// into `to` (which may be `from`), four texels per step, in AVX-512; alpha is kept. Kept out of
// interprocedural optimisation like every AVX-512 function called from AVX2 code: GCC 12 has
// been seen to fold such a call away.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] inline void raise_wide(const float* from, float* to, std::size_t count,
                                                             bool decode) {
  const std::size_t whole = 4 * count;
  std::size_t i = 0;
  for (; i + 16 <= whole; i += 16) {
    const __m512 v = _mm512_loadu_ps(from + i);
    _mm512_storeu_ps(to + i, _mm512_mask_mov_ps(v, colour_lanes, decode ? decode_fast(v) : encode(v)));
  }
  if (i < whole) {
    const auto rest = static_cast<__mmask16>((1u << (whole - i)) - 1u);
    const __m512 v = _mm512_maskz_loadu_ps(rest, from + i);
    _mm512_mask_storeu_ps(to + i, rest, _mm512_mask_mov_ps(v, colour_lanes, decode ? decode_fast(v) : encode(v)));
  }
}

// `count` texels of encoded values from `from` into `to` as light (`to` may be `from`).
inline void decode_row(const float* from, float* to, std::size_t count) {
  if (fast::wide_vectors()) {
    raise_wide(from, to, count, true);
  } else {
    raise(from, to, count, [](__m256 v) { return decode_fast(v); });
  }
}

// `count` texels of light from `from` into `to` as encoded values (`to` may be `from`).
inline void encode_row(const float* from, float* to, std::size_t count) {
  if (fast::wide_vectors()) {
    raise_wide(from, to, count, false);
  } else {
    raise(from, to, count, [](__m256 v) { return encode(v); });
  }
}

}  // namespace detail

// Encoded texels to linear light, in place.
inline void to_light(float4* texels, std::size_t count) {
  detail::decode_row(reinterpret_cast<float*>(texels), reinterpret_cast<float*>(texels), count);
}

// Linear light back to encoded texels, in place.
inline void to_encoded(float4* texels, std::size_t count) {
  detail::encode_row(reinterpret_cast<float*>(texels), reinterpret_cast<float*>(texels), count);
}

// The red, green and blue of two texels as light, and one back to encoded values.
struct LightPair {
  float3 first, second;
};

inline LightPair light_of(float4 a, float4 b) {
  alignas(32) float v[8];
  _mm256_store_ps(v, decode_fast(_mm256_setr_m128(_mm_loadu_ps(&a.x), _mm_loadu_ps(&b.x))));
  return {{v[0], v[1], v[2]}, {v[4], v[5], v[6]}};
}

inline float4 encoded_of(float3 light, float alpha) {
  alignas(32) float v[8];
  _mm256_store_ps(v, encode(_mm256_zextps128_ps256(_mm_setr_ps(light.x, light.y, light.z, 0.0f))));
  return {v[0], v[1], v[2], alpha};
}

// Two texels of half floats ([r g b a | r g b a]) as light: red, green and blue by look-up in
// `light` (half_light()), alpha converted.
inline __m256 light_of_halves(const float* light, const std::byte* halves) { return lookup_half_pair(light, halves); }

// Two texels of light encoded and stored as half floats; alpha is stored as it is.
inline void store_encoded_halves(std::byte* target, __m256 light) {
  const __m128i encoded =
      _mm_blend_epi16(encode_to_halves(light), _mm256_cvtps_ph(light, _MM_FROUND_TO_NEAREST_INT), 0b10001000);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), encoded);
}

// `count` texels of row (y, z) from column x, as light; half floats are decoded by look-up.
inline void read_light(const Texture& texture, float4* target, std::size_t count, std::size_t x, std::size_t y,
                       std::size_t z) {
  if (texture.format() == PixelFormat::rgba32_float) {
    detail::decode_row(reinterpret_cast<const float*>(texture.texel(x, y, z)), reinterpret_cast<float*>(target), count);
    return;
  }
  if (texture.format() != PixelFormat::rgba16_float) {
    texture.read_row(target, count, x, y, z);
    to_light(target, count);
    return;
  }
  const float* light = detail::half_light().data();
  const std::byte* row = texture.texel(x, y, z);
  std::size_t i = 0;
  // Two texels at a time: the eight halves index the table, alpha is converted.
  for (; i + 2 <= count; i += 2) _mm256_storeu_ps(&target[i].x, light_of_halves(light, row + 8 * i));
  if (i < count) {
    std::uint16_t h[4];
    std::memcpy(h, row + 8 * i, sizeof(h));
    target[i] = {light[h[0]], light[h[1]], light[h[2]], half_to_float(h[3])};
  }
}

namespace detail {

// `count` texels of light encoded and written at column x of row (y, z); the texels are changed
// in place when the texture's format is not half floats. Half floats are encoded and converted
// two texels at a time, in one pass.
inline void write_encoded_narrow(const Texture& texture, float4* texels, std::size_t count, std::size_t x,
                                 std::size_t y, std::size_t z) {
  if (texture.format() == PixelFormat::rgba32_float) {
    raise(reinterpret_cast<float*>(texels), reinterpret_cast<float*>(texture.texel(x, y, z)), count,
          [](__m256 v) { return encode(v); });
    return;
  }
  if (texture.format() != PixelFormat::rgba16_float) {
    raise(reinterpret_cast<float*>(texels), reinterpret_cast<float*>(texels), count,
          [](__m256 v) { return encode(v); });
    texture.write_row(texels, count, x, y, z);
    return;
  }
  std::byte* row = texture.texel(x, y, z);
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) store_encoded_halves(row + 8 * i, _mm256_loadu_ps(&texels[i].x));
  if (i < count) {
    alignas(16) std::byte pair[16];
    store_encoded_halves(pair, _mm256_zextps128_ps256(_mm_loadu_ps(&texels[i].x)));
    std::memcpy(row + 8 * i, pair, 8);
  }
}

// Four texels of light encoded and rounded to half floats; alpha is rounded as it is.
[[MORVALEN_WIDE_VECTORS]] inline __m256i encoded_halves(__m512 light) {
  return _mm256_mask_blend_epi16(0x8888,
                                 _mm512_maskz_cvtps_ph(fast::every_lane, encode_fast(light), _MM_FROUND_TO_NEAREST_INT),
                                 _mm512_maskz_cvtps_ph(fast::every_lane, light, _MM_FROUND_TO_NEAREST_INT));
}

// write_encoded in AVX-512, four texels at a time, with the same results.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] inline void write_encoded_wide(const Texture& texture, float4* texels,
                                                                     std::size_t count, std::size_t x, std::size_t y,
                                                                     std::size_t z) {
  float* values = reinterpret_cast<float*>(texels);
  const std::size_t whole = 4 * count;
  if (texture.format() == PixelFormat::rgba32_float) {
    raise_wide(reinterpret_cast<float*>(texels), reinterpret_cast<float*>(texture.texel(x, y, z)), count, false);
    return;
  }
  if (texture.format() != PixelFormat::rgba16_float) {
    raise_wide(reinterpret_cast<float*>(texels), reinterpret_cast<float*>(texels), count, false);
    texture.write_row(texels, count, x, y, z);
    return;
  }
  auto* row = reinterpret_cast<std::uint16_t*>(texture.texel(x, y, z));
  std::size_t i = 0;
  for (; i + 16 <= whole; i += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), encoded_halves(_mm512_loadu_ps(values + i)));
  }
  if (i < whole) {
    const auto rest = static_cast<__mmask16>((1u << (whole - i)) - 1u);
    _mm256_mask_storeu_epi16(row + i, rest, encoded_halves(_mm512_maskz_loadu_ps(rest, values + i)));
  }
}

}  // namespace detail

// `count` texels of light encoded and written at column x of row (y, z); the texels may be
// changed (they serve as scratch for formats other than half and full floats).
inline void write_encoded(const Texture& texture, float4* texels, std::size_t count, std::size_t x, std::size_t y,
                          std::size_t z) {
  if (fast::wide_vectors()) {
    detail::write_encoded_wide(texture, texels, count, x, y, z);
  } else {
    detail::write_encoded_narrow(texture, texels, count, x, y, z);
  }
}

}  // namespace morvalen::shaders::working_space
