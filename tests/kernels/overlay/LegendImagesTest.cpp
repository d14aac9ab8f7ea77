#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "kernels/overlay/images/OverlayArrays.h"
#include "kernels/overlay/images/OverlayImageTables.h"
#include "support/TempDir.h"

namespace morvalen::test {
namespace {

using overlay::ItemInfo;

// An embedded PNG decoded as 8-bit RGBA.
cv::Mat decode(const ItemInfo& item) {
  const cv::Mat encoded(1, static_cast<int>(item.length), CV_8U, const_cast<unsigned char*>(item.data));
  const cv::Mat bgra = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
  cv::Mat rgba;
  if (bgra.type() == CV_8UC4) cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
  return rgba;
}

cv::Mat alpha_of(const cv::Mat& rgba) {
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  return alpha;
}

// The smallest rectangle holding every pixel that is not fully transparent.
cv::Rect drawn_area(const cv::Mat& rgba) {
  std::vector<cv::Point> points;
  cv::findNonZero(alpha_of(rgba), points);
  return cv::boundingRect(points);
}

// Each table holds one entry per size class, in class order, over the arrays of that class;
// every length is its array's length variable.
TEST(LegendImages, TablesListTheArraysOfEachSizeClassInOrder) {
  struct Entry {
    overlay::Resolution resolution;
    const char* name;
    const unsigned char* array;
    std::uint32_t length;
  };
#define ARRAY(name) name, name##_len
  const std::vector<Entry> gradients = {
      {overlay::resolution_1k, "falsecolor_gradient_1k", ARRAY(morvalen_falsecolor_gradient_1K)},
      {overlay::resolution_4k, "falsecolor_gradient_4k", ARRAY(morvalen_falsecolor_gradient_4K)},
      {overlay::resolution_8k, "falsecolor_gradient_8k", ARRAY(morvalen_falsecolor_gradient_8K)}};
  const std::vector<Entry> scales = {
      {overlay::resolution_1k, "falsecolor_scale_1k", ARRAY(morvalen_falsecolor_scale_1K)},
      {overlay::resolution_4k, "falsecolor_scale_4k", ARRAY(morvalen_falsecolor_scale_4K)},
      {overlay::resolution_8k, "falsecolor_scale_8k", ARRAY(morvalen_falsecolor_scale_8K)}};
#undef ARRAY
  for (const auto& [table, expected] :
       {std::pair{&overlay::false_color_gradients, &gradients}, std::pair{&overlay::false_color_scales, &scales}}) {
    ASSERT_EQ(table->size(), expected->size());
    for (std::size_t k = 0; k < expected->size(); ++k) {
      const ItemInfo& item = (*table)[k];
      const Entry& entry = (*expected)[k];
      SCOPED_TRACE(entry.name);
      EXPECT_EQ(item.resolution, entry.resolution);
      EXPECT_EQ(item.name, entry.name);
      EXPECT_EQ(item.data, entry.array);
      EXPECT_EQ(item.length, entry.length);
      EXPECT_GT(item.length, 1000u);
    }
  }
}

// The size classes of one kind carry the same image; the two kinds differ.
TEST(LegendImages, SizeClassesShareTheirKindsImage) {
  for (const auto* table : {&overlay::false_color_gradients, &overlay::false_color_scales}) {
    for (const ItemInfo& item : *table) {
      const ItemInfo& first = table->front();
      ASSERT_EQ(item.length, first.length) << item.name;
      EXPECT_EQ(std::memcmp(item.data, first.data, first.length), 0) << item.name;
    }
  }
  const ItemInfo& gradient = overlay::false_color_gradients.front();
  const ItemInfo& scale = overlay::false_color_scales.front();
  EXPECT_FALSE(gradient.length == scale.length && std::memcmp(gradient.data, scale.data, scale.length) == 0);
}

// 3840 × 2160 PNG files of 8-bit RGBA pixels (colour type 6).
TEST(LegendImages, AreFullFrameRgbaPngFiles) {
  for (const auto* table : {&overlay::false_color_gradients, &overlay::false_color_scales}) {
    const ItemInfo& item = table->front();
    SCOPED_TRACE(item.name);
    ASSERT_GT(item.length, 33u);
    EXPECT_EQ(std::memcmp(item.data, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(item.data + 12, "IHDR", 4), 0);
    const auto be32 = [&](std::size_t at) {
      return std::uint32_t{item.data[at]} << 24 | std::uint32_t{item.data[at + 1]} << 16 |
             std::uint32_t{item.data[at + 2]} << 8 | item.data[at + 3];
    };
    EXPECT_EQ(be32(16), 3840u);
    EXPECT_EQ(be32(20), 2160u);
    EXPECT_EQ(item.data[24], 8);  // bit depth
    EXPECT_EQ(item.data[25], 6);  // RGBA
    const cv::Mat rgba = decode(item);
    EXPECT_EQ(rgba.cols, 3840);
    EXPECT_EQ(rgba.rows, 2160);
  }
}

// An opaque bar over columns 163–222 and rows 151–2008, grey, white at the top falling
// linearly to black at the bottom; transparent everywhere else.
TEST(LegendImages, GradientIsAnOpaqueGreyRampBar) {
  const cv::Mat rgba = decode(overlay::false_color_gradients.front());
  ASSERT_FALSE(rgba.empty());
  EXPECT_EQ(drawn_area(rgba), cv::Rect(163, 151, 60, 1858));
  const cv::Mat bar = rgba(cv::Rect(163, 151, 60, 1858));
  EXPECT_EQ(cv::countNonZero(alpha_of(bar) == 255), bar.rows * bar.cols) << "the bar is not opaque throughout";
  for (int row = 0; row < bar.rows; ++row) {
    const double expected = 255.0 * (bar.rows - 1 - row) / (bar.rows - 1);
    for (int column = 0; column < bar.cols; column += 59) {
      const auto p = bar.at<cv::Vec4b>(row, column);
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "row " << row << " is not grey";
      ASSERT_NEAR(p[0], expected, 0.5) << "row " << row;
    }
  }
  EXPECT_EQ(bar.at<cv::Vec4b>(0, 0)[0], 255);
  EXPECT_EQ(bar.at<cv::Vec4b>(bar.rows - 1, 0)[0], 0);
}

// A half-transparent mid-grey panel at the left edge (columns 0–162, rows 105–2054) carrying
// white ticks at its right edge and three white labels, at the top of the ramp (row 151), near
// its middle (level 50 of 109) and at its bottom (row 2008), the longer the more digits.
TEST(LegendImages, ScaleIsAPanelWithTicksAndThreeLabels) {
  const cv::Mat rgba = decode(overlay::false_color_scales.front());
  ASSERT_FALSE(rgba.empty());
  EXPECT_EQ(drawn_area(rgba), cv::Rect(0, 105, 163, 1950));
  const cv::Mat panel = rgba(cv::Rect(0, 105, 163, 1950));
  const cv::Vec4b grey(127, 127, 127, 129);
  const cv::Vec4b white(255, 255, 255, 255);
  int grey_count = 0;
  for (int y = 0; y < panel.rows; ++y) {
    for (int x = 0; x < panel.cols; ++x) {
      const auto p = panel.at<cv::Vec4b>(y, x);
      ASSERT_TRUE(p == grey || p == white) << "pixel " << x << ", " << 105 + y;
      grey_count += p == grey;
    }
  }
  EXPECT_GT(grey_count, panel.rows * panel.cols * 9 / 10);

  const int level_50_row = 2008 - static_cast<int>(std::lround(50.0 / 109.0 * (2008 - 151)));
  for (const int row : {151, level_50_row, 2008}) {
    EXPECT_EQ(rgba.at<cv::Vec4b>(row, 162), white) << "no tick at the right edge on row " << row;
  }

  // The labels: runs of rows with white pixels left of the ticks.
  struct Run {
    int first, last, width;
  };
  std::vector<Run> labels;
  for (int y = 0; y < rgba.rows; ++y) {
    int left = -1;
    int right = -1;
    for (int x = 0; x < 130; ++x) {
      if (rgba.at<cv::Vec4b>(y, x) != white) continue;
      if (left < 0) left = x;
      right = x;
    }
    if (left < 0) continue;
    if (labels.empty() || labels.back().last != y - 1) labels.push_back({y, y, 0});
    labels.back().last = y;
    labels.back().width = std::max(labels.back().width, right - left + 1);
  }
  ASSERT_EQ(labels.size(), 3u);
  const int centres[] = {151, level_50_row, 2008};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR((labels[k].first + labels[k].last) / 2.0, centres[k], 3.0) << "label " << k;
  }
  EXPECT_GT(labels[0].width, labels[1].width) << "109 is wider than 50";
  EXPECT_GT(labels[1].width, labels[2].width) << "50 is wider than 0";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another run of the generator draws exactly the bytes the build embedded, each image once.
TEST(LegendImages, AnotherRunOfTheGeneratorGivesTheEmbeddedBytes) {
  TempDir dir;
  const std::string command = std::string("'") + MORVALEN_LEGENDGEN + "' '" + dir.path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& [kind, table] : {std::pair{"falsecolor_gradient", &overlay::false_color_gradients},
                                    std::pair{"falsecolor_scale", &overlay::false_color_scales}}) {
    SCOPED_TRACE(kind);
    const ItemInfo& item = table->front();
    const std::string again = read_file(dir.path() / (std::string("morvalen_") + kind + ".bin"));
    EXPECT_TRUE(again == std::string(reinterpret_cast<const char*>(item.data), item.length));
  }
}

}  // namespace
}  // namespace morvalen::test
