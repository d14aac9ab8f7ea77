#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "common/image/tiff/TiffWorkingMemory.h"
#include "support/SameImage.h"
#include "support/TiffWriter.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/ZlibRuns.h"

namespace morvalen {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TiffStorage;

constexpr int rows = 23, columns = 37;

// What OpenCV's reader makes of the bytes; empty when it refuses them or throws.
cv::Mat opencv_decoded(const Bytes& bytes) {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  try {
    return cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return {};
  }
}

// Grey and alpha as the BGRA image the reader gives: grey in B, G and R.
cv::Mat grey_with_alpha_as_bgra(const cv::Mat& samples) {
  cv::Mat planes[2];
  cv::split(samples, planes);
  cv::Mat bgra;
  cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, bgra);
  return bgra;
}

// Decodes with nothing printed.
image_codecs::Decoded<cv::Mat> decoded_quietly(const Bytes& bytes) {
  testing::internal::CaptureStderr();
  auto image = image_codecs::decode(bytes);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  return image;
}

// A hand-built file of the hostile table.
const test::HostileImage& hostile(const std::string& name) {
  static const auto files = test::hostile_tiff_images();
  return *std::ranges::find(files, name, &test::HostileImage::name);
}

enum class Expect {
  same,               // OpenCV decodes it: the same type, size and bytes
  same_as_reference,  // OpenCV misreads this storage: the same as OpenCV's image of the reference storage
  refused_as_opencv,  // OpenCV refuses it too
  refused,            // OpenCV gives values that are not the image's
  grey_with_alpha,    // BGRA with grey in B, G and R, whatever OpenCV makes of it
};

struct Variant {
  std::string name;
  int samples;
  int depth;
  Expect expect;
  TiffStorage storage;
  TiffStorage reference{};
};

void check(const Variant& variant, std::uint64_t seed) {
  SCOPED_TRACE(variant.name);
  const cv::Mat samples =
      test::random_samples(rows, columns, variant.samples, variant.storage.bits, variant.depth, seed);
  const Bytes bytes = test::write_tiff(samples, variant.storage);
  const cv::Mat theirs = opencv_decoded(bytes);
  const auto ours = decoded_quietly(bytes);
  switch (variant.expect) {
    case Expect::same:
      ASSERT_FALSE(theirs.empty()) << "OpenCV refuses it";
      ASSERT_TRUE(ours) << ours.error();
      EXPECT_TRUE(test::same_image(*ours, theirs));
      break;
    case Expect::same_as_reference: {
      ASSERT_TRUE(ours) << ours.error();
      const cv::Mat reference = opencv_decoded(test::write_tiff(samples, variant.reference));
      ASSERT_FALSE(reference.empty()) << "OpenCV refuses the reference";
      EXPECT_TRUE(test::same_image(*ours, reference));
      EXPECT_FALSE(!theirs.empty() && test::same_image(theirs, reference)) << "OpenCV reads it right now";
      break;
    }
    case Expect::refused_as_opencv:
      EXPECT_TRUE(theirs.empty()) << "OpenCV decodes it";
      [[fallthrough]];
    case Expect::refused:
      ASSERT_FALSE(ours) << "decoded";
      EXPECT_TRUE(ours.error().starts_with("the TIFF ")) << ours.error();
      break;
    case Expect::grey_with_alpha:
      ASSERT_TRUE(ours) << ours.error();
      EXPECT_TRUE(test::same_image(*ours, grey_with_alpha_as_bgra(samples)));
      break;
  }
}

constexpr std::uint16_t rgb = PHOTOMETRIC_RGB, palette = PHOTOMETRIC_PALETTE, white = PHOTOMETRIC_MINISWHITE;
constexpr std::uint16_t cmyk = PHOTOMETRIC_SEPARATED, logluv = PHOTOMETRIC_LOGLUV;
constexpr std::uint16_t lzw = COMPRESSION_LZW, deflate = COMPRESSION_ADOBE_DEFLATE, jpeg = COMPRESSION_JPEG;
constexpr std::uint16_t zstd = COMPRESSION_ZSTD, sgilog = COMPRESSION_SGILOG;
constexpr std::uint16_t floats = SAMPLEFORMAT_IEEEFP, signed_ints = SAMPLEFORMAT_INT, separate = PLANARCONFIG_SEPARATE;
constexpr std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA, differencing = PREDICTOR_HORIZONTAL;
constexpr std::uint16_t float_differencing = PREDICTOR_FLOATINGPOINT;

// Every kind of 1- and 8-bit image that libtiff's RGBA interface reads, in strips of three rows
// (the last one short) or tiles the image is no multiple of.
TEST(TiffDecoder, EightBitImagesAreOpenCvsImages) {
  using enum Expect;
  const Variant variants[] = {
      {"grey", 1, CV_8U, same, {}},
      {"grey, LZW", 1, CV_8U, same, {.compression = lzw, .predictor = differencing}},
      {"RGB, Deflate", 3, CV_8U, same, {.photometric = rgb, .compression = deflate, .predictor = differencing}},
      {"RGBA, PackBits",
       4,
       CV_8U,
       same,
       {.photometric = rgb, .compression = COMPRESSION_PACKBITS, .extra_sample = alpha}},
      {"RGBA, associated alpha", 4, CV_8U, same, {.photometric = rgb, .extra_sample = EXTRASAMPLE_ASSOCALPHA}},
      {"grey and alpha", 2, CV_8U, grey_with_alpha, {.extra_sample = alpha}},
      {"palette", 1, CV_8U, same, {.photometric = palette}},
      {"4-bit palette", 1, CV_8U, refused_as_opencv, {.bits = 4, .photometric = palette}},
      {"4-bit grey", 1, CV_8U, refused_as_opencv, {.bits = 4}},
      {"minimum is white", 1, CV_8U, same, {.photometric = white}},
      {"bilevel, minimum is white, CCITT G4",
       1,
       CV_8U,
       same,
       {.bits = 1, .photometric = white, .compression = COMPRESSION_CCITTFAX4}},
      {"bilevel", 1, CV_8U, same, {.bits = 1}},
      {"signed grey", 1, CV_8S, same, {.sample_format = signed_ints}},
      {"CMYK", 4, CV_8U, same, {.photometric = cmyk}},
      {"CIE L*a*b*", 3, CV_8U, same, {.photometric = PHOTOMETRIC_CIELAB}},
      {"YCbCr, JPEG", 3, CV_8U, same, {.compression = jpeg, .rows_per_strip = 16, .jpeg_ycbcr = true}},
      {"grey, JPEG", 1, CV_8U, same, {.compression = jpeg, .rows_per_strip = 16}},
      {"RGB, ZSTD", 3, CV_8U, same, {.photometric = rgb, .compression = zstd, .predictor = differencing}},
      {"RGB, LZMA", 3, CV_8U, same, {.photometric = rgb, .compression = COMPRESSION_LZMA}},
      {"RGB, WebP", 3, CV_8U, same, {.photometric = rgb, .compression = COMPRESSION_WEBP}},
      {"RGB in separate planes", 3, CV_8U, same, {.photometric = rgb, .planar = separate}},
      // OpenCV reads from memory without mapping it, and libtiff 4.5 then takes an uncompressed
      // tile's byte count for wrong: OpenCV reads such a file only from a file.
      {"RGB in 16x16 tiles",
       3,
       CV_8U,
       same_as_reference,
       {.photometric = rgb, .tile_width = 16, .tile_height = 16},
       {.photometric = rgb}},
      {"RGB in 32x16 LZW tiles",
       3,
       CV_8U,
       same,
       {.photometric = rgb, .compression = lzw, .tile_width = 32, .tile_height = 16}},
      {"RGBA in Deflate tiles of planes",
       4,
       CV_8U,
       same,
       {.photometric = rgb,
        .planar = separate,
        .compression = deflate,
        .extra_sample = alpha,
        .tile_width = 16,
        .tile_height = 32}},
      {"grey in a strip taller than the image", 1, CV_8U, same, {.rows_per_strip = 1000}},
      {"RGB, BigTIFF", 3, CV_8U, same, {.photometric = rgb, .big_tiff = true}},
      {"grey and two more samples", 3, CV_8U, same, {}},
      {"RGB of two samples", 2, CV_8U, refused_as_opencv, {.photometric = rgb}},
      {"RGBA and a fifth sample", 5, CV_8U, refused_as_opencv, {.photometric = rgb, .extra_sample = alpha}},
  };
  std::uint64_t seed = 1;
  for (const Variant& variant : variants) check(variant, seed++);
}

