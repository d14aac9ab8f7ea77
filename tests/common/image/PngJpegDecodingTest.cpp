// PNG and JPEG images decode through libpng and libjpeg to exactly what OpenCV's decoders gave,
// over every colour type, bit depth and coding the two formats have.
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/SameImage.h"
#include "support/JpegWriter.h"
#include "support/PngWriter.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Captures stderr only around this decode, so anything OpenCV prints in imdecode below is not held
// against it. An ASSERT failing here returns from this helper only, so the caller's loop goes on
// to the next case.
void expect_decoded_as_opencv_did(const std::string& name, const Bytes& bytes) {
  ::testing::internal::CaptureStderr();
  const auto decoded = image_codecs::decode(bytes);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
  ASSERT_TRUE(decoded) << name << ": " << decoded.error();
  // IMREAD_UNCHANGED keeps bit depth, channel count and alpha, so the reference has the layout the
  // codecs are expected to give.
  const cv::Mat reference = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(reference.empty()) << name;
  EXPECT_TRUE(test::same_image(*decoded, reference)) << name;
}

TEST(PngDecoding, EveryColourTypeAndDepthDecodesAsOpenCvDecodedIt) {
  struct Case {
    const char* name;
    test::PngRecipe recipe;
  };
  // The colour type values defined by the PNG standard.
  constexpr int grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6;
  // 13×11 makes rows of 1-, 2- and 4-bit pixels end inside a byte (13 bits fill 2 bytes), and
  // leaves some Adam7 passes with partial rows when interlaced.
  const auto recipe = [](int colour, int depth, bool transparency = false, bool interlaced = false) {
    test::PngRecipe s;
    s.width = 13;
    s.height = 11;
    s.colour_type = colour;
    s.bit_depth = depth;
    s.transparency = transparency;
    s.interlaced = interlaced;
    return s;
  };
  // The transparency flag adds a tRNS entry: one grey or colour value, or alpha for palette
  // entries.
  const Case cases[] = {
      {"grey 1-bit", recipe(grey, 1)},
      {"grey 2-bit", recipe(grey, 2)},
      {"grey 4-bit", recipe(grey, 4)},
      {"grey 8-bit", recipe(grey, 8)},
      {"grey 16-bit", recipe(grey, 16)},
      {"grey 8-bit with a transparent grey", recipe(grey, 8, true)},
      {"grey 16-bit with a transparent grey", recipe(grey, 16, true)},
      {"grey and alpha 8-bit", recipe(grey_alpha, 8)},
      {"grey and alpha 16-bit", recipe(grey_alpha, 16)},
      {"RGB 8-bit", recipe(rgb, 8)},
      {"RGB 16-bit", recipe(rgb, 16)},
      {"RGB 8-bit with a transparent colour", recipe(rgb, 8, true)},
      {"RGB 16-bit with a transparent colour", recipe(rgb, 16, true)},
      {"RGBA 8-bit", recipe(rgba, 8)},
      {"RGBA 16-bit", recipe(rgba, 16)},
      {"palette 1-bit", recipe(palette, 1)},
      {"palette 2-bit", recipe(palette, 2)},
      {"palette 4-bit", recipe(palette, 4)},
      {"palette 8-bit", recipe(palette, 8)},
      {"palette 4-bit with alpha", recipe(palette, 4, true)},
      {"palette 8-bit with alpha", recipe(palette, 8, true)},
      {"interlaced grey 2-bit", recipe(grey, 2, false, true)},
      {"interlaced RGB 16-bit", recipe(rgb, 16, false, true)},
      {"interlaced RGBA 8-bit", recipe(rgba, 8, false, true)},
      {"interlaced palette with alpha", recipe(palette, 8, true, true)},
  };
  for (const Case& c : cases) expect_decoded_as_opencv_did(c.name, test::write_png(c.recipe));
}

TEST(JpegDecoding, EveryCodingDecodesAsOpenCvDecodedIt) {
  struct Case {
    const char* name;
    test::JpegRecipe recipe;
  };
  // 45×31 is no multiple of 8 or 16, so the right and bottom blocks are partial. luma_sampling = 1
  // gives the 4:4:4 case, against the default the 4:2:0 case uses.
  auto full_chroma = test::jpeg_recipe(45, 31, 3);
  full_chroma.luma_sampling = 1;
  auto progressive = test::jpeg_recipe(45, 31, 3);
  progressive.progressive = true;
  auto progressive_grey = test::jpeg_recipe(45, 31, 1);
  progressive_grey.progressive = true;
  auto progressive_large = test::jpeg_recipe(1000, 700, 3);
  progressive_large.progressive = true;
  auto progressive_full_chroma = test::jpeg_recipe(999, 333, 3);
  progressive_full_chroma.progressive = true;
  progressive_full_chroma.luma_sampling = 1;
  // 8000 columns by 16 rows gives many blocks per row and only a couple of block rows.
  auto progressive_wide = test::jpeg_recipe(8000, 16, 3);
  progressive_wide.progressive = true;
  progressive_wide.luma_sampling = 1;
  auto progressive_cmyk = test::jpeg_recipe(300, 200, 4);
  progressive_cmyk.progressive = true;
  // restart_rows = 1 puts restart markers after every block row, so the decoder resynchronises
  // many times across the 40 rows.
  auto restarts = test::jpeg_recipe(64, 40, 3);
  restarts.restart_rows = 1;
  auto arithmetic = test::jpeg_recipe(45, 31, 3);
  arithmetic.arithmetic = true;
  auto arithmetic_progressive = test::jpeg_recipe(45, 31, 3);
  arithmetic_progressive.arithmetic = arithmetic_progressive.progressive = true;
  auto scan_per_component = test::jpeg_recipe(45, 31, 3);
  // The second argument is false for the sequential cases and true for the progressive one.
  scan_per_component.scans = test::one_scan_per_component(3, false);
  auto scan_per_cmyk_component = test::jpeg_recipe(45, 31, 4);
  scan_per_cmyk_component.scans = test::one_scan_per_component(4, false);
  auto progressive_scans_per_component = test::jpeg_recipe(45, 31, 3);
  progressive_scans_per_component.scans = test::one_scan_per_component(3, true);
  const Case cases[] = {
      {"grey", test::jpeg_recipe(45, 31, 1)},
      {"colour 4:2:0", test::jpeg_recipe(45, 31, 3)},
      {"colour 4:4:4", full_chroma},
      {"CMYK", test::jpeg_recipe(45, 31, 4)},
      {"progressive colour", progressive},
      {"progressive grey", progressive_grey},
      {"progressive 1000x700", progressive_large},
      {"progressive 4:4:4 999x333", progressive_full_chroma},
      {"progressive 4:4:4 8000x16", progressive_wide},
      {"progressive CMYK", progressive_cmyk},
      {"restart markers every row", restarts},
      {"arithmetic", arithmetic},
      {"arithmetic progressive", arithmetic_progressive},
      {"a scan for each component", scan_per_component},
      {"a scan for each CMYK component", scan_per_cmyk_component},
      {"progressive, scans for each component", progressive_scans_per_component},
  };
  for (const Case& c : cases) expect_decoded_as_opencv_did(c.name, test::write_jpeg(c.recipe));
  // A file from OpenCV's own encoder, progressive with optimised Huffman tables, so coverage does
  // not rest on the test's writer alone.
  Bytes opencv;
  ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(50, 70, CV_8UC3, cv::Scalar(30, 160, 220)), opencv,
                           {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_OPTIMIZE, 1}));
  expect_decoded_as_opencv_did("OpenCV's progressive", opencv);
}

}  // namespace
}  // namespace morvalen
