// The log-linear channel curve against its double-precision form: each branch of the curve
// (small arguments through log1p / expm1, the rest through the plain logarithm and exponential)
// stays within a few float ulps, across the switch-over points too, and the inverse undoes the
// forward map.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "shaders/filters/ChannelTransform.h"
#include "shaders/runtime/FastMath.h"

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

// The run form, with the vectorised logarithm and exponential, against double precision over
// the whole range the blurs feed it (the values of any half-float frame, their log-linear images
// and sums of them): relative error within 4e-6, a hundredth of a half float's step; both
// curves keep 0, the sign, infinity and NaN. A run of any length leaves the values past it alone.
TEST(ChannelTransform, RunsStayWithinAFewMillionthsOfTheCurve) {
  std::vector<float> magnitudes = {0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f, 1e-12f};
  for (double v = 1e-9; v < 7e4; v *= 1.003) magnitudes.push_back(static_cast<float>(v));
  constexpr float infinity = std::numeric_limits<float>::infinity();
  for (const float factor : {2.35f, 4.0f, 6.35f, 19.05f}) {
    for (const float gain : {1.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", gain " << gain);
      const ChannelTransform forward(0, factor, gain, true, 0);
      const ChannelTransform inverse(0, factor, gain, true, 1);
      std::vector<float> values;
      for (const float m : magnitudes) values.insert(values.end(), {m, -m});
      std::vector<float> forwards = values;
      std::vector<float> inverses = values;
      forward.apply(forwards.data(), forwards.size());
      inverse.apply(inverses.data(), inverses.size());
      // The exponential carries the float rounding of its argument a into the result a times
      // over, as the scalar form does.
      const auto expect_relative = [](float actual, double reference, float x, double argument) {
        if (std::fabs(reference) > std::numeric_limits<float>::max()) {
          EXPECT_EQ(actual, std::copysign(infinity, x)) << "x " << x;
          return;
        }
        EXPECT_LE(std::fabs(actual - reference), (4e-6 + 1.2e-7 * argument) * std::fabs(reference) + 1e-44)
            << "x " << x;
      };
      for (std::size_t i = 0; i < values.size(); ++i) {
        const float x = values[i];
        const double f = forward_reference(x, factor, gain);
        const double g = inverse_reference(x, factor, gain);
        expect_relative(forwards[i], f, x, 0.0);
        // e^a itself leaves the float range past a = ln(largest float), as in the scalar form.
        const double argument = std::fabs(x) / gain * std::log1p(factor);
        if (argument > 88.7229) {
          EXPECT_EQ(inverses[i], std::copysign(infinity, x)) << "x " << x;
        } else if (argument < 88.7227) {
          expect_relative(inverses[i], g, x, argument);
        }
        EXPECT_EQ(std::signbit(forwards[i]), std::signbit(x));
        EXPECT_EQ(std::signbit(inverses[i]), std::signbit(x));
      }
      std::vector<float> edges = {infinity, -infinity, std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f};
      std::vector<float> forward_edges = edges;
      std::vector<float> inverse_edges = edges;
      forward.apply(forward_edges.data(), 3);
      inverse.apply(inverse_edges.data(), 3);
      EXPECT_EQ(forward_edges[0], infinity);
      EXPECT_EQ(forward_edges[1], -infinity);
      EXPECT_TRUE(std::isnan(forward_edges[2]));
      EXPECT_EQ(inverse_edges[0], infinity);
      EXPECT_EQ(inverse_edges[1], -infinity);
      EXPECT_TRUE(std::isnan(inverse_edges[2]));
      EXPECT_EQ(forward_edges[3], 1.0f);
      EXPECT_EQ(forward_edges[4], 2.0f);
    }
  }
}

