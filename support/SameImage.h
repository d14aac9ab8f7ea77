#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>

namespace morvalen::test {

// Two decoded images of the same type and size whose samples agree bit for bit (NaN payloads,
// signed zeros and all), row by row, whatever their row padding.
inline ::testing::AssertionResult same_image(const cv::Mat& actual, const cv::Mat& expected) {
  if (actual.type() != expected.type() || actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "type " << actual.type() << " of " << actual.size() << ", not "
                                         << expected.type() << " of " << expected.size();
  }
  for (int y = 0; y < actual.rows; ++y) {
    if (std::memcmp(actual.ptr(y), expected.ptr(y), actual.cols * actual.elemSize()) != 0) {
      return ::testing::AssertionFailure() << "row " << y << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace morvalen::test