// 16-, 32- and 64-bit images, read as their stored samples, and LogLuv as floats.
TEST(TiffDecoder, WideSamplesAreOpenCvsImages) {
  using enum Expect;
  const Variant variants[] = {
      {"grey 16-bit", 1, CV_16U, same, {.bits = 16}},
      {"grey 16-bit, big-endian, LZW",
       1,
       CV_16U,
       same,
       {.bits = 16, .compression = lzw, .predictor = differencing, .big_endian = true}},
      {"RGB 16-bit, LZW",
       3,
       CV_16U,
       same,
       {.bits = 16, .photometric = rgb, .compression = lzw, .predictor = differencing}},
      // OpenCV reads planes as if their samples were interleaved.
      {"RGB 16-bit in planes",
       3,
       CV_16U,
       same_as_reference,
       {.bits = 16, .photometric = rgb, .planar = separate},
       {.bits = 16, .photometric = rgb}},
      {"RGBA 16-bit, Deflate",
       4,
       CV_16U,
       same,
       {.bits = 16, .photometric = rgb, .compression = deflate, .extra_sample = alpha}},
      {"grey and alpha 16-bit", 2, CV_16U, grey_with_alpha, {.bits = 16, .extra_sample = alpha}},
      {"signed grey 16-bit", 1, CV_16S, same, {.bits = 16, .sample_format = signed_ints}},
      {"RGB 16-bit in Deflate tiles",
       3,
       CV_16U,
       same,
       {.bits = 16, .photometric = rgb, .compression = deflate, .tile_width = 16, .tile_height = 16}},
      {"RGB 16-bit, big-endian, in tiles of planes",
       3,
       CV_16U,
       same_as_reference,
       {.bits = 16, .photometric = rgb, .planar = separate, .tile_width = 32, .tile_height = 16, .big_endian = true},
       {.bits = 16, .photometric = rgb}},
      {"RGB 16-bit, ZSTD",
       3,
       CV_16U,
       same,
       {.bits = 16, .photometric = rgb, .compression = zstd, .predictor = differencing}},
      // OpenCV mixes the grey and the samples beside it as if they were B, G and R.
      {"grey and two more samples 16-bit", 3, CV_16U, refused, {.bits = 16}},
      {"CMYK 16-bit", 4, CV_16U, refused_as_opencv, {.bits = 16, .photometric = cmyk}},
      {"palette 16-bit", 1, CV_16U, refused_as_opencv, {.bits = 16, .photometric = palette}},
      {"half-float grey", 1, CV_16U, refused_as_opencv, {.bits = 16, .sample_format = floats}},
      {"float grey", 1, CV_32F, same, {.bits = 32, .sample_format = floats}},
      {"float RGB, Deflate",
       3,
       CV_32F,
       same,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = floats,
        .compression = deflate,
        .predictor = float_differencing}},
      {"float RGB, big-endian, LZW",
       3,
       CV_32F,
       same,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = floats,
        .compression = lzw,
        .predictor = float_differencing,
        .big_endian = true}},
      {"float RGBA", 4, CV_32F, same, {.bits = 32, .photometric = rgb, .sample_format = floats, .extra_sample = alpha}},
      {"float grey and alpha",
       2,
       CV_32F,
       grey_with_alpha,
       {.bits = 32, .sample_format = floats, .extra_sample = alpha}},
      {"float RGB in planes",
       3,
       CV_32F,
       same_as_reference,
       {.bits = 32, .photometric = rgb, .sample_format = floats, .planar = separate},
       {.bits = 32, .photometric = rgb, .sample_format = floats}},
      {"float RGB in tiles",
       3,
       CV_32F,
       same,
       {.bits = 32, .photometric = rgb, .sample_format = floats, .tile_width = 16, .tile_height = 16}},
      {"float RGB, LERC",
       3,
       CV_32F,
       same,
       {.bits = 32, .photometric = rgb, .sample_format = floats, .compression = COMPRESSION_LERC}},
      {"LogLuv", 3, CV_32F, same, {.bits = 32, .photometric = logluv, .sample_format = floats, .compression = sgilog}},
      {"LogLuv, 24-bit",
       3,
       CV_32F,
       same,
       {.bits = 32, .photometric = logluv, .sample_format = floats, .compression = COMPRESSION_SGILOG24}},
      {"double grey", 1, CV_64F, same, {.bits = 64, .sample_format = floats}},
      {"double grey, Deflate",
       1,
       CV_64F,
       same,
       {.bits = 64, .sample_format = floats, .compression = deflate, .predictor = differencing}},
      {"double RGB", 3, CV_64F, refused_as_opencv, {.bits = 64, .photometric = rgb, .sample_format = floats}},
      {"32-bit integer grey", 1, CV_32S, same, {.bits = 32, .sample_format = signed_ints}},
      {"32-bit integer RGB",
       3,
       CV_32S,
       refused_as_opencv,
       {.bits = 32, .photometric = rgb, .sample_format = signed_ints}},
      {"32-bit unsigned grey", 1, CV_32S, refused_as_opencv, {.bits = 32}},
  };
  std::uint64_t seed = 100;
  for (const Variant& variant : variants) check(variant, seed++);
}

