#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Fast base-2 logarithms, exponentials and powers for the per-texel loops, in two forms:
// - one float at a time, in plain arithmetic that the compiler vectorises over arrays (the curves
//   of the colour functions): relative error below 3e-7 over the normal floats (log2 to within
//   2e-7 absolute), against 1e-5 needed by a curve and its inverse;
// - eight floats at a time in AVX2, and sixteen in AVX-512 with the same bits (the look
//   functions): log2 within 1.5e-6 of the true value and
//   exp2 within 2.5e-7 of it (relative), so a power x^a is within about
//   1e-6 · |a| + 1e-7 · |a · log2 x| (relative), far finer than a half float's step (4.9e-4). Their
//   polynomials are near-minimax fits (interpolation at Chebyshev nodes) and keep log2(1) = 0
//   and exp2(0) = 1 exact, so a power of 1 is exactly 1. Their inputs are cleaned, never
//   trapped: log2 of zero, a negative or NaN is log2 of the smallest normal float (−126), exp2
//   holds its argument to [−126, 127.99] (NaN as −126), so every result is finite.
namespace morvalen::shaders::fast {

// log2 of a positive normal float; other inputs give an unspecified finite value.
inline float log2(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  // The mantissa moved into [√½, √2) so that the series below converges quickly.
  const std::uint32_t shifted = bits - 0x3F3504F3u;
  const float exponent = static_cast<float>(static_cast<std::int32_t>(shifted) >> 23);
  const float m = std::bit_cast<float>((shifted & 0x007FFFFFu) + 0x3F3504F3u);
  // ln m = 2 atanh s with s = (m − 1) / (m + 1), |s| ≤ 0.1716.
  const float s = (m - 1.0f) / (m + 1.0f);
  const float s2 = s * s;
  const float series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
  constexpr float two_over_ln2 = 2.8853900817779268f;
  return exponent + two_over_ln2 * s * series;
}

// 2^x, with x clamped to [−126, 126] so that the result stays a finite normal float; NaN gives
// NaN (it would otherwise reach the conversion of the whole part to an integer, which no int holds).
inline float exp2(float x) {
  if (std::isnan(x)) return x;
  x = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);
  const float whole = std::floor(x + 0.5f);
  const float f = x - whole;  // in [−0.5, 0.5]
  // 2^f by its Taylor series in f·ln 2, to the seventh power.
  constexpr float c1 = 0.6931471805599453f, c2 = 0.2402265069591007f, c3 = 0.0555041086648216f,
                  c4 = 0.0096181291076285f, c5 = 0.0013333558146428f, c6 = 0.0001540353039338f,
                  c7 = 0.0000152527338040f;
  const float p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
  const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(whole) + 127) << 23);
  return p * scale;
}

// x^y for x > 0: 2^(y · log2 x).
inline float pow(float x, float y) { return exp2(y * log2(x)); }

// The polynomials of the vector forms, highest power first: log2 m = t · P(t) with t = m − 1,
// and 2^f = 1 + f · Q(f).
inline constexpr std::array<float, 7> log2_series = {0.1681865911f,  -0.2679638705f, 0.2961195572f, -0.3595244555f,
                                                     0.4806131255f, -0.7213601786f, 1.442696523f};
inline constexpr std::array<float, 5> exp2_series = {0.001338130254f, 0.009666368515f, 0.05550381014f, 0.2402234904f,
                                                     0.6931471806f};

// The polynomial with coefficients c at s, by Horner's rule with fused multiply-adds, the same
// operations in the same order in both widths.
template <std::size_t N>
inline __m256 horner(__m256 s, const std::array<float, N>& c) {
  __m256 q = _mm256_set1_ps(c[0]);
  for (std::size_t k = 1; k < N; ++k) q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(c[k]));
  return q;
}

// Eight floats at a time.
inline __m256 log2(__m256 x) {
  // MAXPS answers its second operand when the first is NaN.
  x = _mm256_max_ps(x, _mm256_set1_ps(FLT_MIN));
  // x = 2^e · m with m in [√½, √2); log2 m = t · P(t) with t = m − 1.
  const __m256i bits = _mm256_castps_si256(x);
  const __m256i e = _mm256_srai_epi32(_mm256_sub_epi32(bits, _mm256_set1_epi32(0x3f3504f3)), 23);
  const __m256 m = _mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_slli_epi32(e, 23)));
  const __m256 t = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
  return _mm256_fmadd_ps(horner(t, log2_series), t, _mm256_cvtepi32_ps(e));
}

