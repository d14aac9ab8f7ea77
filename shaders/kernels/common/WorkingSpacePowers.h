#pragma once

#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "shaders/runtime/FastMath.h"

// The powers of the working space's encoding, eight floats at a time in AVX2 and sixteen in
// AVX-512 (for callers that checked fast::wide_vectors()): both forms give the same bits.
// Encoded values are linear light raised to 1 / 2.2 = 5 / 11, sign kept; light is the encoded
// value raised to 2.2 = 11 / 5.
namespace morvalen::shaders::working_space {

namespace detail {

// 2^((r − 8) / 11 − 57) for r in [0, 10]: with 5 · (e − 127) = 11 · (q − 57) + (r − 8), the
// factor of the power 2^((e − 127) · 5 / 11) that is not a whole power of two. It is filed under
// (e + q) mod 16 rather than r, which is one addition away: r = 5e − 11q ≡ 5 · (e + q) (mod 16), so
// the place of r is 13r mod 16 (13 · 5 ≡ 1), one place for each of the eleven.
inline constexpr std::array<float, 16> encode_scales = [] {
  std::array<float, 16> t{};
  for (int r = 0; r < 11; ++r) t[13 * r % 16] = static_cast<float>(std::exp2((r - 8) / 11.0 - 57.0));
  return t;
}();

// Q(s) of m^(5 / 11) = 1 + s · Q(s) and of m^(11 / 5), highest power first.
inline constexpr std::array<float, 7> encode_mantissa = {1.932731946e-03f,  -9.391318075e-03f, 2.233261056e-02f,
                                                         -3.868037090e-02f, 6.356106699e-02f,  -1.239489093e-01f,
                                                         4.545452595e-01f};
inline constexpr std::array<float, 6> decode_mantissa = {-8.2392672737e-04f, 4.5980520509e-03f, -1.6827113975e-02f,
                                                         8.7832667870e-02f,  1.3200138060e+00f, 2.1999998097e+00f};

}  // namespace detail

// Eight values of light encoded, for results that are rounded to half floats or scaled by:
// sign(v) · |v|^(5 / 11), with 1 / 2.2 = 5 / 11. For |v| = 2^(e − 127) · m, m in [1, 2), the power
// is 2^(q − 57) · 2^((r − 8) / 11) · m^(5 / 11) with 5e = 11q + r: the whole power of two goes
// into the exponent bits, the eleven fractional ones come from two register tables, and
// m^(5 / 11) is 1 + s · Q(s), s = m − 1, with Q of degree 6 (Chebyshev interpolation, within
// 1.5e-7 of the power), so that 1 is encoded as exactly 1 (a gain of 1 keeps a value as it is). The result lies
// within 2.5e-7 of the true power, far inside a half float's step (4.9e-4), so it rounds to the correctly rounded half
// but where the power lies that close to a rounding boundary. NaN gives ±2^-57 and so do values below 2^-126 (both ±0
// as half floats); infinities give 2^58 (infinity as a half float).
inline __m256 encode_fast(__m256 light) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  // MAXPS answers its second operand when the first is NaN.
  const __m256i bits = _mm256_castps_si256(_mm256_max_ps(_mm256_andnot_ps(sign, light), _mm256_setzero_ps()));
  const __m256i e = _mm256_srli_epi32(bits, 23);
  const __m256 m = _mm256_castsi256_ps(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f800000)));
  // m^(5 / 11) = 1 + s · Q(s), s = m − 1: exactly 1 at m = 1.
  const __m256 s = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
  const __m256 q6 = fast::horner(s, detail::encode_mantissa);
  const __m256 p = _mm256_fmadd_ps(q6, s, _mm256_set1_ps(1.0f));
  // q = ⌊5e / 11⌋ as ⌊e · 5 · 5958 / 2^16⌋, exact for every exponent; the scale is filed under e + q.
  const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(e, _mm256_set1_epi32(5 * 5958)), 16);
  const __m256i place = _mm256_add_epi32(e, q);
  const __m256 low = _mm256_loadu_ps(detail::encode_scales.data());
  const __m256 high = _mm256_loadu_ps(detail::encode_scales.data() + 8);
  // Bit 3 of the place picks the second table.
  const __m256 scale = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, place), _mm256_permutevar8x32_ps(high, place),
                                        _mm256_castsi256_ps(_mm256_slli_epi32(place, 28)));
  const __m256 power =
      _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(_mm256_mul_ps(p, scale)), _mm256_slli_epi32(q, 23)));
  return _mm256_or_ps(power, _mm256_and_ps(sign, light));
}