// The stored samples as the reader gives them: grey as it is, RGB and RGBA as BGR and BGRA.
cv::Mat as_bgr(const cv::Mat& samples) {
  cv::Mat image = samples.clone();
  if (samples.channels() >= 3)
    cv::cvtColor(samples, image, samples.channels() == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
  return image;
}

// 10-, 12- and 14-bit samples, which OpenCV unpacked into the high bits of 16-bit ones. Where
// OpenCV misreads them (planes, and rows that end between bytes) the samples themselves, so
// scaled, are what the reader gives.
TEST(TiffDecoder, PackedSamplesAreOpenCvsImages) {
  struct Packed {
    std::string name;
    int samples;
    TiffStorage storage;
  };
  const Packed layouts[] = {
      {"grey", 1, {}},
      {"RGB, LZW", 3, {.photometric = rgb, .compression = lzw}},
      {"RGBA, Deflate", 4, {.photometric = rgb, .compression = deflate, .extra_sample = alpha}},
      {"RGB, big-endian, in tiles", 3, {.photometric = rgb, .tile_width = 16, .tile_height = 16, .big_endian = true}},
      {"RGB in planes", 3, {.photometric = rgb, .planar = separate}},
      {"grey in a strip taller than the image", 1, {.rows_per_strip = 1000}},
  };
  std::uint64_t seed = 300;
  for (const int bits : {10, 12, 14}) {
    for (Packed layout : layouts) {
      layout.storage.bits = static_cast<std::uint16_t>(bits);
      for (const int width : {40, 37}) {
        SCOPED_TRACE(testing::Message() << layout.name << ", " << bits << "-bit, " << width << " wide");
        const cv::Mat samples = test::random_samples(rows, width, layout.samples, bits, CV_16U, seed++);
        const Bytes bytes = test::write_tiff(samples, layout.storage);
        const auto ours = decoded_quietly(bytes);
        ASSERT_TRUE(ours) << ours.error();
        EXPECT_TRUE(test::same_image(*ours, as_bgr(samples * (1 << (16 - bits)))));
        // OpenCV reads planes as if their samples were interleaved.
        if (width % 2 == 0 && layout.storage.planar != separate) {
          SCOPED_TRACE("OpenCV");
          const cv::Mat theirs = opencv_decoded(bytes);
          EXPECT_TRUE(test::same_image(*ours, theirs));
        }
      }
    }
  }
  // OpenCV turned negative signed samples of these sizes into the largest value, grey with more
  // samples into BGR, and took anything but grey, RGB and RGBA through libtiff's RGBA interface,
  // which reads none.
  const Variant refused_variants[] = {
      {"signed grey 12-bit", 1, CV_16S, Expect::refused, {.bits = 12, .sample_format = signed_ints}},
      {"CMYK 12-bit", 4, CV_16U, Expect::refused_as_opencv, {.bits = 12, .photometric = cmyk}},
      {"grey and two more samples 10-bit", 3, CV_16U, Expect::refused, {.bits = 10}},
  };
  for (const Variant& variant : refused_variants) check(variant, seed++);
}

// Minimum-is-white grey is turned round at every integer depth that is read: each grey sample is
// the depth's white less the sample of the same file tagged minimum-is-black. White is the
// largest value of 1- and 8-bit grey (libtiff's RGBA interface turns these round) and of the high
// bits that 10 to 16 bits fill; -1 for signed samples, whose bits are all flipped. Alpha is kept.
TEST(TiffDecoder, MinimumIsWhiteGreyIsTurnedRoundAtEveryDepth) {
  struct Depth {
    int bits;
    int depth;  // of the samples written
    std::uint16_t format;
    double white;  // of the decoded samples
  };
  constexpr std::uint16_t unsigned_ints = SAMPLEFORMAT_UINT;
  const Depth depths[] = {{1, CV_8U, unsigned_ints, 255},     {8, CV_8U, unsigned_ints, 255},
                          {8, CV_8S, signed_ints, -1},        {10, CV_16U, unsigned_ints, 65472},
                          {12, CV_16U, unsigned_ints, 65520}, {14, CV_16U, unsigned_ints, 65532},
                          {16, CV_16U, unsigned_ints, 65535}, {16, CV_16S, signed_ints, -1}};
  struct Form {
    const char* name;
    int samples;
    TiffStorage storage;
  };
  const Form forms[] = {{"grey", 1, {}},
                        {"grey in LZW tiles", 1, {.compression = lzw, .tile_width = 16, .tile_height = 16}},
                        {"grey and alpha", 2, {.extra_sample = alpha}}};
  std::uint64_t seed = 600;
  for (const Depth& d : depths) {
    for (const Form& form : forms) {
      // libtiff's RGBA interface takes no bilevel grey with alpha.
      if (d.bits == 1 && form.samples == 2) continue;
      SCOPED_TRACE(testing::Message() << form.name << ", " << d.bits << "-bit"
                                      << (d.format == signed_ints ? " signed" : ""));
      TiffStorage black = form.storage;
      black.bits = static_cast<std::uint16_t>(d.bits);
      black.sample_format = d.format;
      TiffStorage turned = black;
      turned.photometric = white;
      const cv::Mat samples = test::random_samples(rows, columns, form.samples, d.bits, d.depth, seed++);
      const auto blacks = decoded_quietly(test::write_tiff(samples, black));
      const auto whites = decoded_quietly(test::write_tiff(samples, turned));
      ASSERT_TRUE(blacks) << blacks.error();
      ASSERT_TRUE(whites) << whites.error();
      ASSERT_EQ(whites->type(), blacks->type());
      cv::Mat expected, found;
      blacks->convertTo(expected, CV_64F);
      whites->convertTo(found, CV_64F);
      const int channels = expected.channels();
      auto* value = expected.ptr<double>();
      for (std::size_t i = 0; i < expected.total() * static_cast<std::size_t>(channels); ++i) {
        // Grey is in every channel of grey, and in B, G and R of grey with alpha.
        if (channels == 1 || static_cast<int>(i % static_cast<std::size_t>(channels)) < 3)
          value[i] = d.white - value[i];
      }
      EXPECT_EQ(cv::norm(found, expected, cv::NORM_INF), 0.0);
    }
  }
}

// LogL is its luminance in float grey, as libtiff's SGILog codec decodes it: within the codec's
// steps (2^(1/256) of the luminance) of what was written, and what libtiff's own RGBA conversion
// makes of it: 256 √Y in 8 bits, 255 from 1 up.
TEST(TiffDecoder, LogLIsItsLuminanceInFloatGrey) {
  cv::Mat luminance(rows, columns, CV_32F);
  cv::RNG(700).fill(luminance, cv::RNG::UNIFORM, 0.001, 2.0);
  const TiffStorage logl{.bits = 32, .photometric = PHOTOMETRIC_LOGL, .sample_format = floats, .compression = sgilog};
  TiffStorage logl_tiles = logl;
  logl_tiles.tile_width = logl_tiles.tile_height = 16;
  for (const TiffStorage& storage : {logl, logl_tiles}) {
    SCOPED_TRACE(storage.tile_width == 0 ? "strips" : "tiles");
    const Bytes bytes = test::write_tiff(luminance, storage);
    const auto ours = decoded_quietly(bytes);
    ASSERT_TRUE(ours) << ours.error();
    ASSERT_EQ(ours->type(), CV_32FC1);
    const cv::Mat libtiffs = test::libtiff_rgba(bytes);
    ASSERT_EQ(libtiffs.size(), ours->size());
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        const double decoded = ours->at<float>(y, x), written = luminance.at<float>(y, x);
        EXPECT_NEAR(decoded / written, 1.0, 0.002) << x << ", " << y;
        const cv::Vec4b converted = libtiffs.at<cv::Vec4b>(y, x);
        const int eight_bit = decoded >= 1.0 ? 255 : static_cast<int>(256.0 * std::sqrt(decoded));
        EXPECT_NEAR(converted[0], eight_bit, 1) << x << ", " << y;
      }
    }
  }
}

// libtiff's SGILog codec delivers 32-bit floats whatever BitsPerSample says: LogL and LogLuv that
// say 8, 12 or 16 bits give the floats of the same data saying 32.
TEST(TiffDecoder, LogLAndLogLuvGiveFloatsWhateverBitsPerSampleSays) {
  for (const std::string kind : {"logl", "logluv"}) {
    const auto reference =
        decoded_quietly(hostile(kind == "logl" ? "tiff-logl.tif" : "tiff-logluv-32-bits-per-sample.tif").bytes);
    ASSERT_TRUE(reference) << reference.error();
    for (const int bits : {8, 12, 16}) {
      const std::string name = "tiff-" + kind + "-" + std::to_string(bits) + "-bits-per-sample.tif";
      SCOPED_TRACE(name);
      const auto ours = decoded_quietly(hostile(name).bytes);
      ASSERT_TRUE(ours) << ours.error();
      EXPECT_TRUE(test::same_image(*ours, *reference));
    }
  }
}

// PixarLog decodes a strip through a buffer of its own, 16-bit values of the image's width by the
// rows of a strip (of 384 rows of 512 RGB pixels here), which the working memory counts: 16-bit
// and float strips are OpenCV's images.
TEST(TiffDecoder, PixarLogIsChargedItsOwnBufferOfAStrip) {
  for (const char* name : {"tiff-pixarlog-16-bit-rgb-strip.tif", "tiff-pixarlog-float-rgb-strip.tif"}) {
    SCOPED_TRACE(name);
    const Bytes& bytes = hostile(name).bytes;
    const auto info = image_codecs::inspect(bytes);
    ASSERT_TRUE(info) << info.error();
    EXPECT_GE(info->working_bytes, 512u * 384 * 3 * 2);
    const auto ours = decoded_quietly(bytes);
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_EQ(ours->depth(), info->bits == 16 ? CV_16U : CV_32F);
    EXPECT_TRUE(test::same_image(*ours, opencv_decoded(bytes)));
  }
}