inline __m256 exp2(__m256 y) {
  y = _mm256_max_ps(y, _mm256_set1_ps(-126.0f));
  y = _mm256_min_ps(y, _mm256_set1_ps(127.99f));
  // y = n + f with f in [−½, ½]: 2^f = 1 + f · Q(f), then n added to the exponent.
  const __m256 n = _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256 f = _mm256_sub_ps(y, n);
  const __m256 p = _mm256_fmadd_ps(horner(f, exp2_series), f, _mm256_set1_ps(1.0f));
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

// Whether the environment forces the AVX2 forms: MORVALEN_NARROW_VECTORS set to anything but
// nothing or "0". It lets the tests run those forms on a processor that has AVX-512.
inline bool narrow_vectors_forced() {
  const char* value = std::getenv("MORVALEN_NARROW_VECTORS");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

// Whether the AVX-512 forms of the hot loops run: the processor has them (foundation, byte and
// word, double and quad word, and their 128- and 256-bit forms) and narrow_vectors_forced() does
// not hold. The AVX2 forms run everywhere else and give the same results. Every choice of a form
// asks here; the answer is made once, at the first call.
inline bool wide_vectors() {
  static const bool wide = !narrow_vectors_forced() && __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512dq");
  return wide;
}

// The target of functions written in AVX-512, called only where wide_vectors() holds.
#define MORVALEN_WIDE_VECTORS gnu::target("avx512f,avx512vl,avx512bw,avx512dq")

// Every lane of a sixteen-float register. GCC 12 warns of the undefined register inside the
// unmasked forms of some AVX-512 intrinsics (shifts, min and max, permutes, conversions, lane
// extracts); their zero-masked forms with every lane kept compile to the same instructions.
inline constexpr __mmask16 every_lane = 0xffff;

// Sixteen floats at a time, in AVX-512, for callers that checked wide_vectors(): the operations
// of the eight-float forms in the same order, so that each lane gives the same bits.
template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline __m512 horner(__m512 s, const std::array<float, N>& c) {
  __m512 q = _mm512_set1_ps(c[0]);
  for (std::size_t k = 1; k < N; ++k) q = _mm512_fmadd_ps(q, s, _mm512_set1_ps(c[k]));
  return q;
}

[[MORVALEN_WIDE_VECTORS]] inline __m512 log2(__m512 x) {
  x = _mm512_maskz_max_ps(every_lane, x, _mm512_set1_ps(FLT_MIN));
  const __m512i bits = _mm512_castps_si512(x);
  const __m512i e = _mm512_maskz_srai_epi32(every_lane, _mm512_sub_epi32(bits, _mm512_set1_epi32(0x3f3504f3)), 23);
  const __m512 m = _mm512_castsi512_ps(_mm512_sub_epi32(bits, _mm512_maskz_slli_epi32(every_lane, e, 23)));
  const __m512 t = _mm512_sub_ps(m, _mm512_set1_ps(1.0f));
  return _mm512_fmadd_ps(horner(t, log2_series), t, _mm512_maskz_cvtepi32_ps(every_lane, e));
}

[[MORVALEN_WIDE_VECTORS]] inline __m512 exp2(__m512 y) {
  y = _mm512_maskz_max_ps(every_lane, y, _mm512_set1_ps(-126.0f));
  y = _mm512_maskz_min_ps(every_lane, y, _mm512_set1_ps(127.99f));
  const __m512 n = _mm512_maskz_roundscale_ps(every_lane, y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512 f = _mm512_sub_ps(y, n);
  const __m512 p = _mm512_fmadd_ps(horner(f, exp2_series), f, _mm512_set1_ps(1.0f));
  const __m512i scale = _mm512_maskz_slli_epi32(every_lane, _mm512_maskz_cvtps_epi32(every_lane, n), 23);
  return _mm512_castsi512_ps(_mm512_add_epi32(_mm512_castps_si512(p), scale));
}

[[MORVALEN_WIDE_VECTORS]] inline __m512 signed_pow(__m512 x, __m512 a) {
  const __m512 sign = _mm512_set1_ps(-0.0f);
  const __m512 magnitude = _mm512_andnot_ps(sign, x);
  const __m512 power = exp2(_mm512_mul_ps(a, log2(magnitude)));
  const __mmask16 positive = _mm512_cmp_ps_mask(magnitude, _mm512_setzero_ps(), _CMP_GT_OQ);
  return _mm512_or_ps(_mm512_maskz_mov_ps(positive, power), _mm512_and_ps(sign, x));
}

// `count` floats from `from` into `to` (which may be `from`), eight at a time; a last run of fewer
// than eight goes through a zeroed block, so nothing past `count` is read or written.
template <typename Step>
void for_each_eight(const float* from, float* to, std::size_t count, const Step& step) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(to + i, step(_mm256_loadu_ps(from + i)));
  if (i == count) return;
  alignas(32) float rest[8] = {};
  std::copy(from + i, from + count, rest);
  _mm256_store_ps(rest, step(_mm256_load_ps(rest)));
  std::copy(rest, rest + (count - i), to + i);
}

// In place.
template <typename Step>
void for_each_eight(float* values, std::size_t count, const Step& step) {
  for_each_eight(values, values, count, step);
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
