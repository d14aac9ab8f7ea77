#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "processor/RandomTimeCurve.h"
#include "processor/RandomTimeCurveImpl.h"
#include "processor/TimeCurveEngine.h"

namespace morvalen {
namespace {

constexpr std::uint32_t seed = 20240611u;

// The outputs the curves must draw after the engine restarts from `seed`: one 32-bit output of
// the standard MT19937 per value, u · 2^−32 in single precision.
class Reference {
public:
  Reference() : generator_(seed) {}
  float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(generator_); }
  float point(float min, float max) { return min + (max - min) * unit(); }

private:
  std::mt19937 generator_;
};

class RandomTimeCurveTest : public ::testing::Test {
protected:
  void SetUp() override { impl::TimeCurveEngine::instance().reseed(seed); }

  static RandomTimeCurve curve(float min, float max, float start, int period, int length, bool jitter = false) {
    return RandomTimeCurve(min, max, start, period, length, jitter, RandomTimeCurve::Uniform);
  }

  static std::vector<float> take(const RandomTimeCurve& c, int calls) {
    std::vector<float> values;
    for (int i = 0; i < calls; ++i) values.push_back(c.get_next_value());
    return values;
  }
};

TEST_F(RandomTimeCurveTest, PeriodThreeLengthTwoWalksStraightLinesThroughTwoDrawnPoints) {
  const float s = 0.25f;
  const auto c = curve(-1.0f, 2.0f, s, 3, 2);
  Reference reference;
  const float d1 = reference.point(-1.0f, 2.0f);
  const float d2 = reference.point(-1.0f, 2.0f);
  const float third = 1.0f / 3.0f;
  const float two_thirds = 2.0f / 3.0f;
  // d2 itself is never returned: the cycle ends on the way to it.
  EXPECT_EQ(take(c, 6), (std::vector<float>{s, s + (d1 - s) * third, s + (d1 - s) * two_thirds, d1,
                                            d1 + (d2 - d1) * third, d1 + (d2 - d1) * two_thirds}));
  // The seventh call starts a new cycle from the start value, with fresh points.
  const float d3 = reference.point(-1.0f, 2.0f);
  EXPECT_EQ(take(c, 4), (std::vector<float>{s, s + (d3 - s) * third, s + (d3 - s) * two_thirds, d3}));
}

TEST_F(RandomTimeCurveTest, PeriodOneGivesTheStartValueThenOneDrawPerCall) {
  const auto c = curve(0.0f, 1.0f, 0.5f, 1, 4);
  Reference reference;
  std::vector<float> expected{0.5f};
  for (int i = 0; i < 3; ++i) expected.push_back(reference.point(0.0f, 1.0f));
  expected.push_back(0.5f);  // a cycle is `length` calls long
  EXPECT_EQ(take(c, 5), expected);
}

TEST_F(RandomTimeCurveTest, JitterDrawsEveryIndexAndTwoFactorsPerCall) {
  // Period 2, length 2: six points, the first and the last the start value, four drawn.
  const float s = 1.0f;
  const auto c = curve(-0.5f, 1.3f, s, 2, 2, true);
  Reference reference;
  float p[6] = {s, 0, 0, 0, 0, s};
  for (int i = 1; i <= 4; ++i) p[i] = reference.point(-0.5f, 1.3f);

  // Call 0: no move; t = 0 whatever the step.
  float j1 = reference.unit();
  float j2 = reference.unit();
  EXPECT_EQ(c.get_next_value(), s);
  // Call 1: the segment still starts at 0; its step k = trunc(2 · j1) is drawn anew.
  j1 = reference.unit();
  j2 = reference.unit();
  int k = static_cast<int>(2.0f * j1);
  float t = k != 0 ? 1.0f / static_cast<float>(k) : 1.0f / 2.0f;
  EXPECT_EQ(c.get_next_value(), p[0] + (p[k] - p[0]) * (j2 * t));
  // Call 2: a multiple of the period moves the segment start by this call's step.
  j1 = reference.unit();
  j2 = reference.unit();
  k = static_cast<int>(2.0f * j1);
  const int start = k;
  t = k != 0 ? static_cast<float>(2 - start) / static_cast<float>(k) : static_cast<float>(2 - start) / 2.0f;
  EXPECT_EQ(c.get_next_value(), p[start] + (p[start + k] - p[start]) * (j2 * t));
}

TEST_F(RandomTimeCurveTest, SettingTheSameValuesKeepsTheCurveRunningAndAChangeRestartsIt) {
  auto c = curve(0.0f, 1.0f, 0.5f, 1, 10);
  Reference reference;
  const float d1 = reference.point(0.0f, 1.0f);
  const float d2 = reference.point(0.0f, 1.0f);
  EXPECT_EQ(c.get_next_value(), 0.5f);
  c.set(0.0f, 1.0f, 1, 10);
  c.set(0.0f, 1.0f, 1, 10, false);
  EXPECT_EQ(c.get_next_value(), d1);
  EXPECT_EQ(c.get_next_value(), d2);
  c.set(0.0f, 1.0f, 1, 11);  // only the length changes
  EXPECT_EQ(c.get_next_value(), 0.5f);
  EXPECT_EQ(c.get_min(), 0.0f);
  EXPECT_EQ(c.get_max(), 1.0f);
  c.set(-2.0f, 3.0f);
  EXPECT_EQ(c.get_min(), -2.0f);
  EXPECT_EQ(c.get_max(), 3.0f);
}

// A NaN bound never equals itself, so every set restarts the curve; a range that is not finite
// draws no point, and the curve holds its start value instead of handing out NaN.
TEST_F(RandomTimeCurveTest, ABoundThatIsNotFiniteHoldsTheStartValue) {
  const float nan = std::nanf("");
  const float huge = std::numeric_limits<float>::max();
  auto c = curve(nan, 1.0f, 0.25f, 1, 5);
  for (int i = 0; i < 4; ++i) {
    c.set(nan, 1.0f, 1, 5);
    EXPECT_EQ(c.get_next_value(), 0.25f);
  }
  const auto wide = curve(-huge, huge, 0.25f, 2, 3);
  for (const float v : take(wide, 10)) EXPECT_EQ(v, 0.25f);
}

TEST_F(RandomTimeCurveTest, PeriodsAndLengthsBelowOneAreOne) {
  Reference reference;
  const auto c = curve(0.0f, 1.0f, 0.5f, 0, -3);  // one segment of one call: only the start value
  EXPECT_EQ(take(c, 3), (std::vector<float>{0.5f, 0.5f, 0.5f}));

  auto d = curve(0.0f, 1.0f, 0.5f, 1, 3);
  d.set(0.0f, 1.0f, -7, 0);
  EXPECT_EQ(take(d, 2), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(RandomTimeCurveTest, ACycleHoldsAtMostTheCappedNumberOfPoints) {
  struct Case {
    int period, length, expected_period, expected_length;
  };
  const int cap = impl::max_cycle_points;
  for (const Case& k : {Case{3, 24, 3, 24}, Case{120, 120, 120, 120}, Case{0, 0, 1, 1}, Case{-5, -9, 1, 1},
                        Case{1, INT_MAX, 1, cap - 1}, Case{INT_MAX, 1, cap / 2, 1}, Case{INT_MIN, INT_MAX, 1, cap - 1},
                        Case{1000, 100, 1000, cap / 1000 - 1}}) {
    const auto shape = impl::cycle_shape(k.period, k.length);
    EXPECT_EQ(shape.period, k.expected_period) << k.period << " " << k.length;
    EXPECT_EQ(shape.length, k.expected_length) << k.period << " " << k.length;
    EXPECT_LE(static_cast<long long>(shape.length + 1) * shape.period, cap);
  }

  // A length of 2^31 − 1 runs a capped cycle: cap − 1 calls, then the start value again.
  auto c = curve(0.0f, 1.0f, 7.0f, 1, 1);
  c.set(0.0f, 1.0f, 1, INT_MAX);
  const auto values = take(c, cap);
  EXPECT_EQ(values.front(), 7.0f);
  EXPECT_EQ(values.back(), 7.0f);
  EXPECT_EQ(std::count(values.begin(), values.end(), 7.0f), 2);
}

TEST_F(RandomTimeCurveTest, WithoutJitterValuesStayBetweenTheBoundsAndTheStartValue) {
  for (const int period : {1, 2, 5}) {
    const auto c = curve(-0.2f, 0.3f, 0.9f, period, 7);
    for (const float v : take(c, 200)) {
      EXPECT_GE(v, -0.2f);
      EXPECT_LE(v, 0.9f);
    }
  }
}

TEST_F(RandomTimeCurveTest, CurvesShareOneEngine) {
  const auto a = curve(0.0f, 1.0f, 0.0f, 1, 3);
  const auto b = curve(0.0f, 1.0f, 0.0f, 1, 3);
  Reference reference;
  a.get_next_value();  // draws the first two outputs
  b.get_next_value();  // and b the next two
  reference.unit();
  reference.unit();
  EXPECT_EQ(b.get_next_value(), reference.unit());
  EXPECT_NE(take(a, 2), take(b, 2));
}

// Many host threads stepping curves of their own at once: every output of the engine is drawn
// exactly once, so the values handed out are exactly the engine's first outputs, none repeated
// and none torn.
TEST_F(RandomTimeCurveTest, DrawsFromManyThreadsUseEveryOutputOnce) {
  constexpr int threads = 8;
  constexpr int curves_per_thread = 40;
  constexpr int length = 50;  // 49 drawn points per cycle
  std::vector<std::vector<float>> drawn(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < curves_per_thread; ++i) {
        const auto c = curve(0.0f, 1.0f, -1.0f, 1, length);
        for (const float v : take(c, length)) {
          if (v != -1.0f) drawn[t].push_back(v);
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();

  std::vector<float> all;
  for (const auto& values : drawn) all.insert(all.end(), values.begin(), values.end());
  std::vector<float> expected;
  Reference reference;
  for (std::size_t i = 0; i < all.size(); ++i) expected.push_back(reference.unit());
  ASSERT_EQ(all.size(), std::size_t{threads * curves_per_thread * (length - 1)});
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace morvalen
