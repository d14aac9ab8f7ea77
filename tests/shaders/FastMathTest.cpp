// The vector logarithm, exponential and power against libm over the ranges the look functions
// use them on: every value a half float holds, decoded and encoded again, and light from the
// smallest normal float to beyond the largest half float's; and the vector form of the film
// functions' highlight roll-off against its scalar form.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "shaders/color/RollOff.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Half.h"

namespace morvalen::shaders {
namespace {

// The largest relative error of f over `inputs` against `exact` (computed in double).
template <typename Fast, typename Exact>
double largest_relative_error(const std::vector<float>& inputs, const Fast& fast_form, const Exact& exact) {
  std::vector<float> values = inputs;
  fast_form(values.data(), values.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const double want = exact(static_cast<double>(inputs[i]));
    EXPECT_TRUE(std::isfinite(values[i])) << inputs[i];
    if (want == 0.0) {
      EXPECT_EQ(values[i], 0.0f) << inputs[i];
      continue;
    }
    worst = std::max(worst, std::fabs(values[i] - want) / std::fabs(want));
  }
  return worst;
}

// Every finite half float.
std::vector<float> every_half() {
  std::vector<float> values;
  for (std::uint32_t h = 0; h < 65536; ++h) {
    const float v = half_to_float(static_cast<std::uint16_t>(h));
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

// Light from the smallest normal float to 1e12, 64 steps per octave, both signs.
std::vector<float> light_range() {
  std::vector<float> values;
  for (double v = FLT_MIN; v < 1e12; v *= std::exp2(1.0 / 64.0)) {
    values.push_back(static_cast<float>(v));
    values.push_back(-static_cast<float>(v));
  }
  return values;
}

double signed_power(double v, double a) { return std::copysign(std::pow(std::fabs(v), a), v); }

TEST(FastMath, PowersOfTheWorkingSpaceStayFarWithinAHalfFloatStep) {
  constexpr float gamma = 2.2f;
  // Decoding every half float: light up to 65504^2.2.
  EXPECT_LT(largest_relative_error(
                every_half(), [&](float* v, std::size_t n) { fast::signed_pow(v, n, gamma); },
                [&](double v) { return signed_power(v, gamma); }),
            2e-5);
  // Encoding light: |a · log2 x| stays below 40 on this range.
  EXPECT_LT(largest_relative_error(
                light_range(), [&](float* v, std::size_t n) { fast::signed_pow(v, n, 1.0f / gamma); },
                [&](double v) { return signed_power(v, 1.0 / gamma); }),
            5e-6);
}

// An encoded value written as a half float is the half float of the exact power, or one of its
// two neighbours where the exact power lies within the approximation's error of a rounding edge.
TEST(FastMath, EncodedHalfFloatsAreTheExactOnesOrANeighbour) {
  const std::vector<float> light = light_range();
  std::vector<float> encoded = light;
  fast::signed_pow(encoded.data(), encoded.size(), 1.0f / 2.2f);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < light.size(); ++i) {
    const float exact = static_cast<float>(signed_power(light[i], 1.0 / 2.2));
    const int got = float_to_half(encoded[i]);
    const int want = float_to_half(exact);
    ASSERT_LE(std::abs(got - want), 1) << light[i];
    differing += got != want;
  }
  EXPECT_LT(differing, light.size() / 100);
}

TEST(FastMath, CleansInputsThatHaveNoLogarithm) {
  const float inputs[8] = {0.0f,
                           -0.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           FLT_MIN / 4.0f,
                           1.0f,
                           -1.0f};
  std::vector<float> values(inputs, inputs + 8);
  fast::signed_pow(values.data(), values.size(), 1.0f / 2.2f);
  for (const float v : values) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(values[2], 0.0f);
  EXPECT_EQ(values[6], 1.0f);
  EXPECT_EQ(values[7], -1.0f);
}

TEST(FastMath, Exp2AndLog2WithinTheirBounds) {
  std::vector<float> exponents;
  for (float y = -126.0f; y <= 127.0f; y += 0.0137f) exponents.push_back(y);
  EXPECT_LT(largest_relative_error(
                exponents, [](float* v, std::size_t n) { fast::exp2(v, n); }, [](double y) { return std::exp2(y); }),
            5e-7);
  // log2 within 2e-6 absolute.
  std::vector<float> values = light_range();
  std::erase_if(values, [](float v) { return v < 0.0f; });
  std::vector<float> logs = values;
  fast::log2(logs.data(), logs.size());
  for (std::size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(logs[i], std::log2(static_cast<double>(values[i])), 2e-6);
}

// The scalar 2^x clamps its exponent to keep a finite result, and leaves NaN as NaN; a stream
// decode table is worked out over every half float, NaNs among them.
TEST(FastMath, ScalarExp2ClampsItsExponentAndKeepsNaN) {
  EXPECT_TRUE(std::isnan(fast::exp2(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(fast::exp2(-std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(fast::exp2(std::numeric_limits<float>::infinity()), fast::exp2(126.0f));
  EXPECT_EQ(fast::exp2(-std::numeric_limits<float>::infinity()), fast::exp2(-126.0f));
  EXPECT_TRUE(std::isfinite(fast::exp2(126.0f)));
}

// Eight at a time, the roll-off keeps every value up to the knee bit for bit (negatives, zeros and
// −∞ included) and follows the scalar form above it within two units in the last place, from just
// past the knee to the largest half float and on to +∞; NaN stays NaN.
TEST(FastMath, TheVectorRollOffKeepsTheKneeAndFollowsTheScalarOne) {
  std::vector<float> values = every_half();
  for (float v = 0.8f; v < 70000.0f; v = std::nextafter(v, 1e9f) + v * 1e-5f) values.push_back(v);
  for (float v = 0.8f; v < 0.81f; v = std::nextafter(v, 1.0f)) values.push_back(v);
  values.insert(values.end(), {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), FLT_MAX, 0.8f, -0.0f});
  while (values.size() % 8 != 0) values.push_back(0.5f);
  const auto units_apart = [](float a, float b) {
    const auto ordered = [](float v) {
      const auto bits = std::bit_cast<std::int32_t>(v);
      return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : static_cast<std::int64_t>(bits);
    };
    return std::llabs(ordered(a) - ordered(b));
  };
  for (std::size_t i = 0; i < values.size(); i += 8) {
    alignas(32) float rolled[8];
    _mm256_store_ps(rolled, roll_off(_mm256_loadu_ps(&values[i])));
    for (std::size_t j = 0; j < 8; ++j) {
      const float x = values[i + j];
      const float want = roll_off(x);
      if (std::isnan(x)) {
        EXPECT_TRUE(std::isnan(rolled[j]));
      } else if (x <= roll_off_knee) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(rolled[j]), std::bit_cast<std::uint32_t>(x)) << x;
      } else {
        ASSERT_LE(units_apart(rolled[j], want), 2) << x << ": " << rolled[j] << " against " << want;
      }
    }
  }
}

// The roll-off of a value does not depend on the seven beside it: groups that mix values up to the
// knee, NaN and infinities with values on either side of the change of form (0.9) give each value
// the bits it has in a group of its own.
TEST(FastMath, TheVectorRollOffOfAValueIsThatOfItsGroupAlone) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::array<float, 8> groups[] = {
      {0.1f, -inf, 0.8f, -0.0f, nan, 0.0f, 1e-40f, -3.0f},   // none above the knee
      {0.1f, 0.85f, 0.8f, -inf, nan, 0.0f, 0.5f, 0.79f},     // one above, near the knee
      {0.1f, 5.0f, 0.8f, -inf, nan, 0.0f, 0.5f, 0.79f},      // one above, far from it
      {0.81f, 0.95f, 0.9f, 0.9000001f, 2.0f, 0.85f, inf, 1e30f},  // both forms
      {inf, inf, inf, inf, inf, inf, inf, inf},
      {nan, 0.95f, nan, 0.2f, 0.805f, -1.0f, FLT_MAX, 0.8000001f},
  };
  for (const auto& group : groups) {
    alignas(32) float together[8];
    _mm256_store_ps(together, roll_off(_mm256_loadu_ps(group.data())));
    for (std::size_t j = 0; j < 8; ++j) {
      alignas(32) float alone[8];
      _mm256_store_ps(alone, roll_off(_mm256_set1_ps(group[j])));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(together[j]), std::bit_cast<std::uint32_t>(alone[0])) << group[j];
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