// CMYK with alpha as ImageMagick writes it (five 8-bit samples, LZW) is libtiff's conversion,
// which leaves the alpha out: opaque BGRA, the same as the CMYK of its first four samples.
TEST(TiffDecoder, CmykWithAlphaIsLibtiffsConversion) {
  const cv::Mat samples = test::random_samples(rows, columns, 5, 8, CV_8U, 500);
  cv::Mat first_four(samples.size(), CV_8UC4);
  constexpr int first_four_channels[] = {0, 0, 1, 1, 2, 2, 3, 3};
  cv::mixChannels(&samples, 1, &first_four, 1, first_four_channels, 4);
  const TiffStorage storages[] = {
      {.photometric = cmyk, .compression = lzw, .extra_sample = alpha},
      {.photometric = cmyk, .extra_sample = EXTRASAMPLE_ASSOCALPHA, .tile_width = 16, .tile_height = 32},
  };
  for (const TiffStorage& storage : storages) {
    SCOPED_TRACE(storage.tile_width == 0 ? "LZW strips" : "tiles");
    const Bytes bytes = test::write_tiff(samples, storage);
    const auto ours = decoded_quietly(bytes);
    ASSERT_TRUE(ours) << ours.error();
    const cv::Mat libtiffs = test::libtiff_rgba(bytes);
    ASSERT_FALSE(libtiffs.empty());
    cv::Mat expected;
    cv::cvtColor(libtiffs, expected, cv::COLOR_RGBA2BGRA);
    EXPECT_TRUE(test::same_image(*ours, expected));
    cv::Mat opacity;
    cv::extractChannel(*ours, opacity, 3);
    EXPECT_EQ(cv::countNonZero(opacity != 255), 0);
    TiffStorage without_alpha = storage;
    without_alpha.extra_sample = 0;
    const auto cmyk_only = decoded_quietly(test::write_tiff(first_four, without_alpha));
    ASSERT_TRUE(cmyk_only) << cmyk_only.error();
    EXPECT_TRUE(test::same_image(*ours, *cmyk_only));
  }
}

// Forms that libtiff has no decoder or conversion for are refused as forms that are not read,
// named, never as damage: at inspection where the header shows them, else in libtiff's words as
// it starts to decode.
TEST(TiffDecoder, FormsLibtiffCannotDecodeAreRefusedAsNotRead) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool at_inspection;
    std::string words;
  };
  const auto written = [](int samples, int bits, const TiffStorage& storage) {
    return test::write_tiff(test::random_samples(rows, columns, samples, bits, CV_8U, 800), storage);
  };
  const Bytes deflated = test::zlib_run(32, 0, 0);
  const Case cases[] = {
      {"1-bit RGB", written(3, 1, {.bits = 1, .photometric = rgb}), true,
       "the TIFF holds 1-bit RGB with 3 samples per pixel (libtiff: Sorry, can not handle image), which is not read"},
      {"1-bit CMYK", written(4, 1, {.bits = 1, .photometric = cmyk}), true, "1-bit separated (CMYK) with 4 samples"},
      {"CMYK and alpha in separate planes",
       written(5, 8, {.photometric = cmyk, .planar = separate, .extra_sample = alpha}), true,
       "8-bit separated (CMYK) with 5 samples per pixel in separate planes"},
      {"8-bit grey of an unknown compression", test::row_of_four({8}, 12345, PREDICTOR_NONE, Bytes(4, 1)), true,
       "the TIFF holds data of compression scheme 12345, which libtiff has no decoder for, which is not read"},
      {"16-bit grey of an unknown compression", test::row_of_four({16}, 12345, PREDICTOR_NONE, Bytes(8, 1)), true,
       "compression scheme 12345"},
      {"RGB of 5, 6 and 5 bits", test::row_of_four({5, 6, 5}, COMPRESSION_NONE, PREDICTOR_NONE, Bytes(8, 1)), true,
       "(libtiff: TIFFReadDirectory: Cannot handle different values per sample for \"BitsPerSample\")"},
      {"LogL in the 24-bit scheme",
       test::write_tiff(
           cv::Mat(rows, columns, CV_32F, cv::Scalar(0.5)),
           {.bits = 32, .photometric = PHOTOMETRIC_LOGL, .sample_format = floats, .compression = COMPRESSION_SGILOG24}),
       true, "LogL data in compression scheme 34677"},
      {"12-bit grey, differenced", test::row_of_four({12}, deflate, differencing, deflated), false,
       "Horizontal differencing \"Predictor\" not supported with 12-bit samples"},
      {"1-bit grey, differenced", test::row_of_four({1}, deflate, differencing, deflated), false,
       "not supported with 1-bit samples"},
      {"16-bit integers, float differencing", test::row_of_four({16}, deflate, float_differencing, deflated), false,
       "Floating point \"Predictor\" not supported"},
      {"8-bit grey in CCITT G4", test::row_of_four({8}, COMPRESSION_CCITTFAX4, PREDICTOR_NONE, Bytes(4, 0)), false,
       "Bits/sample must be 1 for Group 3/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = image_codecs::inspect(c.bytes);
    EXPECT_EQ(!info, c.at_inspection) << (info ? "inspected" : info.error());
    const auto ours = decoded_quietly(c.bytes);
    ASSERT_FALSE(ours) << "decoded";
    EXPECT_TRUE(ours.error().starts_with("the TIFF holds ")) << ours.error();
    EXPECT_TRUE(ours.error().ends_with(", which is not read")) << ours.error();
    EXPECT_NE(ours.error().find(c.words), std::string::npos) << ours.error();
  }
}

// Every orientation, in strips and tiles, through both routes: OpenCV's reader puts each upright
// (turning orientations 5 to 8, which swaps width and height). (It mirrors each tile of 1- and
// 8-bit images in place, which the next test sets right.)
TEST(TiffDecoder, OrientationsAreOpenCvs) {
  using enum Expect;
  const Variant layouts[] = {
      {"RGB in strips", 3, CV_8U, same, {.photometric = rgb}},
      {"RGB 16-bit in strips", 3, CV_16U, same, {.bits = 16, .photometric = rgb}},
      {"float grey in tiles",
       1,
       CV_32F,
       same,
       {.bits = 32, .sample_format = floats, .tile_width = 16, .tile_height = 16}},
      {"LogLuv", 3, CV_32F, same, {.bits = 32, .photometric = logluv, .sample_format = floats, .compression = sgilog}},
  };
  std::uint64_t seed = 200;
  for (Variant variant : layouts) {
    const std::string name = variant.name;
    for (std::uint16_t orientation = ORIENTATION_TOPRIGHT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
      variant.name = name + ", orientation " + std::to_string(orientation);
      variant.storage.orientation = orientation;
      check(variant, seed++);
    }
  }
}

// libtiff's own conversion of the whole image (TIFFReadRGBAImageOriented, top row first) in the
// channels the reader gives: grey (which libtiff gives in R, G and B), BGR or BGRA.
cv::Mat libtiffs_image(const Bytes& bytes, int channels) {
  const cv::Mat rgba = test::libtiff_rgba(bytes);
  cv::Mat image;
  if (rgba.empty()) return image;
  if (channels == 1) {
    cv::extractChannel(rgba, image, 0);
  } else {
    cv::cvtColor(rgba, image, channels == 3 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGBA2BGRA);
  }
  return image;
}

// libtiff's conversion does not turn an image: it reads orientations 5 to 8 as 1 to 4, 5 as
// stored and the others mirrored as those are. Turned upright, that is transposed, and for 6 and 8
// mirrored both ways too.
cv::Mat turned_upright(const cv::Mat& converted, std::uint16_t orientation) {
  if (orientation < ORIENTATION_LEFTTOP) return converted;
  cv::Mat image;
  cv::transpose(converted, image);
  if (orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_LEFTBOT) cv::flip(image, image, -1);
  return image;
}

