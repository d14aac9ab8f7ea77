#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "common/image/ImageCodecs.h"

namespace morvalen {
namespace {

bool codecs_loaded() {
  void* library = dlopen(image_codecs::library_name(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

// This program does not link OpenCV's image codecs: OpenEXR images are written and read without
// them, and so is every other format read; the first encoder of another format loads them, and
// what it encodes decodes back unchanged.
TEST(ImageCodecs, OpenCvIsLoadedOnlyByTheFirstEncoderThatNeedsIt) {
  ASSERT_FALSE(codecs_loaded());
  const cv::Mat floats(3, 5, CV_32FC3, cv::Scalar(0.25, -1.5, 1e-30));
  std::vector<std::uint8_t> exr;
  ASSERT_TRUE(image_codecs::encode(".exr", floats, exr));
  const auto exr_decoded = image_codecs::decode(exr);
  ASSERT_TRUE(exr_decoded) << exr_decoded.error();
  ASSERT_EQ(exr_decoded->type(), floats.type());
  EXPECT_EQ(cv::norm(*exr_decoded, floats, cv::NORM_INF), 0.0);
  EXPECT_FALSE(codecs_loaded()) << "OpenEXR images go through OpenCV's codecs";

  cv::Mat image(3, 5, CV_16UC3);
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      const auto v = static_cast<std::uint16_t>(y * 20011 + x * 3001);
      image.at<cv::Vec3w>(y, x) =
          cv::Vec3w(v, static_cast<std::uint16_t>(65535 - v), static_cast<std::uint16_t>(v ^ 0x5a5a));
    }
  }
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(image_codecs::encode(".png", image, png));
  EXPECT_TRUE(codecs_loaded());
  const auto decoded = image_codecs::decode(png);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->type(), image.type());
  ASSERT_EQ(decoded->size(), image.size());
  EXPECT_EQ(cv::norm(*decoded, image, cv::NORM_INF), 0.0);
}

// libtiff reports through handlers of the whole process, which print unless replaced and which
// OpenCV's TIFF encoder writes through: once the encoder is loaded, neither an error (JPEG takes
// no 16-bit samples) nor a warning (the legacy Deflate identifier) is printed.
TEST(ImageCodecs, TiffEncoderPrintsNothingOfLibtiff) {
  constexpr int jpeg = 7, legacy_deflate = 32946;
  struct Case {
    const char* name;
    int type;
    int compression;
    bool written;
  };
  const Case cases[] = {{"16-bit JPEG", CV_16UC3, jpeg, false}, {"legacy Deflate", CV_8UC3, legacy_deflate, true}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> encoded;
    bool written = false;
    testing::internal::CaptureStderr();
    try {
      written = image_codecs::encode(".tif", cv::Mat(4, 4, c.type, cv::Scalar::all(1)), encoded,
                                     {cv::IMWRITE_TIFF_COMPRESSION, c.compression});
    } catch (const cv::Exception&) {
      // OpenCV throws for what libtiff refuses to write.
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(written, c.written) << c.name;
  }
}

TEST(ImageCodecs, ReportWhatTheyCannotDecodeOrEncode) {
  EXPECT_EQ(image_codecs::decode({}).error(), "the data is no PNG, JPEG, TIFF or OpenEXR image");
  const auto cut = image_codecs::decode(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("the PNG data is damaged or cut short (libpng: ")) << cut.error();
  std::vector<std::uint8_t> encoded;
  EXPECT_THROW(image_codecs::encode(".no-such-format", cv::Mat(2, 2, CV_8UC3), encoded), cv::Exception);
}

}  // namespace
}  // namespace morvalen
