#pragma once

#include <opencv2/core.hpp>

namespace morvalen::bench {

// A 1080p frame as a camera or a grade gives it: a colour ramp over the frame, plus uniform noise
// of `noise` of the sample range either way (a fixed seed), in `type`'s depth (integer samples
// scaled to their full range, float ones to [0, 1]). Without noise the codecs find long runs; with
// a little, as a graded plate holds, the samples hardly compress.
inline cv::Mat graded_plate(int type, double noise) {
  constexpr int width = 1920, height = 1080;
  cv::Mat ramp(height, width, CV_32FC3);
  for (int y = 0; y < height; ++y) {
    auto* row = ramp.ptr<cv::Vec3f>(y);
    for (int x = 0; x < width; ++x) {
      row[x] = cv::Vec3f(static_cast<float>(x) / width, static_cast<float>(y) / height, 0.18f);
    }
  }
  cv::Mat grain(height, width, CV_32FC3);
  cv::RNG(20240917u).fill(grain, cv::RNG::UNIFORM, -noise, noise);
  const int depth = CV_MAT_DEPTH(type);
  const double range = depth == CV_16U ? 65535.0 : depth == CV_8U ? 255.0 : 1.0;
  cv::Mat plate;
  cv::Mat(ramp + grain).convertTo(plate, type, range);
  return plate;
}

}  // namespace morvalen::bench