// The scale modes of a run are operator() value by value; an identity run changes nothing.
TEST(ChannelTransform, RunsOfTheScaleModesAreExact) {
  const std::vector<float> values = {0.0f, -1.5f, 3.25f, 1e-20f, 7e4f, -0.1f, 0.3f, 2.0f, 9.0f};
  for (const auto& [factor, gain, direction] :
       {std::tuple{0.0f, 0.5f, 0}, std::tuple{0.0f, 0.5f, 1}, std::tuple{4.0f, 1.0f, 2}}) {
    const ChannelTransform transform(0, factor, gain, true, direction);
    std::vector<float> run = values;
    transform.apply(run.data(), run.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(run[i], transform(values[i]));
  }
}

// Values that each curve cleans, clamps or switches branch on: NaN of both signs, infinities,
// zeros of both signs, subnormals, the ends of the normal floats, values next to 1, huge values
// whose inverse overflows, and a sweep of every float's bit pattern at a stride.
std::vector<float> awkward_values() {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float infinity = std::numeric_limits<float>::infinity();
  std::vector<float> values = {nan,  -nan,     infinity, -infinity, 0.0f,     -0.0f,    1e-45f,  -1e-45f,
                               1e-40f, -3e-39f, FLT_MIN, -FLT_MIN,  FLT_MAX,  -FLT_MAX, 1.0f,    -1.0f,
                               1e30f, -1e30f,   88.7f,   -88.8f,    1e-8f,    0.25f,    1.0001f, 0.9999f};
  for (std::uint64_t b = 777; b < (1ull << 32); b += 262147) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
  return values;
}

std::vector<std::uint32_t> bits_of(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) bits[i] = std::bit_cast<std::uint32_t>(values[i]);
  return bits;
}

// The sixteen-lane runs against the eight-lane ones, bit for bit, for runs that end anywhere in
// a vector; the values past a run stay as they were.
TEST(ChannelTransform, SixteenLaneRunsGiveTheBitsOfTheEightLaneRuns) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  using detail::VectorWidth;
  const std::vector<float> values = awkward_values();
  for (const auto& [factor, gain, direction] :
       {std::tuple{4.0f, 1.0f, 0}, std::tuple{4.0f, 1.0f, 1}, std::tuple{12.75f, 0.5f, 0}, std::tuple{12.75f, 0.5f, 1},
        std::tuple{1e-3f, -2.0f, 0}, std::tuple{1e-3f, -2.0f, 1}, std::tuple{1e6f, 3.0f, 1}}) {
    const ChannelTransform transform(0, factor, gain, true, direction);
    for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{15}, std::size_t{16},
                                    std::size_t{17}, std::size_t{40}, values.size()}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", gain " << gain << ", direction " << direction
                                      << ", " << count << " values");
      std::vector<float> narrow = values, wide = values;
      transform.apply(narrow.data(), count, VectorWidth::narrow);
      transform.apply(wide.data(), count, VectorWidth::wide);
      ASSERT_EQ(bits_of(narrow), bits_of(wide));
    }
  }
}

// The same for texels whose channels take different modes, the lanes of each channel keeping to
// its own transform in both widths.
TEST(ChannelTransform, SixteenLaneTexelRunsGiveTheBitsOfTheEightLaneRuns) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "no AVX-512";
  using detail::VectorWidth;
  const ChannelTransform forward(0, 6.35f, 1.0f, true, 0);
  const ChannelTransform inverse(0, 6.35f, 0.5f, true, 1);
  const ChannelTransform scale(0, 0.0f, 2.0f, true, 0);
  const ChannelTransform unscale(0, 0.0f, 4.0f, true, 1);
  const ChannelTransform identity(0, 6.35f, 1.0f, false, 0);
  const std::array<ChannelTransform, 4> mixes[] = {
      {forward, inverse, identity, scale},
      {unscale, forward, forward, identity},
      {inverse, inverse, inverse, inverse},
      {identity, identity, identity, forward},
  };
  std::vector<float> values = awkward_values();
  values.resize(values.size() / 4 * 4);
  const std::size_t texels = values.size() / 4;
  for (std::size_t m = 0; m < std::size(mixes); ++m) {
    const TexelTransform transform(mixes[m]);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                                    std::size_t{9}, texels}) {
      SCOPED_TRACE(testing::Message() << "mix " << m << ", " << count << " texels");
      std::vector<float> narrow = values, wide = values;
      transform.apply(narrow.data(), count, VectorWidth::narrow);
      transform.apply(wide.data(), count, VectorWidth::wide);
      ASSERT_EQ(bits_of(narrow), bits_of(wide));
    }
  }
}

}  // namespace
}  // namespace morvalen::shaders
