/*
 * Tests the OpticalResolution filter's static weight_function, which turns per-channel radii
 * carried as DeresolutionOptions in optional user data into one kernel per channel; the single
 * convolve_channels dispatch it records; its output against reference convolutions; and how
 * set_radius rewrites the options. Two helpers supply references: quadratic_weights rebuilds the
 * kernel in double precision from its definition, and fma_convolution repeats the separable,
 * edge-clamped sum in the same float order the GPU function uses. Outputs are compared within 1e-6
 * against the double kernel, or bit for bit against the fma order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "BlurTesting.h"
#include "common/ConvolutionWeights.h"
#include "filters/OpticalResolution.h"
#include "shaders/abi/filters/ConvolveChannels.h"

namespace morvalen {
namespace {

using test::Image;

using OpticalResolutionTest = test::BlurTest;
namespace one_pass_abi = shaders::abi::convolve_channels;

// Wraps one radius for all four channels in the optional std::any form that weight_function reads
// as user data.
std::optional<std::any> radii(float r) { return std::any(DeresolutionOptions{{r, r, r, r}}); }

// The piecewise-quadratic weights for a radius, in double precision, from their definition.
std::vector<double> quadratic_weights(double radius) {
  // Worked example for radius 1: reach = ceil(1.5) = 2, span = 4, half = 2, extent = 2 + 5 = 7, so
  // 15 taps from −7 to 7, the length the first test expects.
  const int reach = static_cast<int>(std::ceil(1.5 * radius));
  const int span = reach >= 5 ? reach : 4;
  const int half = (span + 1) / 2;
  // Odd half adds 4 and even half adds 5, so extent is always odd.
  const int extent = half + (half % 2 == 1 ? 4 : 5);
  std::vector<double> w;
  double sum = 0;
  for (int k = -extent; k <= extent; ++k) {
    const double h = k / radius;
    const double a = std::fabs(h);
    // Inner parabola for |h| ≤ 0.5, outer one up to 1.5, zero beyond; taps past 1.5 × radius are
    // zero, which leaves zero weights at the kernel's ends.
    const double v = a <= 0.5 ? 4.0 / 3.0 - h * h : a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0.0;
    w.push_back(v);
    sum += v;
  }
  // Normalized so the weights sum to 1: for radius 1 the centre 4/3 and the two 0.125 taps sum to
  // 1.5833, giving 0.8421 and 0.0789.
  for (double& v : w) v /= sum;
  return w;
}

TEST(ResamplerWeightsTest, WeightsFollowTheRadius) {
  std::vector<float> weights;
  EXPECT_EQ(OpticalResolution::weight_function(0, weights, radii(1.0f)), 1.0f);
  ASSERT_EQ(weights.size(), 15u);
  EXPECT_NEAR(weights[6], 0.0789474f, 1e-7);
  EXPECT_NEAR(weights[7], 0.8421053f, 1e-7);
  EXPECT_EQ(weights[0], 0.0f);

  const float not_a_number = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // A zero, negative, NaN or infinite radius gives the single weight 1, so the channel is copied
  // unchanged.
  for (const float radius : {0.0f, -2.0f, not_a_number, infinity}) {
    OpticalResolution::weight_function(3, weights, radii(radius));
    EXPECT_EQ(weights, (std::vector<float>{1.0f})) << radius << ": the channel passes through";
  }
  // An oversized radius yields a kernel as long as the one for max_radius.
  OpticalResolution::weight_function(2, weights, radii(1e12f));
  std::vector<float> largest;
  math::magic_resampler(OpticalResolution::max_radius, largest);
  EXPECT_EQ(weights.size(), largest.size()) << "clamped to the largest radius";

  // Without user data the weights are empty; a wrong payload type throws bad_any_cast, and channel
  // index 4 is out of range.
  EXPECT_EQ(OpticalResolution::weight_function(0, weights, std::nullopt), 1.0f);
  EXPECT_TRUE(weights.empty());
  EXPECT_THROW(OpticalResolution::weight_function(0, weights, std::any(2.0f)), std::bad_any_cast);
  EXPECT_THROW(OpticalResolution::weight_function(4, weights, radii(1.0f)), std::out_of_range);
}

TEST_F(OpticalResolutionTest, EveryChannelIsSplitFilteredAndMergedAlphaWithOneTap) {
  Image image(20, 16);
  // Alpha varies from texel to texel, and the destination starts at 9, so a pass-through or an
  // unwritten texel both show up.
  for (std::size_t i = 0; i < image.texels.size(); ++i) image.texels[i].a = static_cast<float>(i % 5);
  image.at(9, 7) = {1.0f, 0.5f, 0.25f, 2.0f};
  const auto destination = texture_of(Image(20, 16, {9.0f, 9.0f, 9.0f, 9.0f}));
  OpticalResolution soften(queue(), texture_of(image), destination, 2.0f, {}, MVLN_EdgeMode_Clamp, true);
  mtl::ScopedDispatchTrace trace;
  soften.process();
  const auto records = trace.records(queue());
  // Full-size planes of every channel: split, filtered and merged in one pass.
  ASSERT_EQ(test::functions_of(records), std::vector<std::string>{one_pass_abi::name});
  const auto channels = records[0].buffer(one_pass_abi::channels)->value<one_pass_abi::Channels>();
  for (int c = 0; c < 4; ++c) {
    // Radius 2 gives 15 taps per direction for colour; alpha, whose radius is 0 when a scalar
    // radius is given, gets one tap.
    EXPECT_EQ(channels.channel[c].row_count, c == 3 ? 1 : 15) << c;
    EXPECT_EQ(channels.channel[c].column_count, c == 3 ? 1 : 15) << c;
  }

  const Image out = image_of(*destination);
  const std::vector<double> taps = quadratic_weights(2.0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_LT(test::max_difference(out, c, test::convolve(test::plane_of(image, c), taps)), 1e-6) << c;
  }
  EXPECT_EQ(test::max_difference(out, 3, test::plane_of(image, 3)), 0.0) << "alpha passes through";
}

// Channel c convolved along the rows, then down the columns, clamped at the edges, each sum in
// tap order from +0 with fused multiply-adds: what the one-pass function gives in float.
std::vector<float> fma_convolution(const Image& image, int c, const std::vector<float>& taps) {
  // The n / 2 offset centres the kernel: with 15 taps, offsets run from −7 to 7.
  const auto n = static_cast<std::int64_t>(taps.size());
  const auto w = static_cast<std::int64_t>(image.width);
  const auto h = static_cast<std::int64_t>(image.height);
  const auto clamped = [](std::int64_t i, std::int64_t size) { return std::clamp<std::int64_t>(i, 0, size - 1); };
  std::vector<float> along(image.texels.size());
  std::vector<float> out(image.texels.size());
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // Each sum starts from +0 and adds products in tap order with fma, matching the GPU result
      // bit for bit.
      float sum = 0.0f;
      for (std::int64_t k = 0; k < n; ++k) {
        sum = std::fma(taps[k], image.channel(clamped(x + k - n / 2, w), y, c), sum);
      }
      along[y * w + x] = sum;
    }
  }
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      float sum = 0.0f;
      for (std::int64_t k = 0; k < n; ++k) sum = std::fma(taps[k], along[clamped(y + k - n / 2, h) * w + x], sum);
      out[y * w + x] = sum;
    }
  }
  return out;
}

// The colour channels share a kernel with zero weights at both ends and alpha has the one weight
// 1, so the function takes whole texels. Each colour is the sum of the kernel's non-zero taps
// alone: an infinite red texel reaches its neighbours only as far as a weight that is not 0, and
// no texel turns NaN. Alpha comes out as a + 0 (−0 as +0), as the sum of its one product gives
// it.
TEST_F(OpticalResolutionTest, KernelsWithZeroEndsSumTheirNonZeroTapsAndAlphaPassesAsASumOfOne) {
  // This radius is chosen so the kernel has zero weights at both ends.
  constexpr float radius = 1.78731f;
  std::vector<float> kernel;
  OpticalResolution::weight_function(0, kernel, radii(radius));
  ASSERT_GT(kernel.size(), 5u);
  ASSERT_EQ(kernel.front(), 0.0f) << "the fixture needs a kernel with zero ends";
  std::size_t zeros = 0;
  while (kernel[zeros] == 0.0f && kernel[kernel.size() - 1 - zeros] == 0.0f) ++zeros;
  const std::vector<float> non_zero(kernel.begin() + static_cast<std::ptrdiff_t>(zeros),
                                    kernel.end() - static_cast<std::ptrdiff_t>(zeros));

  Image image(83, 70);
  for (std::size_t i = 0; i < image.texels.size(); ++i) {
    // Pseudo-random values from −1 to about 9; every third alpha is −0 to check that it comes out
    // as +0.
    const float v = static_cast<float>((i * 7919) % 1013) / 101.3f - 1.0f;
    image.texels[i] = {v, 2.0f * v * v, std::fabs(v) + 0.5f, i % 3 == 0 ? -0.0f : 0.25f * v};
  }
  image.at(40, 30).r = std::numeric_limits<float>::infinity();
  // The reference starts from the source as stored, so half-float inputs carry their rounding, and
  // stored() rounds the expected value once more.
  for (const TextureDesc::PixelFormat format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    SCOPED_TRACE(format);
    const auto source = texture_of(image, format);
    const Image stored_source = image_of(*source);
    const auto destination = texture_of(Image(83, 70, {9.0f, 9.0f, 9.0f, 9.0f}), format);
    OpticalResolution(queue(), source, destination, std::array<float, 4>{radius, radius, radius, 0.0f}, {},
                      MVLN_EdgeMode_Clamp, true)
        .process();
    const Image out = image_of(*destination);
    const auto stored = [&](float v) {
      return format == TextureDesc::rgba16float ? shaders::half_to_float(shaders::float_to_half(v)) : v;
    };
    for (int c = 0; c < 3; ++c) {
      const std::vector<float> expected = fma_convolution(stored_source, c, non_zero);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const float got = out.channel(i % 83, i / 83, c);
        ASSERT_FALSE(std::isnan(got)) << "channel " << c << " texel " << i;
        ASSERT_EQ(got, stored(expected[i])) << "channel " << c << " texel " << i;
      }
    }
    EXPECT_TRUE(std::isinf(out.at(40, 30).r));
    // The texel `zeros` away lies beyond the reach of the non-zero taps; if a zero weight were
    // multiplied by the infinity it would give NaN, not a finite value.
    EXPECT_TRUE(std::isfinite(out.at(40 + zeros, 30).r) && std::isfinite(out.at(40, 30 - zeros).r))
        << "a weight of 0 does not carry the infinity";
    for (std::size_t i = 0; i < image.texels.size(); ++i) {
      const float a = out.texels[i].a;
      // Adding +0.0f turns −0 into +0, the bit pattern that a sum of one product starting from +0
      // gives.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(stored_source.texels[i].a + 0.0f)) << i;
    }
  }
}

TEST_F(OpticalResolutionTest, SetRadiusReplacesTheUserData) {
  OpticalResolution soften(queue(), 1.0f, {}, MVLN_EdgeMode_Clamp, true);
  soften.set_radius(std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f});
  EXPECT_EQ(std::any_cast<DeresolutionOptions>(*soften.get_options().user_data).radius,
            (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
  // A scalar radius sets the three colour channels and leaves alpha at 0.
  soften.set_radius(6.0f);
  EXPECT_EQ(std::any_cast<DeresolutionOptions>(*soften.get_options().user_data).radius,
            (std::array<float, 4>{6.0f, 6.0f, 6.0f, 0.0f}));
}

}  // namespace
}  // namespace morvalen