// Tiled 1- and 8-bit images in every orientation are libtiff's conversion of the whole image, and
// the same picture as in strips: the RGBA interface mirrors each tile of an image stored right to
// left within the tile, which the reader then places where it lies in the mirrored image.
TEST(TiffDecoder, TiledOrientationsAreLibtiffsConversionOfTheWholeImage) {
  struct Layout {
    const char* name;
    int samples;
    int rows, columns;
    TiffStorage storage;
  };
  const Layout layouts[] = {
      {"RGB in 16x16 tiles", 3, 37, 53, {.photometric = rgb, .tile_width = 16, .tile_height = 16}},
      {"grey in LZW tiles", 1, rows, columns, {.compression = lzw, .tile_width = 32, .tile_height = 16}},
      {"bilevel in tiles", 1, rows, columns, {.bits = 1, .tile_width = 32, .tile_height = 16}},
      {"palette in tiles", 1, rows, columns, {.photometric = palette, .tile_width = 16, .tile_height = 16}},
  };
  std::uint64_t seed = 900;
  for (const Layout& layout : layouts) {
    const cv::Mat samples =
        test::random_samples(layout.rows, layout.columns, layout.samples, layout.storage.bits, CV_8U, seed++);
    for (std::uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
      SCOPED_TRACE(testing::Message() << layout.name << ", orientation " << orientation);
      TiffStorage tiles = layout.storage;
      tiles.orientation = orientation;
      const Bytes bytes = test::write_tiff(samples, tiles);
      const auto ours = decoded_quietly(bytes);
      ASSERT_TRUE(ours) << ours.error();
      const cv::Mat libtiffs = libtiffs_image(bytes, ours->channels());
      ASSERT_FALSE(libtiffs.empty());
      EXPECT_TRUE(test::same_image(*ours, turned_upright(libtiffs, orientation)));
      TiffStorage strips = tiles;
      strips.tile_width = strips.tile_height = 0;
      const auto in_strips = decoded_quietly(test::write_tiff(samples, strips));
      ASSERT_TRUE(in_strips) << in_strips.error();
      EXPECT_TRUE(test::same_image(*ours, *in_strips));
    }
  }
  for (const auto& [name, orientation] : {std::pair{"tiff-rgb-tiles-right-to-left.tif", ORIENTATION_TOPRIGHT},
                                          std::pair{"tiff-bilevel-tiles-turned.tif", ORIENTATION_RIGHTTOP}}) {
    SCOPED_TRACE(name);
    const Bytes& bytes = hostile(name).bytes;
    const auto ours = decoded_quietly(bytes);
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_TRUE(test::same_image(*ours, turned_upright(libtiffs_image(bytes, ours->channels()), orientation)));
  }
}

// Palettes of 1 and 8 bits, in strips and tiles, give their colours as libtiff converts them (OpenCV
// gave 1-bit ones as grey); so does a colour map of 8-bit values, which libtiff takes for such, and
// ImageMagick's 1-bit palette of one pixel.
TEST(TiffDecoder, PalettesGiveTheirColoursAsLibtiffConvertsThem) {
  std::vector<std::pair<std::string, Bytes>> files;
  std::uint64_t seed = 950;
  for (const std::uint16_t bits : {1, 8}) {
    for (const std::uint32_t tile : {0, 16}) {
      const TiffStorage storage{.bits = bits, .photometric = palette, .tile_width = tile, .tile_height = tile};
      files.emplace_back(std::to_string(bits) + (tile == 0 ? "-bit palette in strips" : "-bit palette in tiles"),
                         test::write_tiff(test::random_samples(rows, columns, 1, bits, CV_8U, seed++), storage));
    }
  }
  for (const char* name : {"tiff-palette-of-8-bit-colour-map.tif", "tiff-1-bit-palette-pixel.tif"}) {
    files.emplace_back(name, hostile(name).bytes);
  }
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const auto ours = decoded_quietly(bytes);
    ASSERT_TRUE(ours) << ours.error();
    const cv::Mat libtiffs = libtiffs_image(bytes, 3);
    ASSERT_FALSE(libtiffs.empty());
    EXPECT_TRUE(test::same_image(*ours, libtiffs));
  }
  const auto pixel = decoded_quietly(hostile("tiff-1-bit-palette-pixel.tif").bytes);
  ASSERT_TRUE(pixel) << pixel.error();
  EXPECT_EQ(pixel->at<cv::Vec3b>(0, 0), cv::Vec3b(163, 105, 112));
}

// What OpenCV's own writer makes: LZW with differencing for 8 and 16 bits, float grey
// uncompressed in one strip (which libtiff reads in strips of 8 kB when it is larger), float
// colour as LogLuv.
TEST(TiffDecoder, OpenCvsOwnTiffsDecodeAsOpenCvDecodesThem) {
  for (const cv::Size size : {cv::Size(columns, rows), cv::Size(300, 200)}) {
    for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_16UC3, CV_16UC4, CV_32FC1, CV_32FC3}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << size);
      cv::Mat image(size, type);
      cv::randu(image, 0.0, CV_MAT_DEPTH(type) == CV_8U ? 256.0 : CV_MAT_DEPTH(type) == CV_16U ? 65536.0 : 4.0);
      Bytes bytes;
      ASSERT_TRUE(cv::imencode(".tiff", image, bytes));
      const auto ours = decoded_quietly(bytes);
      ASSERT_TRUE(ours) << ours.error();
      EXPECT_TRUE(test::same_image(*ours, opencv_decoded(bytes)));
    }
  }
}

// Strips and tiles of ordinary sizes take little working memory beside the image.
TEST(TiffDecoder, OrdinaryStripsAndTilesTakeLittleWorkingMemory) {
  cv::Mat frame(1080, 1920, CV_16UC3, cv::Scalar(1000, 20000, 40000));
  Bytes strips;
  ASSERT_TRUE(cv::imencode(".tiff", frame, strips));
  const TiffStorage tiles{.photometric = rgb, .compression = lzw, .tile_width = 512, .tile_height = 512};
  for (const Bytes& ordinary : {strips, test::write_tiff(test::random_samples(700, 1100, 3, 8, CV_8U, 1), tiles)}) {
    const auto info = image_codecs::inspect(ordinary);
    ASSERT_TRUE(info) << info.error();
    EXPECT_LT(info->working_bytes, 20'000'000u);
  }
}

// libtiff reports a strip that decodes short of its rows and carries on: OpenCV's image has black
// rows where the strip gave out.
TEST(TiffDecoder, StripsThatEndEarlyAreRefused) {
  for (const char* name :
       {"tiff-deflate-strip-of-one-row.tif", "tiff-lzw-strip-of-one-row.tif", "tiff-packbits-strip-of-one-row.tif"}) {
    SCOPED_TRACE(name);
    const Bytes& bytes = hostile(name).bytes;
    const cv::Mat theirs = opencv_decoded(bytes);
    ASSERT_EQ(theirs.size(), cv::Size(7, 5));
    EXPECT_EQ(cv::countNonZero(theirs.rowRange(1, 5)), 0);
    const auto ours = decoded_quietly(bytes);
    ASSERT_FALSE(ours);
    EXPECT_TRUE(ours.error().starts_with("the TIFF data is damaged or cut short (libtiff: ")) << ours.error();
  }
}

// libtiff leaves out a tag of a type it cannot take and reads the image as one without it: for a
// tag the pixels do not depend on that is the file's image, for its Predictor it would be the
// strip's differences.
TEST(TiffDecoder, ATagLeftOutIsDamageOnlyWhereThePixelsDependOnIt) {
  const auto sound = decoded_quietly(hostile("tiff-page-number-of-a-type-libtiff-leaves-out.tif").bytes);
  ASSERT_TRUE(sound) << sound.error();
  const cv::Mat& image = *sound;
  ASSERT_EQ(image.type(), CV_8UC1);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin<std::uint8_t>(), image.end<std::uint8_t>()),
            (std::vector<std::uint8_t>{10, 20, 30, 40}));
  const auto damaged = decoded_quietly(hostile("tiff-predictor-of-a-type-libtiff-leaves-out.tif").bytes);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), "the TIFF data is damaged or cut short (libtiff: TIFFFetchNormalTag: Incompatible type for \"Predictor\"; tag ignored)");

  // A colour map met before the bits a sample: libtiff ignores it and converts the indices as grey.
  const Bytes& in_order = hostile("tiff-colour-map-after-its-bits-per-sample.tif").bytes;
  const auto colours = decoded_quietly(in_order);
  ASSERT_TRUE(colours) << colours.error();
  EXPECT_TRUE(test::same_image(*colours, libtiffs_image(in_order, 3)));
  const Bytes& map_first = hostile("tiff-colour-map-before-its-bits-per-sample.tif").bytes;
  EXPECT_FALSE(test::same_image(libtiffs_image(map_first, 3), libtiffs_image(in_order, 3)));
  const auto grey = decoded_quietly(map_first);
  ASSERT_FALSE(grey);
  EXPECT_EQ(grey.error(),
            "the TIFF data is damaged or cut short (libtiff: TIFFReadDirectory: Ignoring ColorMap since BitsPerSample "
            "tag not found)");
}