// Sixteen values of light encoded: encode_fast in AVX-512, with the same results.
[[MORVALEN_WIDE_VECTORS]] inline __m512 encode_fast(__m512 light) {
  const __m512 sign = _mm512_set1_ps(-0.0f);
  const __m512i bits =
      _mm512_castps_si512(_mm512_maskz_max_ps(fast::every_lane, _mm512_andnot_ps(sign, light), _mm512_setzero_ps()));
  const __m512i e = _mm512_maskz_srli_epi32(fast::every_lane, bits, 23);
  // (bits & 0x007fffff) | 0x3f800000 in one operation.
  const __m512 m = _mm512_castsi512_ps(
      _mm512_ternarylogic_epi32(bits, _mm512_set1_epi32(0x007fffff), _mm512_set1_epi32(0x3f800000), 0xea));
  const __m512 s = _mm512_sub_ps(m, _mm512_set1_ps(1.0f));
  const __m512 q6 = fast::horner(s, detail::encode_mantissa);
  const __m512 p = _mm512_fmadd_ps(q6, s, _mm512_set1_ps(1.0f));
  const __m512i q = _mm512_maskz_srli_epi32(fast::every_lane, _mm512_mullo_epi32(e, _mm512_set1_epi32(5 * 5958)), 16);
  // One register holds all eleven scales; the permutation reads the low four bits of the place.
  const __m512 scale = _mm512_maskz_permutexvar_ps(fast::every_lane, _mm512_add_epi32(e, q),
                                                   _mm512_loadu_ps(detail::encode_scales.data()));
  const __m512 power = _mm512_castsi512_ps(
      _mm512_add_epi32(_mm512_castps_si512(_mm512_mul_ps(p, scale)), _mm512_maskz_slli_epi32(fast::every_lane, q, 23)));
  return _mm512_or_ps(power, _mm512_and_ps(sign, light));
}

// Eight values of light encoded and rounded to half floats. NaN gives 0 and values below 2^-126
// give ±0; infinities and whatever exceeds the largest half give infinity.
inline __m128i encode_to_halves(__m256 light) { return _mm256_cvtps_ph(encode_fast(light), _MM_FROUND_TO_NEAREST_INT); }

namespace detail {

// 2^((r − 2) / 5) for r in [0, 4]: with 11 · e = 5 · q + r, the factor of the power
// 2^((e − 127) · 11 / 5) that is not a whole power of two.
inline constexpr std::array<float, 16> decode_scales = [] {
  std::array<float, 16> t{};
  for (int r = 0; r < 5; ++r) t[r] = static_cast<float>(std::exp2((r - 2) / 5.0));
  return t;
}();

}  // namespace detail

// Eight encoded values decoded to light: sign(v) · |v|^(11 / 5), with 2.2 = 11 / 5, the way
// encode_fast raises to 5 / 11. For |v| = 2^(e − 127) · m, m in [1, 2), and 11e = 5q + r, the
// power is 2^(q − 279) · 2^((r − 2) / 5) · m^(11 / 5): the whole power of two goes into the
// exponent bits, the five fractional ones come from a register table, and m^(11 / 5) is
// 1 + s · Q(s), s = m − 1, with Q of degree 5 (Chebyshev interpolation, within 3.1e-8 of the
// power), so 1 decodes to exactly 1. The result lies within a few float steps of the true power.
// |v| is held to [2^-57, 2^58], which keeps the result a finite normal float (at most 2^127.6);
// below 2^-57 (the power would be below 2^-125.4), ±0 and NaN give ±0.
inline __m256 decode_fast(__m256 encoded) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 lowest = _mm256_set1_ps(0x1p-57f);
  const __m256 magnitude = _mm256_andnot_ps(sign, encoded);
  const __m256 kept = _mm256_cmp_ps(magnitude, lowest, _CMP_GE_OQ);
  // MAXPS answers its second operand when the first is NaN.
  const __m256i bits = _mm256_castps_si256(_mm256_min_ps(_mm256_max_ps(magnitude, lowest), _mm256_set1_ps(0x1p58f)));
  const __m256i e = _mm256_srli_epi32(bits, 23);
  const __m256 m = _mm256_castsi256_ps(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f800000)));
  // m^(11 / 5) = 1 + s · Q(s), s = m − 1: exactly 1 at m = 1.
  const __m256 s = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
  const __m256 q5 = fast::horner(s, detail::decode_mantissa);
  const __m256 p = _mm256_fmadd_ps(q5, s, _mm256_set1_ps(1.0f));
  // q = ⌊11e / 5⌋ as ⌊11e · 13108 / 2^16⌋, exact for every exponent.
  const __m256i n = _mm256_mullo_epi32(e, _mm256_set1_epi32(11));
  const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(n, _mm256_set1_epi32(13108)), 16);
  const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, _mm256_set1_epi32(5)));
  const __m256 scale = _mm256_permutevar8x32_ps(_mm256_loadu_ps(detail::decode_scales.data()), r);
  // p · scale lies in [2^-1, 2^3); with |v| held as above its exponent plus q − 279 stays in [1, 254].
  const __m256i whole = _mm256_slli_epi32(_mm256_sub_epi32(q, _mm256_set1_epi32(279)), 23);
  const __m256 power = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(_mm256_mul_ps(p, scale)), whole));
  return _mm256_or_ps(_mm256_and_ps(power, kept), _mm256_and_ps(sign, encoded));
}

