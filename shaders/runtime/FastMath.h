#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Base-2 logarithm and power in plain arithmetic that the compiler vectorises over arrays, for
// the per-texel curves of the colour functions. Relative error below 3e-7 over the normal
// floats (log2 to within 2e-7 absolute), against 1e-5 needed by a curve and its inverse.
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

// 2^x, with x clamped to [−126, 126] so that the result stays a finite normal float.
inline float exp2(float x) {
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

}  // namespace morvalen::shaders::fast
