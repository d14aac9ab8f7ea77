// How the command-line host writes float texels at an integer depth: each sample is scaled,
// rounded half away from zero and held to the depth's range, NaN written as 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "host/ImageFiles.h"

namespace morvalen::host {
namespace {

// The sample a value is written as: the rule spelled out in double precision.
double expected_sample(float value, double scale, double largest) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(std::round(static_cast<double>(value) * scale), 0.0, largest);
}

TEST(ImageFilesTest, IntegerOutputRoundsHalvesUpAndHoldsTheRange) {
  struct Case {
    const char* name;
    SampleDepth depth;  // of the image: its samples' scale
    double scale, largest;
    int type;
  };
  const Case cases[] = {
      {"float to 16-bit PNG", SampleDepth::float32, 65535.0, 65535.0, CV_16UC3},
      {"16-bit to 16-bit PNG", SampleDepth::bits16, 65536.0, 65535.0, CV_16UC3},
      {"8-bit to 8-bit PNG", SampleDepth::bits8, 256.0, 255.0, CV_8UC3},
  };
  for (const Case& c : cases) {
    // Ties of the depth's scale, their neighbours, the ends of the range and beyond, NaN.
    std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.0f, 1.0f - 1e-7f, -0.25f, 1.5f, 1e30f, -1e30f,
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 1e-30f};
    for (const double k : {0.0, 1.0, 2.0, 127.0, 254.0, 1000.0, 32767.0, 65534.0}) {
      const auto tie = static_cast<float>((k + 0.5) / c.scale);
      values.insert(values.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 2.0f)});
    }
    while (values.size() % 3 != 0) values.push_back(0.25f);
    Image image;
    image.width = values.size() / 3;
    image.height = 1;
    image.depth = c.depth;
    for (std::size_t i = 0; i < values.size(); i += 3) {
      image.texels.insert(image.texels.end(), {values[i], values[i + 1], values[i + 2], 1.0f});
    }
    const auto encoded = encode_image(image, OutputFormat::png);
    ASSERT_TRUE(encoded) << c.name;
    const cv::Mat written = cv::imdecode(*encoded, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.type(), c.type) << c.name;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int x = static_cast<int>(i / 3), channel = 2 - static_cast<int>(i % 3);  // stored as BGR
      const double sample = c.type == CV_16UC3 ? written.at<cv::Vec3w>(0, x)[channel] : written.at<cv::Vec3b>(0, x)[channel];
      EXPECT_EQ(sample, expected_sample(values[i], c.scale, c.largest)) << c.name << ", value " << values[i];
    }
  }
}

}  // namespace
}  // namespace morvalen::host