// Sixteen encoded values decoded to light: decode_fast in AVX-512, with the same results.
[[MORVALEN_WIDE_VECTORS]] inline __m512 decode_fast(__m512 encoded) {
  const __m512 sign = _mm512_set1_ps(-0.0f);
  const __m512 lowest = _mm512_set1_ps(0x1p-57f);
  const __m512 magnitude = _mm512_andnot_ps(sign, encoded);
  const __mmask16 kept = _mm512_cmp_ps_mask(magnitude, lowest, _CMP_GE_OQ);
  const __m512i bits = _mm512_castps_si512(_mm512_maskz_min_ps(
      fast::every_lane, _mm512_maskz_max_ps(fast::every_lane, magnitude, lowest), _mm512_set1_ps(0x1p58f)));
  const __m512i e = _mm512_maskz_srli_epi32(fast::every_lane, bits, 23);
  const __m512 m = _mm512_castsi512_ps(
      _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(0x007fffff)), _mm512_set1_epi32(0x3f800000)));
  const __m512 s = _mm512_sub_ps(m, _mm512_set1_ps(1.0f));
  const __m512 q5 = fast::horner(s, detail::decode_mantissa);
  const __m512 p = _mm512_fmadd_ps(q5, s, _mm512_set1_ps(1.0f));
  const __m512i n = _mm512_mullo_epi32(e, _mm512_set1_epi32(11));
  const __m512i q = _mm512_maskz_srli_epi32(fast::every_lane, _mm512_mullo_epi32(n, _mm512_set1_epi32(13108)), 16);
  const __m512i r = _mm512_sub_epi32(n, _mm512_mullo_epi32(q, _mm512_set1_epi32(5)));
  const __m512 scale = _mm512_maskz_permutexvar_ps(fast::every_lane, r, _mm512_loadu_ps(detail::decode_scales.data()));
  const __m512i whole = _mm512_maskz_slli_epi32(fast::every_lane, _mm512_sub_epi32(q, _mm512_set1_epi32(279)), 23);
  const __m512 power = _mm512_castsi512_ps(_mm512_add_epi32(_mm512_castps_si512(_mm512_mul_ps(p, scale)), whole));
  return _mm512_or_ps(_mm512_maskz_mov_ps(kept, power), _mm512_and_ps(sign, encoded));
}

// Eight values of light encoded, for results kept as floats: encode_fast, with ±0 and NaN giving
// ±0 and values below 2^-126 giving ±2^-57.
inline __m256 encode(__m256 light) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 kept = _mm256_cmp_ps(_mm256_andnot_ps(sign, light), _mm256_setzero_ps(), _CMP_GT_OQ);
  return _mm256_or_ps(_mm256_and_ps(encode_fast(light), kept), _mm256_and_ps(sign, light));
}

// Sixteen values of light encoded for float results: encode in AVX-512, with the same results.
[[MORVALEN_WIDE_VECTORS]] inline __m512 encode(__m512 light) {
  const __m512 sign = _mm512_set1_ps(-0.0f);
  const __mmask16 kept = _mm512_cmp_ps_mask(_mm512_andnot_ps(sign, light), _mm512_setzero_ps(), _CMP_GT_OQ);
  return _mm512_or_ps(_mm512_maskz_mov_ps(kept, encode_fast(light)), _mm512_and_ps(sign, light));
}

}  // namespace morvalen::shaders::working_space
