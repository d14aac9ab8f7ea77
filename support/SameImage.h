#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "support/SameSamples.h"

namespace morvalen::test {

// Two decoded images of the same type and size whose samples agree bit for bit (NaN payloads,
// signed zeros and all), row by row, whatever their row padding; the failure names what differs.
inline ::testing::AssertionResult same_image(const cv::Mat& actual, const cv::Mat& expected) {
  if (actual.type() != expected.type() || actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "type " << actual.type() << " of " << actual.size() << ", not "
                                         << expected.type() << " of " << expected.size();
  }
  if (const auto row = first_differing_row(actual, expected)) {
    return ::testing::AssertionFailure() << "row " << *row << " differs";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace morvalen::test
