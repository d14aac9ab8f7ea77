// Encoding on a machine short of memory: the k-th allocation of 16 KB or more, on any thread,
// fails as malloc fails when the machine refuses, for k = 1, 2, ... until an encoding meets no
// failure, through OpenEXR (scan lines of 16 rows, each compressed by zlib) and through OpenCV's
// TIFF encoder. Each encoding gives the bytes it gives with memory to spare, or throws what tells
// that an allocation failed; none hands back a file with blocks left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/OutOfMemory.h"
#include "common/image/ImageCodecs.h"
#include "common/image/base/ImageInfo.h"
#include "support/AllocationCounting.h"

namespace morvalen {
namespace {

constexpr std::size_t large_allocation = std::size_t{16} << 10;
// Far more large allocations than one of these encodings makes.
constexpr std::uint64_t most_failures = 400;

// 300 × 200 BGR floats, different in every sample: zlib's state and the encoders' buffers are
// among the large allocations.
cv::Mat image() {
  cv::Mat bgr(200, 300, CV_32FC3);
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) bgr.at<cv::Vec3f>(y, x) = cv::Vec3f(0.001f * x, 0.002f * y, 0.0001f * x * y);
  }
  return bgr;
}

// What failed an encoding, when its words say the machine ran out of memory.
bool tells_of_memory(const std::exception& error) {
  return image_codecs::tells_of_failed_allocation(error) || says_memory_ran_short(error.what());
}

TEST(EncodingShortOfMemory, AnEncodingIsWholeOrFailsSayingTheMachineRanOutOfMemory) {
  if (!test::allocations_counted) {
    GTEST_SKIP() << "the sanitizer's allocator owns malloc, so this program cannot make an allocation fail";
  }
  const cv::Mat bgr = image();
  for (const std::string extension : {".exr", ".tiff"}) {
    SCOPED_TRACE(extension);
    // With memory to spare; it also loads OpenCV's codecs, which stay loaded.
    std::vector<std::uint8_t> spared;
    ASSERT_TRUE(image_codecs::encode(extension, bgr, spared));
    std::uint64_t failed = 0;
    for (std::uint64_t nth = 1; nth <= most_failures; ++nth) {
      std::vector<std::uint8_t> encoded;
      bool met = false;
      try {
        const test::AllocationFailure failing(nth, large_allocation);
        const bool written = image_codecs::encode(extension, bgr, encoded);
        met = failing.failed();
        EXPECT_TRUE(written) << "allocation " << nth;
        EXPECT_EQ(encoded, spared) << "allocation " << nth << (met ? " failed" : "") << " and the encoding returned";
      } catch (const std::exception& error) {
        met = true;
        EXPECT_TRUE(tells_of_memory(error)) << "allocation " << nth << " failed: " << error.what();
      }
      if (!met) break;
      ++failed;
    }
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, most_failures);
  }
}

}  // namespace
}  // namespace morvalen
