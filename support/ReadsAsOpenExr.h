#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/OpenExrReference.h"
#include "support/SameImage.h"

namespace morvalen::test {

// OpenEXR's C++ reader's matrix as the decoder gives it: luminance with alpha as B, G and R from Y.
inline cv::Mat as_decoded(const cv::Mat& reference) {
  if (reference.channels() != 2) return reference;
  cv::Mat grey_alpha(reference.size(), CV_32FC4);
  const std::vector<int> from_to = {0, 0, 0, 1, 0, 2, 1, 3};
  cv::mixChannels(reference, grey_alpha, from_to);
  return grey_alpha;
}

// Decoded as OpenEXR's C++ reader decodes it, bit for bit (NaN payloads included).
inline ::testing::AssertionResult reads_as_openexr_reads(std::span<const std::uint8_t> bytes) {
  const cv::Mat expected = as_decoded(reference_openexr_decode(bytes));
  if (expected.empty()) return ::testing::AssertionFailure() << "OpenEXR's C++ reader refuses it";
  const auto decoded = image_codecs::decode(bytes);
  if (!decoded) return ::testing::AssertionFailure() << decoded.error();
  return same_image(*decoded, expected);
}

}  // namespace morvalen::test
