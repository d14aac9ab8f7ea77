#include <gtest/gtest.h>

#include <array>

#include "common/CineonLog.h"

namespace morvalen::ocio::CineonLog {
namespace {

std::array<float, 4> entry(const LutParams& params, int r, int g, int b) {
  const float* e = params.data + (r + 65 * g + 65 * 65 * b) * 4;
  return {e[0], e[1], e[2], e[3]};
}

void expect_entry(const LutParams& params, int r, int g, int b, std::array<float, 4> expected) {
  const auto actual = entry(params, r, g, b);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(actual[c], expected[c], 1.1e-6) << "entry (" << r << ", " << g << ", " << b << ") channel " << c;
  }
}

TEST(CineonLog, ParameterRecords) {
  for (const LutParams* params : {&forward::lut::params, &inverse::lut::params}) {
    const LutParams copy = *params;
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.size, 65u);
    EXPECT_EQ(copy.channels, 4u);
  }
  EXPECT_EQ(forward::lut::params.data, forward::__lut__data__);
  EXPECT_EQ(inverse::lut::params.data, inverse::__lut__data__);
  EXPECT_EQ(sizeof(forward::__lut__data__), 4394000u);
}

TEST(CineonLog, WorkedEntries) {
  const auto& fwd = forward::lut::params;
  const auto& inv = inverse::lut::params;
  expect_entry(fwd, 0, 0, 0, {0, 0, 0, 1});
  expect_entry(fwd, 64, 64, 64, {1, 1, 1, 1});
  expect_entry(inv, 0, 0, 0, {0.092866f, 0.092866f, 0.092866f, 1});
  expect_entry(inv, 64, 0, 32, {1.0f, 0.092866f, 0.524926f, 1});
  expect_entry(fwd, 3, 3, 3, {0, 0, 0, 1});
  expect_entry(fwd, 5, 9, 9, {0, 0.032404f, 0.032404f, 1});
  expect_entry(fwd, 8, 0, 0, {0.065413f, 0, 0, 1});
  expect_entry(fwd, 8, 8, 8, {0.015383f, 0.015383f, 0.015383f, 1});
  expect_entry(fwd, 40, 64, 2, {0.640204f, 0.978935f, 0, 1});
}

TEST(CineonLog, TablesFollowTheirRules) {
  const auto& fwd = forward::lut::params;
  const auto& inv = inverse::lut::params;
  for (int b = 0; b < 65; ++b) {
    for (int g = 0; g < 65; ++g) {
      for (int r = 0; r < 65; ++r) {
        const auto f = entry(fwd, r, g, b);
        const auto i = entry(inv, r, g, b);
        ASSERT_EQ(f[3], 1.0f);
        ASSERT_EQ(i[3], 1.0f);
        // The inverse depends only on the channel's own index; the forward is the grey axis
        // whenever the other two indices are both at least 6.
        ASSERT_EQ(i[0], entry(inv, r, 0, 0)[0]);
        if (g >= 6 && b >= 6) {
          ASSERT_EQ(f[0], entry(fwd, r, 64, 64)[0]);
        }
        // In column m the value is 0 exactly when the index is at most m (at most 5 for m >= 6).
        const int m = std::min(std::min(g, b), 6);
        ASSERT_EQ(f[0] == 0.0f, r <= std::min(m, 5)) << r << " " << g << " " << b;
      }
    }
  }
  // The grey axis is monotonic and the inverse strictly increasing.
  for (int k = 1; k < 65; ++k) {
    EXPECT_GT(entry(inv, k, 0, 0)[0], entry(inv, k - 1, 0, 0)[0]);
    EXPECT_GE(entry(fwd, k, k, k)[0], entry(fwd, k - 1, k - 1, k - 1)[0]);
  }
}

}  // namespace
}  // namespace morvalen::ocio::CineonLog
