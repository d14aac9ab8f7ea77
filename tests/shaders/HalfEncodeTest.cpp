// The encode of light into half floats (working_space::encode_to_halves) against the exact power
// and against the general vector power it stands in for, over the whole float range.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Half.h"

namespace morvalen::shaders {
namespace {

// A half float's position on the number line, in steps.
int steps(std::uint16_t h) { return h & 0x8000 ? -static_cast<int>(h & 0x7fff) : static_cast<int>(h); }

std::uint16_t exact_half(float light) {
  return float_to_half(static_cast<float>(std::copysign(std::pow(std::fabs(static_cast<double>(light)), 1.0 / 2.2), light)));
}

struct Encoded {
  std::uint16_t fast[8];
  std::uint16_t general[8];
};

Encoded encode(__m256 light) {
  Encoded e;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.fast), working_space::encode_to_halves(light));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.general),
                   _mm256_cvtps_ph(working_space::encode(light), _MM_FROUND_TO_NEAREST_INT));
  return e;
}

// Non-negative floats from 0 to infinity, every 257th bit pattern, and their negatives: the
// encoded half is the exact power's, or a neighbour where the power lies within the
// approximation's error of a rounding edge, and it is the general vector power's half but for
// cases as rare.
TEST(HalfEncode, RoundsToTheExactHalfButNextToARoundingEdge) {
  constexpr std::uint32_t stride = 257;
  std::size_t count = 0, off_exact = 0, off_general = 0;
  for (std::uint32_t bits = 0; bits + 7 * stride < 0x7f800000u; bits += 8 * stride) {
    alignas(32) float light[8];
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint32_t b = bits + i * stride;
      std::memcpy(&light[i], &b, sizeof(float));
    }
    for (const float sign : {1.0f, -1.0f}) {
      __m256 v = _mm256_mul_ps(_mm256_load_ps(light), _mm256_set1_ps(sign));
      const Encoded e = encode(v);
      alignas(32) float values[8];
      _mm256_store_ps(values, v);
      for (int i = 0; i < 8; ++i) {
        const std::uint16_t want = exact_half(values[i]);
        ASSERT_LE(std::abs(steps(e.fast[i]) - steps(want)), 1) << values[i];
        ASSERT_LE(std::abs(steps(e.fast[i]) - steps(e.general[i])), 1) << values[i];
        off_exact += e.fast[i] != want;
        off_general += e.fast[i] != e.general[i];
        ++count;
      }
    }
  }
  EXPECT_LT(off_exact, count / 50000);
  EXPECT_LT(off_general, count / 5000);
}

TEST(HalfEncode, KeepsOneSignsZerosAndInfinities) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inputs[8] = {1.0f, -1.0f, 0.0f, -0.0f, nan, inf, -inf, 1e-40f};
  const std::uint16_t want[8] = {0x3c00, 0xbc00, 0x0000, 0x8000, 0x0000, 0x7c00, 0xfc00, 0x0000};
  const Encoded e = encode(_mm256_loadu_ps(inputs));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.fast[i], want[i]) << inputs[i];
  // As a float too, 1 stays exactly 1: an encoded gain of 1 leaves what it scales unchanged.
  EXPECT_EQ(_mm256_cvtss_f32(working_space::encode_fast(_mm256_set1_ps(1.0f))), 1.0f);
}

// Powers of two hit each of the eleven fractional scales of the encode with a mantissa of exactly
// 1: the float result is then the scale times a power of two, within a float's rounding of the
// exact power, in both widths.
[[MORVALEN_WIDE_VECTORS, gnu::noipa]] void encode_wide(const float* light, float* encoded) {
  _mm512_storeu_ps(encoded, working_space::encode_fast(_mm512_loadu_ps(light)));
}

TEST(HalfEncode, EncodesEveryPowerOfTwoToWithinAFloatsRoundingOfTheExactPower) {
  for (int first = -126; first <= 127; first += 16) {
    alignas(64) float light[16], narrow[16], wide[16];
    for (int i = 0; i < 16; ++i) light[i] = std::ldexp(1.0f, std::min(first + i, 127));
    _mm256_store_ps(narrow, working_space::encode_fast(_mm256_load_ps(light)));
    _mm256_store_ps(narrow + 8, working_space::encode_fast(_mm256_load_ps(light + 8)));
    if (fast::wide_vectors()) encode_wide(light, wide);
    for (int i = 0; i < 16; ++i) {
      const double exact = std::exp2(std::min(first + i, 127) * 5.0 / 11.0);
      EXPECT_NEAR(narrow[i] / exact, 1.0, 0x1p-24) << light[i];
      if (fast::wide_vectors()) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(wide[i]), std::bit_cast<std::uint32_t>(narrow[i])) << light[i];
      }
    }
  }
}

// Every half float decoded to light and encoded again is itself.
TEST(HalfEncode, EncodesTheLightOfEveryHalfBackToIt) {
  const auto& light = working_space::detail::half_light();
  for (std::uint32_t h = 0; h < 65536; h += 8) {
    const Encoded e = encode(_mm256_loadu_ps(light.data() + h));
    for (std::uint32_t i = 0; i < 8; ++i) {
      const auto half = static_cast<std::uint16_t>(h + i);
      const float value = half_to_float(half);
      if (std::isnan(value) || std::isinf(value)) continue;
      EXPECT_EQ(steps(e.fast[i]), steps(half)) << value;
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
