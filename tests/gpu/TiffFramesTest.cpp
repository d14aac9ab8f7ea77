// TIFF files of the forms that outside encoders write, decoded into rgba32float frames: each
// renders with the factor of its decoded depth or as libtiff converts it, turned round where it
// is minimum-is-white, or is refused with the error that names why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "gpu/ImageDecoding.h"
#include "support/TiffWriter.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TiffStorage;

constexpr int rows = 5, columns = 7;

constexpr std::uint16_t rgb = PHOTOMETRIC_RGB, white = PHOTOMETRIC_MINISWHITE, signed_ints = SAMPLEFORMAT_INT;
constexpr std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;

// The rgba32float frame of the bytes, or the error that refuses them.
struct Outcome {
  cv::Mat frame;
  Error error;
};

Outcome rendered(const Bytes& bytes) {
  Outcome outcome;
  outcome.error = impl::decode_image(bytes, TextureDesc::rgba32float,
                                     TextureInfo{.max_width = 4096, .max_height = 4096}, outcome.frame);
  return outcome;
}

// Grey samples as a frame: each scaled by `factor` into R, G and B, with the alpha given.
cv::Mat grey_frame(const cv::Mat& grey, double factor, double opacity) {
  cv::Mat scaled;
  grey.convertTo(scaled, CV_32F, factor);
  cv::Mat frame;
  cv::merge(std::vector<cv::Mat>{scaled, scaled, scaled, cv::Mat(grey.size(), CV_32F, cv::Scalar(opacity))}, frame);
  return frame;
}

// What a TIFF should become: a frame (with each value within `tolerance` of it, relatively), or
// the error that refuses it.
struct Case {
  std::string name;
  Bytes bytes;
  cv::Mat frame;
  double tolerance = 0;
  int code = 0;
  std::string message = {};
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome outcome = rendered(c.bytes);
  if (c.code != 0) {
    EXPECT_EQ(outcome.error.value(), c.code);
    EXPECT_EQ(outcome.error.message(), c.message);
    return;
  }
  ASSERT_FALSE(outcome.error) << outcome.error.message();
  ASSERT_EQ(outcome.frame.type(), CV_32FC4);
  ASSERT_EQ(outcome.frame.size(), c.frame.size());
  const auto* found = outcome.frame.ptr<float>();
  const auto* expected = c.frame.ptr<float>();
  for (std::size_t i = 0; i < c.frame.total() * 4; ++i) {
    ASSERT_LE(std::abs(found[i] - expected[i]), c.tolerance * std::abs(expected[i]))
        << "pixel " << i / 4 << ", channel " << i % 4 << ": " << found[i] << " for " << expected[i];
  }
}

// Signed samples render as the other depths of their size do, 8 bits with 1/256 and 32 bits with
// 2^-24, while 16-bit signed ones, in every layout, are refused by the texture conversion.
TEST(TiffFrames, SignedSamplesRenderByTheirFactorOrAreRefusedAt16Bits) {
  const cv::Mat eight = test::random_samples(rows, columns, 1, 8, CV_8S, 1);
  // Of 25 bits, which a float holds exactly once scaled.
  const cv::Mat thirty_two = test::random_samples(rows, columns, 1, 25, CV_32S, 2);
  std::vector<Case> cases = {
      {"8-bit signed grey", test::write_tiff(eight, {.sample_format = signed_ints}),
       grey_frame(eight, 1.0 / 256, 255.0 / 256)},
      {"32-bit signed grey", test::write_tiff(thirty_two, {.bits = 32, .sample_format = signed_ints}),
       grey_frame(thirty_two, 1.0 / 16777216, 16777215.0 / 16777216)},
  };
  const TiffStorage sixteen_bit_signed = {.bits = 16, .sample_format = signed_ints};
  for (const int samples : {1, 2, 3, 4}) {
    TiffStorage storage = sixteen_bit_signed;
    if (samples >= 3) storage.photometric = rgb;
    if (samples % 2 == 0) storage.extra_sample = alpha;
    cases.push_back({"16-bit signed, " + std::to_string(samples) + " samples",
                     test::write_tiff(test::random_samples(rows, columns, samples, 16, CV_16S, 3), storage),
                     {},
                     0,
                     300,
                     "Morvalen error: Image pixel depth is not supported"});
  }
  for (const Case& c : cases) check(c);
}

