/*
 * Checks that random_uint depends only on its four arguments, and that a RandomPlane returns
 * random_uint for its own slice and seed at any coordinates, extremes included. Also checks that
 * random_float over a 256 by 256 grid stays in [0, 1) with the mean, variance and bucket counts of
 * a uniform distribution.
 */
#include <gtest/gtest.h>

#include <set>

#include "shaders/runtime/Random.h"

namespace morvalen::shaders {
namespace {

TEST(Random, IsAPureFunctionOfPositionAndSeed) {
  EXPECT_EQ(random_uint(3, 4, 0, 99), random_uint(3, 4, 0, 99));
  // Neighbouring positions, draws and seeds all differ.
  const std::set<std::uint32_t> values = {random_uint(3, 4, 0, 99),  random_uint(4, 4, 0, 99),
                                          random_uint(3, 5, 0, 99),  random_uint(3, 4, 1, 99),
                                          random_uint(3, 4, 0, 100), random_uint(4, 3, 0, 99)};
  EXPECT_EQ(values.size(), 6u);
}

TEST(Random, APlaneDrawsTheValuesOfItsSliceAndSeed) {
  const RandomPlane plane(7, 12345);
  for (const std::uint32_t x : {0u, 1u, 640u, 0xFFFFFFFFu}) {
    for (const std::uint32_t y : {0u, 3u, 0x80000000u}) EXPECT_EQ(plane(x, y), random_uint(x, y, 7, 12345));
  }
}

TEST(Random, FloatsAreUniformInTheUnitInterval) {
  constexpr int side = 256;
  double sum = 0.0;
  double sum_of_squares = 0.0;
  int buckets[10] = {};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const float v = random_float(x, y, 0, 12345);
      ASSERT_GE(v, 0.0f);
      ASSERT_LT(v, 1.0f);
      sum += v;
      sum_of_squares += v * v;
      ++buckets[static_cast<int>(v * 10)];
    }
  }
  const double n = side * side;
  EXPECT_NEAR(sum / n, 0.5, 0.01);
  // A uniform value on [0, 1) has variance 1/12, about 0.0833, and the mean of the squares minus
  // the squared mean estimates it.
  EXPECT_NEAR(sum_of_squares / n - (sum / n) * (sum / n), 1.0 / 12.0, 0.005);
  // Each of the ten buckets expects 6553.6 of the 65536 values, within 5%, about 328.
  for (const int count : buckets) EXPECT_NEAR(count, n / 10, n / 10 * 0.05);
}

}  // namespace
}  // namespace morvalen::shaders
