// Hand-built files that a decoder must refuse, hold to a memory budget or decode, through the
// codecs' own interface: nothing is ever printed on standard error on the way.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>

#include "common/image/ImageCodecs.h"
#include "support/hostile/HostileImages.h"

namespace morvalen {
namespace {

using test::HostileOutcome;

// What decoding a refused file may allocate at most, so that no test run decodes gigabytes: a
// file that needs more belongs with the bounded ones.
constexpr std::uint64_t test_decode_limit = std::uint64_t{256} << 20;

TEST(HostileImages, AreRefusedBoundedOrDecodedAsTheyShouldAndNothingIsPrinted) {
  for (const test::HostileImage& image : test::hostile_images()) {
    SCOPED_TRACE(image.name);
    ::testing::internal::CaptureStderr();
    const auto info = image_codecs::inspect(image.bytes);
    switch (image.outcome) {
      case HostileOutcome::refused:
        if (info) {
          ASSERT_LE(info->width * info->height * 16 + info->working_bytes, test_decode_limit);
          const auto decoded = image_codecs::decode(image.bytes, *info);
          EXPECT_FALSE(decoded) << "decoded " << decoded->cols << "x" << decoded->rows;
          if (!decoded) {
            EXPECT_TRUE(decoded.error().starts_with("the ")) << decoded.error();
          }
        }
        break;
      case HostileOutcome::bounded:
        ASSERT_TRUE(info) << info.error();
        EXPECT_GE(info->working_bytes, image.least_working_bytes);
        // A file bounded by what its decoder works in is refused, before anything is decoded,
        // when that is held to less; one bounded by its pixels alone is left to the budget.
        if (image.least_working_bytes > 0) {
          image_codecs::ImageInfo held = *info;
          held.working_bytes = std::uint64_t{64} << 20;
          const auto decoded = image_codecs::decode(image.bytes, held);
          ASSERT_FALSE(decoded);
          EXPECT_NE(decoded.error().find("memory"), std::string::npos) << decoded.error();
        }
        break;
      case HostileOutcome::renders: {
        ASSERT_TRUE(info) << info.error();
        const auto decoded = image_codecs::decode(image.bytes, *info);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(static_cast<std::size_t>(decoded->cols), image.width);
        EXPECT_EQ(static_cast<std::size_t>(decoded->rows), image.height);
        break;
      }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

}  // namespace
}  // namespace morvalen
