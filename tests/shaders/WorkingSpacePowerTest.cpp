// The working space's float powers (working_space::decode_fast and working_space::encode) against
// the power computed in double, over every float they can be given, every 61st bit pattern and
// both signs; and the values that must come out exactly.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "shaders/kernels/common/WorkingSpace.h"
#include "TextureFixture.h"

namespace morvalen::shaders {
namespace {

using Power = __m256 (*)(__m256);

__m256 decode_eight(__m256 v) { return working_space::decode_fast(v); }
__m256 encode_eight(__m256 v) { return working_space::encode(v); }

float power_of(Power power, float v) {
  alignas(32) float out[8];
  _mm256_store_ps(out, power(_mm256_set1_ps(v)));
  return out[0];
}

// The largest relative error of `power` against sign(v) · |v|^exponent over the floats whose
// magnitude lies in [low, high], every 61st bit pattern, both signs; every result must be finite
// and carry the input's sign.
double worst_power_error(Power power, double exponent, float low, float high) {
  double worst = 0.0;
  const std::uint32_t first = std::bit_cast<std::uint32_t>(low);
  const std::uint32_t last = std::bit_cast<std::uint32_t>(high);
  alignas(32) float in[8], out[8];
  int filled = 0;
  const auto check = [&](int n) {
    _mm256_store_ps(out, power(_mm256_load_ps(in)));
    for (int i = 0; i < n; ++i) {
      const double want = std::copysign(std::pow(std::fabs(static_cast<double>(in[i])), exponent), in[i]);
      EXPECT_TRUE(std::isfinite(out[i])) << in[i];
      EXPECT_EQ(std::signbit(out[i]), std::signbit(in[i])) << in[i];
      worst = std::max(worst, std::fabs(out[i] - want) / std::fabs(want));
    }
  };
  for (std::uint64_t bits = first; bits <= last; bits += 61) {
    for (const float sign : {1.0f, -1.0f}) {
      in[filled++] = sign * std::bit_cast<float>(static_cast<std::uint32_t>(bits));
      if (filled == 8) {
        check(8);
        filled = 0;
      }
    }
  }
  if (filled > 0) check(filled);
  return worst;
}

TEST(WorkingSpacePower, WithinAFewFloatStepsOfTheExactPower) {
  // Decoding: every magnitude whose power is a normal float (2^-57 … 2^58).
  const double decode_error = worst_power_error(decode_eight, 2.2, 0x1p-57f, 0x1p58f);
  // Encoding: every normal float.
  const double encode_error = worst_power_error(encode_eight, 1.0 / 2.2, FLT_MIN, FLT_MAX);
  RecordProperty("decode_error", std::to_string(decode_error));
  RecordProperty("encode_error", std::to_string(encode_error));
  EXPECT_LT(decode_error, 3.0e-7);
  EXPECT_LT(encode_error, 3.0e-7);
}

TEST(WorkingSpacePower, KeepsTheValuesThatMustBeExactAndStaysFinite) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in, decoded, encoded;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, {1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f}, {nan, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const float decoded = power_of(decode_eight, c.in);
    const float encoded = power_of(encode_eight, c.in);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded), std::bit_cast<std::uint32_t>(c.decoded)) << c.in;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(encoded) & 0x7fffffffu,
              std::bit_cast<std::uint32_t>(c.encoded) & 0x7fffffffu)
        << c.in;
    if (!std::isnan(c.in)) {
      EXPECT_EQ(std::signbit(encoded), std::signbit(c.in)) << c.in;
    }
  }
  // Beyond the range: finite, signed, and ordered with the range's ends.
  for (const float v : {inf, FLT_MAX, 0x1p60f, 0x1p-60f, FLT_MIN / 8.0f}) {
    for (const float sign : {1.0f, -1.0f}) {
      const float decoded = power_of(decode_eight, sign * v);
      const float encoded = power_of(encode_eight, sign * v);
      EXPECT_TRUE(std::isfinite(decoded)) << sign * v;
      EXPECT_TRUE(std::isfinite(encoded)) << sign * v;
      EXPECT_EQ(std::signbit(decoded), sign < 0.0f) << sign * v;
      EXPECT_EQ(std::signbit(encoded), sign < 0.0f) << sign * v;
    }
  }
  EXPECT_GE(power_of(decode_eight, inf), power_of(decode_eight, 0x1p58f));
  EXPECT_EQ(power_of(decode_eight, 0x1p-60f), 0.0f);
}

// Decoding then encoding a texel row through the in-place forms returns the encoded values to
// within float rounding, and alpha untouched.
TEST(WorkingSpacePower, RowsDecodeAndEncodeBackAndKeepAlpha) {
  float4 texels[5];
  for (int i = 0; i < 5; ++i) texels[i] = {0.1f * i - 0.05f, 0.5f + i, -3.0f * i, 0.3f + 0.1f * i};
  float4 row[5];
  std::copy(std::begin(texels), std::end(texels), row);
  working_space::to_light(row, 5);
  EXPECT_NEAR(row[1].y, std::pow(1.5, 2.2), 1e-6 * std::pow(1.5, 2.2));
  working_space::to_encoded(row, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(row[i].w, texels[i].w);
    EXPECT_NEAR(row[i].x, texels[i].x, 4e-7f * std::fabs(texels[i].x));
    EXPECT_NEAR(row[i].y, texels[i].y, 4e-7f * std::fabs(texels[i].y));
    EXPECT_NEAR(row[i].z, texels[i].z, 4e-7f * std::fabs(texels[i].z));
  }
}

// A float texture is read as light and written encoded straight from and into its row, at a
// column offset and over a count that leaves a short last run: the same values as the in-place
// forms on a copy, and nothing outside the run touched.
TEST(WorkingSpacePower, FloatRowsReadAndWriteAsTheInPlaceFormsDo) {
  test::HostTexture texture(13, 2, 1);
  for (std::size_t x = 0; x < 13; ++x) {
    texture.at(x, 0) = {0.1f * x - 0.3f, 1.0f + x, -0.0f, 0.05f * x};
    texture.at(x, 1) = {7.0f, 7.0f, 7.0f, 7.0f};
  }
  constexpr std::size_t first = 2, count = 9;
  float4 light[count];
  working_space::read_light(texture.view(), light, count, first, 0, 0);
  float4 expected[count];
  std::copy(&texture.at(first, 0), &texture.at(first, 0) + count, expected);
  working_space::to_light(expected, count);
  EXPECT_EQ(0, std::memcmp(light, expected, sizeof(light)));

  float4 written[count];
  std::copy(std::begin(light), std::end(light), written);
  working_space::write_encoded(texture.view(), written, count, first, 1, 0);
  working_space::to_encoded(expected, count);
  EXPECT_EQ(0, std::memcmp(&texture.at(first, 1), expected, sizeof(expected)));
  for (const std::size_t x : {std::size_t{0}, std::size_t{1}, first + count, std::size_t{12}}) {
    EXPECT_EQ(texture.at(x, 1).x, 7.0f) << x;
    EXPECT_EQ(texture.at(x, 1).w, 7.0f) << x;
  }
}

}  // namespace
}  // namespace morvalen::shaders
