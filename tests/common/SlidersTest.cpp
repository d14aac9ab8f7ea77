/*
 * Checks the slider value types. Limits maps its value from [min, max] into a target range without
 * clamping. Segment and Threshold give derived values, and equal bounds produce NaN or infinity as
 * IEEE division does.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/Sliders.h"

namespace morvalen::states {
namespace {

TEST(Sliders, LimitsNormalisesWithoutClamping) {
  struct Case {
    Limits limits;
    float expected;
  };
  // For example, 15 in [0, 10] is 1.5 of the span, and it stays 1.5 in [0, 1] because nothing
  // clamps it; 0 in [-1, 1] is halfway, which maps to 1 in [0, 2].
  const Case cases[] = {
      {{5, 0, 10, {0, 1}}, 0.5f},   {{5, 0, 10, {-1, 1}}, 0.0f}, {{15, 0, 10, {0, 1}}, 1.5f},
      {{-5, 0, 10, {0, 1}}, -0.5f}, {{0, -1, 1, {0, 2}}, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.limits.get_normalized_value(), c.expected);
    EXPECT_EQ(c.limits.get_value(), c.limits.value);
  }
}

TEST(Sliders, SegmentAndThreshold) {
  EXPECT_FLOAT_EQ((Segment{0.5f, 0, 1}.get_value()), 0.5f);
  // The effective value is not the raw value: 0 maps to 0.2, 0.5 to 0.57, and 1 stays 1.
  EXPECT_FLOAT_EQ((Segment{0.5f, 0, 1}.get_effective_value()), 0.57f);
  EXPECT_FLOAT_EQ((Segment{0, 0, 1}.get_effective_value()), 0.2f);
  EXPECT_FLOAT_EQ((Segment{1, 0, 1}.get_effective_value()), 1.0f);
  EXPECT_FLOAT_EQ((Segment{3, 2, 4}.get_value()), 2.5f);
  EXPECT_FLOAT_EQ((Threshold{0, 0, 1}.get_upper()), 1.0f);
  // A larger threshold value lowers the upper edge, from 1 at value 0 to 0.5 at value 1.
  EXPECT_FLOAT_EQ((Threshold{1, 0, 1}.get_upper()), 0.5f);
}

TEST(Sliders, EqualBoundsFollowIeee) {
  // With min equal to max, normalising computes 0/0, which is NaN.
  EXPECT_TRUE(std::isnan((Limits{1, 1, 1, {0, 1}}.get_normalized_value())));
  // Equal bounds with a value off them give an infinite result instead of an error.
  EXPECT_TRUE(std::isinf((Segment{2, 1, 1}.get_value())));
}

}  // namespace
}  // namespace morvalen::states