// A minimum-is-white grey frame is white less the frame of the same samples tagged
// minimum-is-black, at every integer depth that is read; white is the largest sample of the
// depth in the frame (255/256 for 1 and 8 bits, and the high bits that 10 to 16 bits fill, over
// 65536). Alpha stays opaque.
TEST(TiffFrames, MinimumIsWhiteIsWhiteLessTheMinimumIsBlackFrameAtEveryDepth) {
  std::uint64_t seed = 10;
  for (const int bits : {1, 8, 10, 12, 14, 16}) {
    SCOPED_TRACE(testing::Message() << bits << "-bit");
    const double largest = bits <= 8 ? 255.0 / 256 : ((1 << bits) - 1) * double(1 << (16 - bits)) / 65536;
    const cv::Mat samples = test::random_samples(rows, columns, 1, bits, bits <= 8 ? CV_8U : CV_16U, seed++);
    const TiffStorage black{.bits = static_cast<std::uint16_t>(bits)};
    TiffStorage turned = black;
    turned.photometric = white;
    const Outcome blacks = rendered(test::write_tiff(samples, black));
    ASSERT_FALSE(blacks.error) << blacks.error.message();
    cv::Mat expected = blacks.frame.clone();
    expected.forEach<cv::Vec4f>([&](cv::Vec4f& pixel, const int*) {
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<float>(largest - pixel[c]);
    });
    check({"minimum is white", test::write_tiff(samples, turned), expected});
  }
}

// CMYK with alpha, as ImageMagick writes it, is libtiff's own conversion (which leaves the alpha
// out) scaled by 1/256; LogL its luminance as grey, within the codec's steps of what was written.
// 1-bit RGB, which libtiff cannot convert, is refused as a form that is not read.
TEST(TiffFrames, CmykWithAlphaAndLogLRenderAsLibtiffConvertsThemAndOneBitRgbIsNotRead) {
  const Bytes cmyk_alpha =
      test::write_tiff(test::random_samples(rows, columns, 5, 8, CV_8U, 20),
                       {.photometric = PHOTOMETRIC_SEPARATED, .compression = COMPRESSION_LZW, .extra_sample = alpha});
  const cv::Mat libtiffs = test::libtiff_rgba(cmyk_alpha);
  ASSERT_FALSE(libtiffs.empty());
  cv::Mat cmyk_frame;
  libtiffs.convertTo(cmyk_frame, CV_32FC4, 1.0 / 256);

  cv::Mat luminance(rows, columns, CV_32F);
  cv::RNG(21).fill(luminance, cv::RNG::UNIFORM, 0.001, 4.0);
  const Bytes logl = test::write_tiff(luminance, {.bits = 32,
                                                  .photometric = PHOTOMETRIC_LOGL,
                                                  .sample_format = SAMPLEFORMAT_IEEEFP,
                                                  .compression = COMPRESSION_SGILOG});

  const Case cases[] = {
      {"8-bit CMYK and alpha, LZW", cmyk_alpha, cmyk_frame},
      {"LogL", logl, grey_frame(luminance, 1.0, 1.0), 0.002},
      {"1-bit RGB",
       test::write_tiff(test::random_samples(rows, columns, 3, 1, CV_8U, 22), {.bits = 1, .photometric = rgb}),
       {},
       0,
       400,
       "Morvalen error: Image cannot be decoded: the TIFF holds 1-bit RGB with 3 samples per pixel (libtiff: "
       "Sorry, can not handle image), which is not read"},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace morvalen
