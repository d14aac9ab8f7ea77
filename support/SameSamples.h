#pragma once

#include <cstring>
#include <opencv2/core.hpp>
#include <optional>

namespace morvalen::test {

// The first row of two images of one type and size whose samples differ in any bit (NaN payloads
// and signed zeros included), whatever their row padding; nothing when every row agrees.
inline std::optional<int> first_differing_row(const cv::Mat& a, const cv::Mat& b) {
  for (int y = 0; y < a.rows; ++y) {
    if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0) return y;
  }
  return std::nullopt;
}

// Two images of the same type and size whose samples agree bit for bit.
inline bool same_samples(const cv::Mat& a, const cv::Mat& b) {
  return a.type() == b.type() && a.size() == b.size() && !first_differing_row(a, b);
}

}  // namespace morvalen::test