// libtiff leaves out a YCbCr or CIE L*a*b* tag of the wrong count, and converts by its default
// instead (YCbCr subsampled [2, 2] in full-range Rec. 601, a D50 white): each such file is refused
// naming the tag, where its twin of the right counts is libtiff's conversion of it. libtiff's
// conversion of each damaged file differs from the twin's, so that each shows the fault. A page
// number of the wrong count is left out as harmlessly as one of the wrong type.
TEST(TiffDecoder, TagsOfAWrongCountThatThePixelsDependOnAreDamage) {
  struct Case {
    const char* damaged;
    const char* twin;
    const char* tag;
  };
  for (const Case& c : {
           Case{"tiff-ycbcr-subsampling-of-one-value.tif", "tiff-ycbcr-stored-as-it-is.tif", "YCbCrSubsampling"},
           Case{"tiff-ycbcr-subsampling-of-three-values.tif", "tiff-ycbcr-stored-as-it-is.tif", "YCbCrSubsampling"},
           Case{"tiff-ycbcr-coefficients-of-two-values.tif", "tiff-ycbcr-stored-as-it-is.tif", "YCbCrCoefficients"},
           Case{"tiff-ycbcr-reference-of-five-values.tif", "tiff-ycbcr-stored-as-it-is.tif", "ReferenceBlackWhite"},
           Case{"tiff-cielab-white-point-of-one-value.tif", "tiff-cielab-of-its-white-point.tif", "WhitePoint"},
       }) {
    SCOPED_TRACE(c.damaged);
    const Bytes& twin = hostile(c.twin).bytes;
    const auto sound = decoded_quietly(twin);
    ASSERT_TRUE(sound) << sound.error();
    const cv::Mat libtiffs = libtiffs_image(twin, 3);
    EXPECT_TRUE(test::same_image(*sound, libtiffs));
    const Bytes& damaged = hostile(c.damaged).bytes;
    EXPECT_FALSE(test::same_image(libtiffs_image(damaged, 3), libtiffs)) << "libtiff converts it as its twin";
    const auto refused = decoded_quietly(damaged);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("the TIFF data is damaged or cut short (libtiff: ")) << refused.error();
    EXPECT_NE(refused.error().find('"' + std::string(c.tag) + '"'), std::string::npos) << refused.error();
  }
  const auto page = decoded_quietly(hostile("tiff-page-number-of-one-value.tif").bytes);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(std::vector<std::uint8_t>(page->begin<std::uint8_t>(), page->end<std::uint8_t>()),
            (std::vector<std::uint8_t>{10, 20, 30, 40}));
}

// Where a strip's byte count is missing, 0 or wrong, libtiff sizes the strip itself and reads
// whatever bytes lie there. A strip whose own count falls short of its rows ends early; one that
// would be read into the directory or into its tags' values holds fewer rows than it declares.
// Each is refused with its reason, as the header is read. A whole strip of any such count is its
// own pixels, which count up from 0 in these files.
TEST(TiffDecoder, StripsLibtiffSizesItselfRenderOnlyFromTheirOwnBytes) {
  struct Case {
    const char* name;
    const char* refusal;  // none: it renders
  };
  for (const Case& c : {
           Case{"tiff-strip-of-half-its-rows.tif",
                "strip 0 ends early: its byte count gives 8 of the 16 bytes its rows take"},
           Case{"tiff-strip-of-half-its-rows-before-a-description.tif",
                "strip 0 ends early: its byte count gives 128 of the 256 bytes its rows take"},
           Case{"tiff-strip-of-half-its-rows-counted-zero.tif",
                "the 16 bytes that libtiff reads for strip 0 run into the directory"},
           Case{"tiff-strip-of-half-its-rows-without-byte-counts.tif",
                "the 16 bytes that libtiff reads for strip 0 run into the directory"},
           Case{"tiff-strip-of-half-its-rows-counted-zero-before-a-description.tif",
                "the 256 bytes that libtiff reads for strip 0 run into the values of the directory's tags"},
           Case{"tiff-second-of-three-strips-counted-short.tif",
                "strip 1 ends early: its byte count gives 4 of the 8 bytes its rows take"},
           Case{"tiff-whole-strip-counted-zero.tif", nullptr},
           Case{"tiff-second-of-three-strips-counted-long.tif", nullptr},
           Case{"tiff-whole-strip-without-byte-counts.tif", nullptr},
           Case{"tiff-whole-strip-counted-zero-before-a-description.tif", nullptr},
       }) {
    SCOPED_TRACE(c.name);
    const test::HostileImage& file = hostile(c.name);
    const auto image = decoded_quietly(file.bytes);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(image) << image.error();
      ASSERT_EQ(image->size(), cv::Size(static_cast<int>(file.width), static_cast<int>(file.height)));
      for (int i = 0; i < static_cast<int>(image->total()); ++i) {
        ASSERT_EQ(image->at<std::uint8_t>(i / image->cols, i % image->cols), static_cast<std::uint8_t>(i)) << i;
      }
      continue;
    }
    ASSERT_FALSE(image);
    const std::string expected =
        "the TIFF data is damaged or cut short (the first directory: " + std::string(c.refusal) + ")";
    EXPECT_EQ(image.error(), expected);
    const auto inspected = image_codecs::inspect(file.bytes);
    ASSERT_FALSE(inspected);
    EXPECT_EQ(inspected.error(), expected);
  }
}

// Whatever a single strip's byte count says (none, 0, its own length, any other) and however many
// bytes of the strip's end the file lacks (the directory following straight after), in every
// compression, the image is the one written or it is refused (a compressed strip may lose the end
// of its stream, its check or its end code, and keep every pixel); a whole strip counted 0 or not
// at all renders.
TEST(TiffDecoder, AStripOfAnyByteCountIsTheWrittenImageOrRefused) {
  const cv::Mat samples = test::random_samples(6, 5, 1, 8, CV_8U, 39);
  for (const std::uint16_t compression :
       {std::uint16_t{COMPRESSION_NONE}, std::uint16_t{COMPRESSION_PACKBITS}, lzw, deflate}) {
    const Bytes whole = test::write_tiff(samples, {.compression = compression, .rows_per_strip = 6});
    const std::uint32_t length = test::strip_length(whole);
    for (std::uint32_t cut = 0; cut < length; ++cut) {
      // Every count up to a little beyond the strip, and counts beyond the file.
      std::vector<std::optional<std::uint32_t>> counts = {std::nullopt, static_cast<std::uint32_t>(whole.size()),
                                                          1u << 20, 0xFFFFFFFF};
      for (std::uint32_t count = 0; count <= length + 8; ++count) counts.emplace_back(count);
      for (const std::optional<std::uint32_t> count : counts) {
        SCOPED_TRACE(testing::Message() << "compression " << compression << ", " << cut << " bytes cut, counted "
                                        << (count ? std::to_string(*count) : "not at all"));
        const auto image = decoded_quietly(test::with_strip_cut(whole, cut, count));
        if (cut == 0 && count.value_or(0) == 0) {
          EXPECT_TRUE(image) << image.error();
        }
        if (image) {
          EXPECT_TRUE(test::same_image(*image, samples)) << "an image of other pixels";
        }
      }
    }
  }
}

