/*
 * Checks the weight builders against worked numbers. make_gaussian_kernel fills either a full
 * symmetric kernel of a given tap count, or a one-sided pair of taps and running tail sums with a
 * tap limit. make_gaussian_boxes appends box widths to an existing list. magic_resampler rewrites
 * a weight vector for a given scale.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "common/ConvolutionWeights.h"

namespace morvalen::math {
namespace {

// Stops at a size mismatch before any tap is indexed, then compares each tap within the tolerance
// and labels a failure with its index.
void expect_weights(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-6f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "tap " << i;
}

TEST(GaussianKernel, WorkedValues) {
  // Seven nines show that the call resizes and overwrites the vector rather than appending: it
  // comes back with exactly three taps.
  std::vector<float> weights{9, 9, 9, 9, 9, 9, 9};
  make_gaussian_kernel(weights, 3, 1.0f);
  // The taps sum to one (0.2740686 + 0.4518628 + 0.2740686 = 1.0), so the kernel is normalised.
  expect_weights(weights, {0.2740686f, 0.4518628f, 0.2740686f});
  make_gaussian_kernel(weights, 5, 1.0f);
  expect_weights(weights, {0.0544887f, 0.2442014f, 0.4026200f, 0.2442014f, 0.0544887f});
  // A tap count of zero leaves an empty vector, not a single centre tap.
  make_gaussian_kernel(weights, 0, 1.0f);
  EXPECT_TRUE(weights.empty());
}

TEST(GaussianKernel, OneSidedFormSumsToOne) {
  for (const float sigma : {1.0f, 2.5f, 4.0f}) {
    std::pair<std::vector<float>, std::vector<float>> kernel;
    make_gaussian_kernel(kernel, sigma, 0.001f, 64);
    const auto& [first, second] = kernel;
    ASSERT_EQ(first.size(), second.size());
    ASSERT_GE(first.size(), 4u);
    // first holds the centre tap and one side only, so the whole kernel is the centre plus twice
    // the rest.
    const float total = first[0] + 2.0f * std::accumulate(first.begin() + 1, first.end(), 0.0f);
    EXPECT_NEAR(total, 1.0f, 1e-5f) << sigma;
    // second[0] is the weight on one side of the centre: for example, a centre of 0.4 leaves 0.3.
    EXPECT_NEAR(second[0], 0.5f - 0.5f * first[0], 1e-7f);
    for (std::size_t i = 1; i < first.size(); ++i) {
      // Each step takes one more tap off the tail, so second is a running sum that must reach zero
      // at the last tap.
      EXPECT_NEAR(second[i], second[i - 1] - first[i], 1e-7f);
      EXPECT_LE(first[i], first[i - 1]);
    }
    EXPECT_NEAR(second.back(), 0.0f, 1e-5f) << "nothing lies beyond the last tap";
  }
}

TEST(GaussianKernel, OneSidedFormCutAtLimit) {
  std::pair<std::vector<float>, std::vector<float>> kernel;
  make_gaussian_kernel(kernel, 20.0f, 0.001f, 10);
  // The requested limit of 10 is raised to 16, and sigma 20 would need far more taps, so the
  // kernel is cut there.
  EXPECT_EQ(kernel.first.size(), 16u) << "the limit is at least 16";
  // The centre equals the raw Gaussian peak 1/(sigma·sqrt(2π)), which shows that a cut kernel is
  // not renormalised.
  EXPECT_NEAR(kernel.first[0], 1.0f / (20.0f * 2.5066283f), 1e-7f);
}

TEST(GaussianBoxes, AppendsBoxWidths) {
  std::vector<float> sizes{42.0f};
  // The 42 already in the vector stays, and the three widths follow it.
  make_gaussian_boxes(sizes, 2.0f, 3);
  // s = 48, ideal = 3, lower = 3, upper = 5, m = (48 - 27 - 36 - 9) / -16 = 1.5 -> 2
  EXPECT_EQ(sizes, (std::vector<float>{42.0f, 3.0f, 3.0f, 5.0f}));
  // A count of zero appends nothing.
  make_gaussian_boxes(sizes, 2.0f, 0);
  EXPECT_EQ(sizes.size(), 4u);
}

TEST(MagicResampler, WorkedValues) {
  std::vector<float> weights;
  magic_resampler(1.0f, weights);
  ASSERT_EQ(weights.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    // At scale 1 only the three middle taps of the 15 carry weight, and they sum to one
    // (2·0.0789474 + 0.8421053).
    if (i < 6 || i > 8) {
      EXPECT_EQ(weights[i], 0.0f) << i;
    }
  }
  expect_weights({weights[6], weights[7], weights[8]}, {0.0789474f, 0.8421053f, 0.0789474f});

  // Scale 2 spreads the weight over five taps that are still centred on index 7.
  magic_resampler(2.0f, weights);
  ASSERT_EQ(weights.size(), 15u);
  expect_weights({weights[5], weights[6], weights[7], weights[8], weights[9]},
                 {0.0333333f, 0.2888889f, 0.3555556f, 0.2888889f, 0.0333333f});

  // Scale 0 gives a single tap of one.
  magic_resampler(0.0f, weights);
  EXPECT_EQ(weights, std::vector<float>{1.0f});
  // The length stays at 15 up to scale 4 and grows to 19 at scale 5, while the weights still sum
  // to one.
  magic_resampler(4.0f, weights);
  EXPECT_EQ(weights.size(), 15u);
  magic_resampler(5.0f, weights);
  EXPECT_EQ(weights.size(), 19u);
  EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace morvalen::math
