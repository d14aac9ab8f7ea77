/*
 * Checks the three colour-chart reference tables, each stored as rows of L*, a*, b* triples. The
 * tests cover each table's shape, its extremes and its two-decimal precision, a handful of fixed
 * patches, and whether each larger chart contains the smaller one within a tolerance. A final test
 * checks the neutral pattern along the 140-patch chart's border. Every test reads a class's static
 * color_map directly, and the charts array drives the shape-and-bounds loop, so adding a chart
 * there is enough for that test to cover it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "state/CCPassport24.h"
#include "state/SgColorChecker.h"

namespace morvalen {
namespace {

using Table = std::vector<std::vector<math::float3>>;

// Per-component minimum and maximum, indexed 0 to 2 in the same order as a patch's components.
struct Bounds {
  float low[3];
  float high[3];
};

struct Chart {
  std::string name;
  // Points at the class's static table, so nothing is copied; rows and cols are the expected outer
  // and inner vector sizes.
  const Table* table;
  std::size_t rows, cols;
  Bounds bounds;  // of L*, a*, b*: the extremes the chart reaches
};

// Rows times cols gives 140, 96 and 24 patches, matching each name.
const Chart charts[] = {
    {"140", &SGColorChecker140R0::color_map, 10, 14, {{7.97f, -54.33f, -61.05f}, {96.79f, 68.44f, 96.68f}}},
    {"96", &SGColorChecker96R0::color_map, 8, 12, {{7.33f, -52.44f, -58.16f}, {96.84f, 67.66f, 96.41f}}},
    {"24", &CCPassport24R0::color_map, 4, 6, {{18.29f, -43.43f, -57.78f}, {96.67f, 63.42f, 88.03f}}},
};

// Copies a patch into a vector so that EXPECT_EQ can compare all three components at once and
// print them on failure.
std::vector<float> values(const math::float3& patch) { return {patch[0], patch[1], patch[2]}; }

// Whether every component of `a` lies within `tolerance` of the same component of `b`.
bool near(const math::float3& a, const math::float3& b, float tolerance) {
  for (int k = 0; k < 3; ++k) {
    // The extra 1e-4 absorbs float rounding in the subtraction, so a difference that equals the
    // tolerance as written in decimal still passes.
    if (std::abs(a[k] - b[k]) > tolerance + 1e-4f) return false;
  }
  return true;
}

TEST(ColorCheckerTables, ShapesAndBoundsOfTheThreeCharts) {
  for (const Chart& chart : charts) {
    const Table& table = *chart.table;
    // ASSERT ends the test on a wrong row count, because the indexing further down, starting at
    // table[0][0], assumes the full shape.
    ASSERT_EQ(table.size(), chart.rows) << chart.name;
    for (const auto& row : table) ASSERT_EQ(row.size(), chart.cols) << chart.name;
    for (int k = 0; k < 3; ++k) {
      // Seeds low and high from the first patch rather than from infinities, so the bounds are
      // always values present in the table.
      float low = table[0][0][k], high = low;
      for (const auto& row : table) {
        for (const auto& patch : row) {
          low = std::min(low, patch[k]);
          high = std::max(high, patch[k]);
          // Every value is the float nearest to a decimal with two places.
          EXPECT_EQ(patch[k], static_cast<float>(std::round(static_cast<double>(patch[k]) * 100.0) / 100.0))
              << chart.name;
        }
      }
      // Exact equality means each bound in charts must equal a table value. For example, the 140
      // chart's low L* of 7.97 is patch [9][8], checked in FixedPatches.
      EXPECT_EQ(low, chart.bounds.low[k]) << chart.name << " component " << k;
      EXPECT_EQ(high, chart.bounds.high[k]) << chart.name << " component " << k;
    }
  }
}

TEST(ColorCheckerTables, FixedPatches) {
  const Table& cc24 = CCPassport24R0::color_map;
  EXPECT_EQ(values(cc24[0][0]), (std::vector<float>{32.32f, 18.28f, 22.41f}));
  // Its b* of 88.03 is also the 24 chart's high b* bound.
  EXPECT_EQ(values(cc24[2][3]), (std::vector<float>{80.93f, 4.1f, 88.03f}));
  // This L* of 18.29 is the 24 chart's low L* bound, and its b* of -1.39 sets the grey-row limit
  // below.
  EXPECT_EQ(values(cc24[3][5]), (std::vector<float>{18.29f, -0.4f, -1.39f}));
  // Row 3 is the grey scale, falling from white to black.
  for (std::size_t c = 0; c < 6; ++c) {
    EXPECT_LE(std::abs(cc24[3][c][1]), 1.22f);
    EXPECT_LE(std::abs(cc24[3][c][2]), 1.39f);
    if (c > 0) {
      // The decrease must be strict, so two equal L* values in the grey row fail.
      EXPECT_LT(cc24[3][c][0], cc24[3][c - 1][0]);
    }
  }

  const Table& sg96 = SGColorChecker96R0::color_map;
  EXPECT_EQ(values(sg96[0][0]), (std::vector<float>{33.15f, 51.09f, -9.76f}));
  EXPECT_EQ(values(sg96[0][11]), (std::vector<float>{42.38f, 64.33f, 12.64f}));
  EXPECT_EQ(values(sg96[7][0]), (std::vector<float>{20.04f, 2.04f, 11.16f}));
  // This a* of -52.44 is the 96 chart's low a* bound.
  EXPECT_EQ(values(sg96[7][2]), (std::vector<float>{50.15f, -52.44f, 12.25f}));
  EXPECT_EQ(values(sg96[7][11]), (std::vector<float>{21.3f, 13.01f, 17.16f}));

  const Table& sg140 = SGColorChecker140R0::color_map;
  EXPECT_EQ(values(sg140[0][0]), (std::vector<float>{96.71f, -0.62f, 2.06f}));
  // This L* of 96.79 is the 140 chart's high L* bound.
  EXPECT_EQ(values(sg140[0][13]), (std::vector<float>{96.79f, -0.67f, 1.97f}));
  EXPECT_EQ(values(sg140[9][0]), (std::vector<float>{96.51f, -0.63f, 2.11f}));
  EXPECT_EQ(values(sg140[9][8]), (std::vector<float>{7.97f, 0.14f, -0.8f}));
  EXPECT_EQ(values(sg140[9][13]), (std::vector<float>{96.55f, -0.64f, 2.02f}));
}

TEST(ColorCheckerTables, LargerChartsRepeatTheSmallerOnes) {
  const Table& cc24 = CCPassport24R0::color_map;
  const Table& sg96 = SGColorChecker96R0::color_map;
  const Table& sg140 = SGColorChecker140R0::color_map;
  for (std::size_t r = 0; r < 4; ++r) {
    // The 24 chart sits at rows 0 to 3 and columns 3 to 8 of the 96 chart, and each component must
    // match within 1.12.
    for (std::size_t c = 0; c < 6; ++c) EXPECT_TRUE(near(sg96[r][c + 3], cc24[r][c], 1.12f)) << r << ", " << c;
  }
  for (std::size_t r = 0; r < 8; ++r) {
    // The 96 chart sits one patch in from every edge of the 140 chart, at rows 1 to 8 and columns
    // 1 to 12, leaving a one-patch border for the next test.
    for (std::size_t c = 0; c < 12; ++c) EXPECT_TRUE(near(sg140[r + 1][c + 1], sg96[r][c], 5.63f)) << r << ", " << c;
  }
}

TEST(ColorCheckerTables, BorderOfTheLargestChartIsNeutral) {
  const Table& sg140 = SGColorChecker140R0::color_map;
  // Classifies a patch by L* alone into three bands; anything outside them yields '?', which makes
  // the string comparisons below fail.
  auto kind = [](const math::float3& patch) {
    if (patch[0] >= 96.51f && patch[0] <= 96.79f) return 'W';
    if (patch[0] >= 49.67f && patch[0] <= 49.8f) return 'G';
    if (patch[0] >= 7.97f && patch[0] <= 8.23f) return 'K';
    return '?';
  };
  // Top and bottom are read left to right, left and right top to bottom, so each corner appears in
  // two strings.
  std::string top, bottom, left, right;
  for (std::size_t c = 0; c < 14; ++c) {
    top += kind(sg140[0][c]);
    bottom += kind(sg140[9][c]);
  }
  for (std::size_t r = 0; r < 10; ++r) {
    left += kind(sg140[r][0]);
    right += kind(sg140[r][13]);
  }
  // Each edge has its own order: the top ends "GW" instead of continuing "WGK", and the left edge
  // runs W, K, G.
  EXPECT_EQ(top, "WGKWGKWGKWGKGW");
  EXPECT_EQ(bottom, "WGKWGKWGKWGKGW");
  EXPECT_EQ(left, "WKGWKGWKGW");
  EXPECT_EQ(right, "WGKWGKWGKW");
  for (std::size_t r = 0; r < 10; ++r) {
    for (std::size_t c = 0; c < 14; ++c) {
      // Skips interior patches, leaving 2 * 14 + 2 * 8 = 44 border patches.
      if (r != 0 && r != 9 && c != 0 && c != 13) continue;
      // The border counts as near-neutral when |a*| is at most 0.67 and |b*| at most 2.11; 2.11 is
      // the b* of patch [9][0].
      EXPECT_LE(std::abs(sg140[r][c][1]), 0.67f) << r << ", " << c;
      EXPECT_LE(std::abs(sg140[r][c][2]), 2.11f) << r << ", " << c;
    }
  }
}

}  // namespace
}  // namespace morvalen
