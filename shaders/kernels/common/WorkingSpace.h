#pragma once

#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shaders/abi/Formats.h"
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

// Raises red, green and blue of `count` texels to the power a, two texels per step; alpha is
// kept.
inline void raise(float4* texels, std::size_t count, float a) {
  const __m256 exponent = _mm256_set1_ps(a);
  fast::for_each_eight(reinterpret_cast<float*>(texels), 4 * count,
                       [exponent](__m256 v) { return _mm256_blend_ps(fast::signed_pow(v, exponent), v, 0b10001000); });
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

}  // namespace detail

// Encoded texels to linear light, in place.
inline void to_light(float4* texels, std::size_t count) { detail::raise(texels, count, gamma); }
// Linear light back to encoded texels, in place.
inline void to_encoded(float4* texels, std::size_t count) { detail::raise(texels, count, inverse_gamma); }

// The red, green and blue of two texels as light, and one back to encoded values.
struct LightPair {
  float3 first, second;
};

inline LightPair light_of(float4 a, float4 b) {
  alignas(32) float v[8];
  _mm256_store_ps(v, fast::signed_pow(_mm256_setr_m128(_mm_loadu_ps(&a.x), _mm_loadu_ps(&b.x)), _mm256_set1_ps(gamma)));
  return {{v[0], v[1], v[2]}, {v[4], v[5], v[6]}};
}

inline float4 encoded_of(float3 light, float alpha) {
  alignas(32) float v[8];
  const __m256 l = _mm256_zextps128_ps256(_mm_setr_ps(light.x, light.y, light.z, 0.0f));
  _mm256_store_ps(v, fast::signed_pow(l, _mm256_set1_ps(inverse_gamma)));
  return {v[0], v[1], v[2], alpha};
}

// Two texels of half floats ([r g b a | r g b a]) as light: red, green and blue by look-up in
// `light` (half_light()), alpha converted.
inline __m256 light_of_halves(const float* light, const std::byte* halves) { return lookup_half_pair(light, halves); }

// Eight values of light encoded.
inline __m256 encode(__m256 light) { return fast::signed_pow(light, _mm256_set1_ps(inverse_gamma)); }

namespace detail {

// 2^((r − 8) / 11 − 57) for r in [0, 10]: with 5 · (e − 127) = 11 · (q − 57) + (r − 8), the
// factor of the power 2^((e − 127) · 5 / 11) that is not a whole power of two.
inline constexpr std::array<float, 16> encode_scales = [] {
  std::array<float, 16> t{};
  for (int r = 0; r < 11; ++r) t[r] = static_cast<float>(std::exp2((r - 8) / 11.0 - 57.0));
  return t;
}();

}  // namespace detail

// Eight values of light encoded, for results that are rounded to half floats or scaled by:
// sign(v) · |v|^(5 / 11), with 1 / 2.2 = 5 / 11. For |v| = 2^(e − 127) · m, m in [1, 2), the power
// is 2^(q − 57) · 2^((r − 8) / 11) · m^(5 / 11) with 5e = 11q + r: the whole power of two goes
// into the exponent bits, the eleven fractional ones come from two register tables, and
// m^(5 / 11) is 1 + s · Q(s), s = m − 1, with Q of degree 6 (Chebyshev interpolation, within
// 1.5e-7 of the power), so that 1 is encoded as exactly 1 (a gain of 1 keeps a value as it is). The result lies within 2.5e-7 of the true power, far inside a half float's step
// (4.9e-4), so it rounds to the correctly rounded half but where the power lies that close to a
// rounding boundary. NaN gives ±2^-57 and so do values below 2^-126 (both ±0 as half floats);
// infinities give 2^58 (infinity as a half float).
inline __m256 encode_fast(__m256 light) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  // MAXPS answers its second operand when the first is NaN.
  const __m256i bits = _mm256_castps_si256(_mm256_max_ps(_mm256_andnot_ps(sign, light), _mm256_setzero_ps()));
  const __m256i e = _mm256_srli_epi32(bits, 23);
  const __m256 m = _mm256_castsi256_ps(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f800000)));
  // m^(5 / 11) = 1 + s · Q(s), s = m − 1: exactly 1 at m = 1.
  const __m256 s = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
  __m256 q6 = _mm256_set1_ps(1.932731946e-03f);
  q6 = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(-9.391318075e-03f));
  q6 = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(2.233261056e-02f));
  q6 = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(-3.868037090e-02f));
  q6 = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(6.356106699e-02f));
  q6 = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(-1.239489093e-01f));
  q6 = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(4.545452595e-01f));
  const __m256 p = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(1.0f));
  // q = ⌊5e / 11⌋ as ⌊5e · 5958 / 2^16⌋, exact for every exponent.
  const __m256i n = _mm256_add_epi32(_mm256_slli_epi32(e, 2), e);
  const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(n, _mm256_set1_epi32(5958)), 16);
  const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, _mm256_set1_epi32(11)));
  const __m256 low = _mm256_loadu_ps(detail::encode_scales.data());
  const __m256 high = _mm256_loadu_ps(detail::encode_scales.data() + 8);
  // Bit 3 of r picks the second table.
  const __m256 scale = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, r), _mm256_permutevar8x32_ps(high, r),
                                        _mm256_castsi256_ps(_mm256_slli_epi32(r, 28)));
  const __m256 power =
      _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(_mm256_mul_ps(p, scale)), _mm256_slli_epi32(q, 23)));
  return _mm256_or_ps(power, _mm256_and_ps(sign, light));
}

// Eight values of light encoded and rounded to half floats. NaN gives 0 and values below 2^-126
// give ±0; infinities and whatever exceeds the largest half give infinity.
inline __m128i encode_to_halves(__m256 light) {
  return _mm256_cvtps_ph(encode_fast(light), _MM_FROUND_TO_NEAREST_INT);
}

// Two texels of light encoded and stored as half floats; alpha is stored as it is.
inline void store_encoded_halves(std::byte* target, __m256 light) {
  const __m128i encoded = _mm_blend_epi16(encode_to_halves(light), _mm256_cvtps_ph(light, _MM_FROUND_TO_NEAREST_INT),
                                          0b10001000);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), encoded);
}

// `count` texels of row (y, z) from column x, as light; half floats are decoded by look-up.
inline void read_light(const Texture& texture, float4* target, std::size_t count, std::size_t x, std::size_t y,
                       std::size_t z) {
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

// `count` texels of light encoded and written at column x of row (y, z); the texels are changed
// in place when the texture's format is not half floats. Half floats are encoded and converted
// two texels at a time, in one pass.
inline void write_encoded(const Texture& texture, float4* texels, std::size_t count, std::size_t x, std::size_t y,
                          std::size_t z) {
  if (texture.format() != PixelFormat::rgba16_float) {
    to_encoded(texels, count);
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

}  // namespace morvalen::shaders::working_space