// The files of many forms, each entry of the first directory given one value more or one fewer:
// libtiff trims, leaves out or refuses the entry, or reads other bytes for its values. The image is
// the one the sound file gives, or it is refused.
TEST(TiffDecoder, AnEntryOfAnotherCountIsTheSameImageOrRefused) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const char* name : {"tiff-ycbcr-stored-as-it-is.tif", "tiff-cielab-of-its-white-point.tif",
                           "tiff-whole-strip-counted-zero-before-a-description.tif", "tiff-1-bit-palette-pixel.tif"}) {
    files.emplace_back(name, hostile(name).bytes);
  }
  struct Kind {
    const char* name;
    int samples, bits, depth;
    TiffStorage storage;
  };
  std::uint64_t seed = 1200;
  for (const Kind& kind : {
           Kind{"8-bit palette", 1, 8, CV_8U, {.photometric = palette}},
           Kind{"RGB, Deflate, differenced",
                3,
                8,
                CV_8U,
                {.photometric = rgb, .compression = deflate, .predictor = differencing}},
           Kind{"16-bit RGBA, LZW, differenced, in planes",
                4,
                16,
                CV_16U,
                {.bits = 16,
                .photometric = rgb,
                .planar = separate,
                .compression = lzw,
                .predictor = differencing,
                .extra_sample = alpha}},
           Kind{"float grey, float differencing",
                1,
                32,
                CV_32F,
                {.bits = 32, .sample_format = floats, .compression = deflate, .predictor = float_differencing}},
           Kind{"bilevel minimum-is-white in tiles",
                1,
                1,
                CV_8U,
                {.bits = 1, .photometric = white, .tile_width = 16, .tile_height = 16}},
           Kind{"YCbCr, JPEG", 3, 8, CV_8U, {.compression = jpeg, .rows_per_strip = 16, .jpeg_ycbcr = true}},
           Kind{"CMYK, turned", 4, 8, CV_8U, {.photometric = cmyk, .orientation = ORIENTATION_RIGHTBOT}},
       }) {
    files.emplace_back(
        kind.name, test::write_tiff(test::random_samples(rows, columns, kind.samples, kind.bits, kind.depth, seed++),
                                    kind.storage));
  }
  const auto number_at = [](const Bytes& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
  };
  for (const auto& [name, bytes] : files) {
    const auto sound = decoded_quietly(bytes);
    ASSERT_TRUE(sound) << name << ": " << sound.error();
    const std::size_t directory = number_at(bytes, 4, 4);
    for (std::size_t entry = 0, entries = number_at(bytes, directory, 2); entry < entries; ++entry) {
      const std::size_t at = directory + 2 + 12 * entry;
      const std::uint32_t count = number_at(bytes, at + 4, 4);
      for (const std::uint32_t other : {count - 1, count + 1}) {
        if (other == 0xFFFFFFFF) continue;
        SCOPED_TRACE(testing::Message() << name << ", tag " << number_at(bytes, at, 2) << " of " << other
                                        << " values for " << count);
        Bytes changed = bytes;
        for (std::size_t i = 0; i < 4; ++i) changed[at + 4 + i] = static_cast<std::uint8_t>(other >> (8 * i));
        const auto image = decoded_quietly(changed);
        if (image) {
          EXPECT_TRUE(test::same_image(*image, *sound));
        }
      }
    }
  }
}

// A Deflate stream may inflate to more than its strip or tile: every byte of the block is the
// stream's first bytes, however the stream's last match or stored block straddles the block's
// end. The rows repeat, so that it does. A last strip, short of the rows a strip has, may hold
// data for all of them (files in the wild do). Each file is set against the image of the same
// samples written plainly.
TEST(TiffDecoder, DeflateStreamsLongerThanTheirBlockGiveTheBlocksBytes) {
  struct Case {
    std::string name;
    cv::Mat samples;
    TiffStorage storage;
    std::size_t extra;
    bool last_only = false;
  };
  const auto rows_of = [](int height, int width, int samples, int bits, int depth, std::uint64_t seed) {
    return cv::repeat(test::random_samples(1, width, samples, bits, depth, seed), height, 1);
  };
  const Case cases[] = {
      {"float grey in one strip",
       rows_of(6, 80, 1, 32, CV_32F, 31),
       {.bits = 32, .sample_format = floats, .compression = deflate, .rows_per_strip = 6},
       320},
      {"float grey with the floating-point predictor",
       rows_of(6, 80, 1, 32, CV_32F, 32),
       {.bits = 32,
        .sample_format = floats,
        .compression = deflate,
        .predictor = float_differencing,
        .rows_per_strip = 6},
       320},
      {"16-bit RGB with differencing",
       rows_of(5, 64, 3, 16, CV_16U, 33),
       {.bits = 16, .photometric = rgb, .compression = deflate, .predictor = differencing, .rows_per_strip = 5},
       384},
      {"8-bit RGB through the RGBA interface",
       rows_of(6, 100, 3, 8, CV_8U, 34),
       {.photometric = rgb, .compression = deflate, .rows_per_strip = 6},
       300},
      {"16-bit RGB in tiles",
       rows_of(40, 50, 3, 16, CV_16U, 35),
       {.bits = 16, .photometric = rgb, .compression = deflate, .tile_width = 32, .tile_height = 16},
       192},
      {"8-bit RGB in tiles",
       rows_of(40, 50, 3, 8, CV_8U, 36),
       {.photometric = rgb, .compression = deflate, .tile_width = 96, .tile_height = 16},
       288},
      {"a last strip of full rows, 8-bit RGB",
       rows_of(5, 100, 3, 8, CV_8U, 37),
       {.photometric = rgb, .compression = deflate, .rows_per_strip = 3},
       300,
       true},
      {"a last strip of full rows, 16-bit grey",
       rows_of(5, 160, 1, 16, CV_16U, 38),
       {.bits = 16, .compression = deflate, .rows_per_strip = 3},
       320,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes plain = test::write_tiff(c.samples, c.storage);
    const auto reference = decoded_quietly(plain);
    ASSERT_TRUE(reference) << reference.error();
    const auto ours = decoded_quietly(test::with_deflate_streams_running_past(plain, c.extra, c.last_only));
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_TRUE(test::same_image(*ours, *reference));
  }
}

// libtiff keeps the first of a repeated tag, in inspection and decoding alike.
TEST(TiffDecoder, TheFirstOfARepeatedSizeIsTheImagesSize) {
  const auto small = image_codecs::inspect(hostile("tiff-size-twice-small-first.tif").bytes);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->width * small->height, 1u);
  const auto large = image_codecs::inspect(hostile("tiff-size-twice-large-first.tif").bytes);
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->width * large->height, 64'000'000u);
}

// libtiff pads strip offsets the file does not give with zeros, and would read the missing planes
// from the file's header.
TEST(TiffDecoder, TablesShortOfTheStripsAreRefused) {
  const auto ours = decoded_quietly(hostile("tiff-planes-with-one-strip-offset.tif").bytes);
  ASSERT_FALSE(ours);
  EXPECT_TRUE(ours.error().starts_with("the TIFF data is damaged or cut short")) << ours.error();
  EXPECT_NE(ours.error().find("StripOffsets has 1 entry for 3 strips"), std::string::npos) << ours.error();
}

