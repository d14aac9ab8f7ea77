// The log-linear channel curve against its double-precision form: each branch of the curve
// (small arguments through log1p / expm1, the rest through the plain logarithm and exponential)
// stays within a few float ulps, across the switch-over points too, and the inverse undoes the
// forward map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shaders/filters/ChannelTransform.h"

namespace morvalen::shaders {
namespace {

// Magnitudes from 1e-7 to 8 on a fine logarithmic grid, with the points where 1 + k·|x| = 2
// and where the inverse's argument is ln 2, and their float neighbours.
std::vector<float> probe_values(float factor) {
  std::vector<float> values;
  for (double v = 1e-7; v < 8.0; v *= 1.01) values.push_back(static_cast<float>(v));
  const float edges[] = {1.0f / factor, 0.6931472f / std::log1p(factor)};
  for (const float edge : edges) {
    float below = edge;
    float above = edge;
    for (int i = 0; i < 4; ++i) {
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, 10.0f);
      values.push_back(below);
      values.push_back(above);
    }
    values.push_back(edge);
  }
  return values;
}

double forward_reference(double x, double k, double gain) {
  return gain * std::copysign(std::log1p(k * std::fabs(x)) / std::log1p(k), x);
}

double inverse_reference(double y, double k, double gain) {
  return std::copysign(std::expm1(std::fabs(y / gain) * std::log1p(k)) / k, y);
}

// Within `ulps` float ulps of the reference, measured at the reference's magnitude.
void expect_close(float actual, double reference, double ulps) {
  const double ulp = std::ldexp(1.0, std::ilogb(static_cast<float>(reference)) - 23);
  EXPECT_LE(std::fabs(actual - reference), ulps * ulp) << "reference " << reference;
}

TEST(ChannelTransform, LogLinearCurveMatchesDoublePrecisionOnBothBranches) {
  struct Case {
    float factor;
    float gain;
  };
  for (const Case& c : {Case{4.0f, 1.0f}, Case{6.35f, 1.0f}, Case{12.75f, 1.0f}, Case{8.7f, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", gain " << c.gain);
    const ChannelTransform forward(0, c.factor, c.gain, true, 0);
    const ChannelTransform inverse(0, c.factor, c.gain, true, 1);
    for (const float magnitude : probe_values(c.factor)) {
      for (const float x : {magnitude, -magnitude}) {
        const float y = forward(x);
        expect_close(y, forward_reference(x, c.factor, c.gain), 4);
        // The exponential carries the float rounding of its argument a = |x| / gain · log(1 + k)
        // into the result a times over.
        const double argument = std::fabs(x) / c.gain * std::log1p(c.factor);
        expect_close(inverse(x), inverse_reference(x, c.factor, c.gain), 4 + 2 * argument);
        expect_close(inverse(y), x, 8);
      }
    }
    EXPECT_EQ(forward(0.0f), 0.0f);
    EXPECT_EQ(inverse(0.0f), 0.0f);
  }
}

}  // namespace
}  // namespace morvalen::shaders