// The tables are counted in the file itself, in either byte order and in BigTIFF: a 4×6 RGB image
// in separate planes of two strips each, or of 2×2 tiles, with every entry of its tables, one
// more (which libtiff ignores), or offsets short.
TEST(TiffDecoder, TablesAreCountedInEveryByteOrderAndInBigTiff) {
  cv::Mat planes[3];
  for (int p = 0; p < 3; ++p) planes[p] = test::random_samples(6, 4, 1, 8, CV_8U, 400 + p);
  const auto data_of = [&](bool tiled) {
    Bytes data;
    for (const cv::Mat& plane : planes) {
      const int block_width = tiled ? 2 : 4, block_height = tiled ? 2 : 3;
      for (int y = 0; y < plane.rows; y += block_height) {
        for (int x = 0; x < plane.cols; x += block_width) {
          const cv::Mat block = plane(cv::Rect(x, y, block_width, block_height)).clone();
          data.insert(data.end(), block.datastart, block.dataend);
        }
      }
    }
    return data;
  };
  cv::Mat bgr_image;
  cv::merge(std::vector<cv::Mat>{planes[2], planes[1], planes[0]}, bgr_image);
  for (const bool big_endian : {false, true}) {
    for (const bool big_tiff : {false, true}) {
      for (const bool tiled : {false, true}) {
        const std::size_t blocks = tiled ? 18 : 6;
        const std::uint32_t block_bytes = tiled ? 4 : 12;
        for (const std::size_t offsets : {blocks + 1, blocks, blocks - 1, std::size_t{1}}) {
          SCOPED_TRACE(testing::Message()
                       << (big_endian ? "big-endian" : "little-endian") << (big_tiff ? " BigTIFF" : " TIFF")
                       << (tiled ? ", tiles" : ", strips") << ", " << offsets << " offsets");
          test::HandBuiltTiff file(big_endian, big_tiff);
          file.number(TIFFTAG_IMAGEWIDTH, 4)
              .number(TIFFTAG_IMAGELENGTH, 6)
              .shorts(TIFFTAG_BITSPERSAMPLE, {8, 8, 8})
              .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
              .number(TIFFTAG_SAMPLESPERPIXEL, 3)
              .number(TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
          if (tiled) {
            file.number(TIFFTAG_TILEWIDTH, 2).number(TIFFTAG_TILELENGTH, 2);
          } else {
            file.number(TIFFTAG_ROWSPERSTRIP, 3);
          }
          file.pixels(tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS,
                      tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, data_of(tiled),
                      std::vector<std::uint32_t>(std::max(blocks, offsets), block_bytes), offsets);
          const auto ours = decoded_quietly(file.bytes());
          if (offsets >= blocks) {
            ASSERT_TRUE(ours) << ours.error();
            EXPECT_TRUE(test::same_image(*ours, bgr_image));
          } else {
            ASSERT_FALSE(ours);
            EXPECT_TRUE(ours.error().starts_with("the TIFF data is damaged or cut short")) << ours.error();
          }
        }
      }
    }
  }
}

// What libtiff keeps of a directory is known before it reads it: within the allowance of
// inspection it is charged to the image, beyond it the header is refused for its memory, not as
// damage. libtiff keeps a copy of each of the tags of one blob.
TEST(TiffDecoder, TheDirectoryIsChargedWhatLibtiffKeepsOfIt) {
  const auto one_pixel_with = [](std::uint16_t tags) {
    return test::HandBuiltTiff()
        .number(TIFFTAG_IMAGEWIDTH, 1)
        .number(TIFFTAG_IMAGELENGTH, 1)
        .number(TIFFTAG_BITSPERSAMPLE, 8)
        .number(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
        .tags_of_one_blob(64000, tags, Bytes(70'000, 0x5A))
        .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, Bytes(1, 0x40))
        .bytes();
  };
  const auto plain = image_codecs::inspect(one_pixel_with(0));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_LT(plain->working_bytes, std::uint64_t{2} << 20);
  const auto hundred = image_codecs::inspect(one_pixel_with(100));
  ASSERT_TRUE(hundred) << hundred.error();
  EXPECT_GE(hundred->working_bytes - plain->working_bytes, 100u * 70'000);
  EXPECT_TRUE(decoded_quietly(one_pixel_with(100)));

  const auto refused = image_codecs::inspect(hostile("tiff-tags-repeating-one-large-blob.tif").bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "the TIFF's first directory would take 68 MB to read, more than the 64 MB a header is read within");
}

// Figures made of header values stay at the largest value where their product would wrap round
// to a small one: tiles or strips of each of many planes, a BigTIFF table of 2^61 offsets, and the
// second image a turned image of 2^32 - 1 pixels square is put upright in.
TEST(TiffDecoder, HeaderFiguresStayAtTheLargestValueInsteadOfWrapping) {
  using image_codecs::tiff::Directory;
  const auto directory_of = [](std::vector<std::pair<std::uint16_t, std::uint64_t>> numbers) {
    Directory directory;
    for (const auto& [tag, value] : numbers) directory.entries.push_back({tag, TIFF_LONG8, 1, value});
    return directory;
  };
  const std::uint64_t widest = 0xFFFF'FFFF;
  // 2^28 tiles across and down, in 256 planes: 2^64 tiles.
  const Directory tiles = directory_of({{TIFFTAG_IMAGEWIDTH, widest},
                                        {TIFFTAG_IMAGELENGTH, widest},
                                        {TIFFTAG_TILEWIDTH, 16},
                                        {TIFFTAG_TILELENGTH, 16},
                                        {TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE},
                                        {TIFFTAG_SAMPLESPERPIXEL, 256}});
  // 2^63 strips of a row in each of 4 planes.
  const Directory strips = directory_of({{TIFFTAG_IMAGEWIDTH, 1},
                                         {TIFFTAG_IMAGELENGTH, std::uint64_t{1} << 63},
                                         {TIFFTAG_ROWSPERSTRIP, 1},
                                         {TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE},
                                         {TIFFTAG_SAMPLESPERPIXEL, 4}});
  EXPECT_EQ(image_codecs::tiff::declared_blocks(tiles), UINT64_MAX);
  EXPECT_EQ(image_codecs::tiff::declared_blocks(strips), UINT64_MAX);

  Directory table;
  table.entries.push_back({TIFFTAG_TILEOFFSETS, TIFF_LONG8, std::uint64_t{1} << 61, std::nullopt});
  EXPECT_EQ(image_codecs::tiff::directory_bytes(table, UINT64_MAX, 1000), UINT64_MAX);

  image_codecs::tiff::Layout turned;
  turned.width = turned.height = turned.block_width = 0xFFFF'FFFF;
  turned.block_height = 1;
  turned.block_bytes = 1;
  turned.samples = 4;
  turned.orientation = ORIENTATION_LEFTTOP;
  turned.route = image_codecs::tiff::Route::samples;
  turned.type = CV_64FC4;
  EXPECT_EQ(image_codecs::tiff::working_bytes(turned, 0, 0, PREDICTOR_NONE, 0, FILLORDER_MSB2LSB, 1000), UINT64_MAX);
}

// liblzma stops within the chunk that gives the strip's last byte: a block after it is never
// reached, and its dictionary never allocated. (A strip that ends where a block ends reads on
// into the next block, which the hostile table holds to its dictionary.)
TEST(TiffDecoder, XzBlocksPastTheStripsLastChunkAreNotCharged) {
  const auto info = image_codecs::inspect(
      hostile("tiff-xz-strip-ending-within-a-block-before-one-declaring-a-large-dictionary.tif").bytes);
  ASSERT_TRUE(info) << info.error();
  EXPECT_LT(info->working_bytes, std::uint64_t{4} << 20);
}

// libtiff's warning that old-style JPEG is deprecated says nothing of the pixels, which are
// libjpeg's.
TEST(TiffDecoder, OldStyleJpegIsLibjpegsImage) {
  const auto ours = decoded_quietly(hostile("tiff-old-style-jpeg.tif").bytes);
  ASSERT_TRUE(ours) << ours.error();
  const auto libjpegs = image_codecs::decode(test::old_style_jpeg_stream());
  ASSERT_TRUE(libjpegs) << libjpegs.error();
  EXPECT_TRUE(test::same_image(*ours, *libjpegs));
}

// Colour old-style JPEG is OpenCV's image: libtiff's RGBA interface turns its YCbCr into RGB
// with its own arithmetic (chroma repeated, not smoothed as libjpeg's). Sampled as the directory
// implies by default (2×2) or not (1×1, of which libtiff warns that it takes the JPEG data's).
TEST(TiffDecoder, ColourOldStyleJpegIsOpenCvsImage) {
  for (const int luma_sampling : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "luma sampled " << luma_sampling << " times the chroma");
    const Bytes bytes = test::old_style_jpeg_tiff(test::old_style_jpeg_stream(3, luma_sampling), 3);
    const auto ours = decoded_quietly(bytes);
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_TRUE(test::same_image(*ours, opencv_decoded(bytes)));
  }
}

// The limit decoding holds libtiff to is the caller's: below what even the directory takes,
// libtiff refuses the allocation.
TEST(TiffDecoder, LibtiffIsHeldToTheDeclaredWorkingMemory) {
  const Bytes& bytes = hostile("tiff-big-endian-16-bit.tif").bytes;
  auto info = image_codecs::inspect(bytes);
  ASSERT_TRUE(info) << info.error();
  info->working_bytes = 100;
  const auto image = image_codecs::decode(bytes, *info);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), image_codecs::beyond_working_memory(image_codecs::ImageFormat::tiff, 100));
}

}  // namespace
}  // namespace morvalen
