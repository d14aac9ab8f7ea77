// How the command-line host reads images into RGBA float texels and writes float texels at an
// integer depth: each sample is scaled, rounded half away from zero and held to the depth's
// range, NaN written as 0.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gpu/ImageDecoding.h"
#include "gpu/TextureInfo.h"
#include "host/ImageFiles.h"

namespace morvalen::host {
namespace {

// The sample a value is written as: the rule spelled out in double precision.
double expected_sample(float value, double scale, double largest) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(std::round(static_cast<double>(value) * scale), 0.0, largest);
}

// The depths a PNG is written at, from each depth an image can have.
struct PngDepth {
  const char* name;
  SampleDepth depth;  // of the image: its samples' scale
  double scale, largest;
  int type;
};
constexpr PngDepth png_depths[] = {
    {"float to 16-bit PNG", SampleDepth::float32, 65535.0, 65535.0, CV_16UC3},
    {"16-bit to 16-bit PNG", SampleDepth::bits16, 65536.0, 65535.0, CV_16UC3},
    {"8-bit to 8-bit PNG", SampleDepth::bits8, 256.0, 255.0, CV_8UC3},
};

TEST(ImageFilesTest, IntegerOutputRoundsHalvesUpAndHoldsTheRange) {
  for (const PngDepth& c : png_depths) {
    // Ties of the depth's scale, their neighbours, the ends of the range and beyond, NaN.
    std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.0f, 1.0f - 1e-7f, -0.25f, 1.5f, 1e30f, -1e30f,
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 1e-30f};
    for (const double k : {0.0, 1.0, 2.0, 127.0, 254.0, 1000.0, 32767.0, 65534.0}) {
      const auto tie = static_cast<float>((k + 0.5) / c.scale);
      values.insert(values.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 2.0f)});
    }
    while (values.size() % 3 != 0) values.push_back(0.25f);
    Image image;
    image.width = values.size() / 3;
    image.height = 1;
    image.depth = c.depth;
    for (std::size_t i = 0; i < values.size(); i += 3) {
      image.texels.insert(image.texels.end(), {values[i], values[i + 1], values[i + 2], 1.0f});
    }
    const auto encoded = encode_image(image, OutputFormat::png);
    ASSERT_TRUE(encoded) << c.name;
    const cv::Mat written = cv::imdecode(*encoded, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.type(), c.type) << c.name;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int x = static_cast<int>(i / 3), channel = 2 - static_cast<int>(i % 3);  // stored as BGR
      const double sample = c.type == CV_16UC3 ? written.at<cv::Vec3w>(0, x)[channel] : written.at<cv::Vec3b>(0, x)[channel];
      EXPECT_EQ(sample, expected_sample(values[i], c.scale, c.largest)) << c.name << ", value " << values[i];
    }
  }
}

// A PNG file's chunks, each checked against its CRC, and the image data its IDAT chunks hold
// together, inflated by zlib, which checks the stream's end and its Adler-32.
struct PngParts {
  std::vector<std::string> chunk_types;
  std::vector<std::uint8_t> filtered_rows;
  int inflated = Z_DATA_ERROR;  // what zlib said of the image data
};

PngParts parts_of(const std::vector<std::uint8_t>& file, std::size_t filtered_size) {
  PngParts parts;
  const auto u32 = [&](std::size_t at) {
    return (std::uint32_t{file.at(at)} << 24) | (std::uint32_t{file.at(at + 1)} << 16) |
           (std::uint32_t{file.at(at + 2)} << 8) | std::uint32_t{file.at(at + 3)};
  };
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 8; at < file.size();) {
    const std::uint32_t length = u32(at);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    EXPECT_EQ(u32(at + 8 + length), ::crc32_z(0, file.data() + at + 4, length + 4)) << type;
    if (type == "IDAT") stream.insert(stream.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    parts.chunk_types.push_back(type);
    at += 12 + length;
  }
  parts.filtered_rows.resize(filtered_size + 1);
  uLongf inflated = parts.filtered_rows.size();
  parts.inflated = ::uncompress(parts.filtered_rows.data(), &inflated, stream.data(), stream.size());
  parts.filtered_rows.resize(inflated);
  return parts;
}

// Every format and depth the host writes gives back, decoded, the values it was given: float
// samples exactly, bit for bit (below 0, above 1, tiny and subnormal alike); integer samples as
// their depth holds them, clamped to [0, 1] and rounded to the depth's steps.
TEST(ImageFilesTest, EveryFormatAndDepthGivesBackItsValues) {
  struct Case {
    const char* name;
    OutputFormat format;
    SampleDepth depth;      // of the image
    double scale, largest;  // of an integer output: how its samples are written
  };
  const Case cases[] = {
      {"8-bit PNG", OutputFormat::png, SampleDepth::bits8, 256.0, 255.0},
      {"16-bit PNG", OutputFormat::png, SampleDepth::bits16, 65536.0, 65535.0},
      {"float as 16-bit PNG", OutputFormat::png, SampleDepth::float32, 65535.0, 65535.0},
      {"8-bit TIFF", OutputFormat::tiff, SampleDepth::bits8, 256.0, 255.0},
      {"16-bit TIFF", OutputFormat::tiff, SampleDepth::bits16, 65536.0, 65535.0},
      {"float TIFF", OutputFormat::tiff, SampleDepth::float32, 0.0, 0.0},
      {"float OpenEXR", OutputFormat::openexr, SampleDepth::float32, 0.0, 0.0},
  };
  const std::vector<float> values = {-0.25f, -1e-30f, -0.0f, 0.0f, 1e-40f, 1e-30f,   1e-6f, 0.18f,
                                     0.5f,   0.999f,  1.0f,  1.5f, 3.75f,  65504.0f, 1e20f, -1e20f};
  // Two rows, each value in every channel of some pixel.
  Image image;
  image.width = values.size();
  image.height = 2;
  for (std::size_t i = 0; i < image.width * image.height; ++i) {
    image.texels.insert(image.texels.end(), {values[i % values.size()], values[(i + 5) % values.size()],
                                             values[(i + 11) % values.size()], 1.0f});
  }
  for (const Case& c : cases) {
    image.depth = c.depth;
    const auto encoded = encode_image(image, c.format);
    ASSERT_TRUE(encoded) << c.name << ": " << encoded.error().message();
    std::vector<float> texels(image.texels.size(), -7.0f);
    const auto info = inspect_image(*encoded);
    ASSERT_TRUE(info) << c.name << ": " << info.error().message();
    const auto depth = decode_image(*encoded, *info, texels);
    ASSERT_TRUE(depth) << c.name << ": " << depth.error().message();
    const SampleDepth written_depth = output_depth(c.format, c.depth);
    EXPECT_EQ(*depth, written_depth) << c.name;
    for (std::size_t i = 0; i < texels.size(); ++i) {
      const float given = image.texels[i];
      float expected = given;
      if (i % 4 == 3) {
        expected = 1.0f;  // the alpha written for RGB
        if (written_depth != SampleDepth::float32)
          expected = written_depth == SampleDepth::bits8 ? 255.0f / 256.0f : 65535.0f / 65536.0f;
      } else if (written_depth != SampleDepth::float32) {
        const float step = written_depth == SampleDepth::bits8 ? 1.0f / 256.0f : 1.0f / 65536.0f;
        expected = static_cast<float>(static_cast<std::uint32_t>(expected_sample(given, c.scale, c.largest))) * step;
      }
      ASSERT_EQ(std::bit_cast<std::uint32_t>(texels[i]), std::bit_cast<std::uint32_t>(expected))
          << c.name << ": texel value " << i << " is " << texels[i] << ", not " << expected << " (given " << given
          << ")";
    }
  }
}

// PNG rows are converted in bands straight from the texels, each band compressed on its own, yet
// the file holds exactly the samples of the image quantized first, in one well-formed zlib stream,
// and it is the same file whichever order and threads the bands are compressed in. Rows of odd
// length, several bands, and samples at the ends of the range.
TEST(ImageFilesTest, PngFilesHoldTheQuantizedImageWhicheverThreadsCompressTheirBands) {
  constexpr int width = 1001, height = 211;
  cv::Mat values(height, width * 4, CV_32FC1);
  cv::randu(values, -0.1, 1.1);
  for (int y = 0; y < height; y += 7) values.row(y).setTo(0.5);  // runs for the run-length matches
  values.at<float>(3, 5) = std::numeric_limits<float>::quiet_NaN();
  values.at<float>(4, 6) = std::numeric_limits<float>::infinity();
  const StepRunner backwards = [](std::size_t count, const Step& step) {
    for (std::size_t i = count; i-- > 0;) step(i);
  };
  const StepRunner on_threads = [](std::size_t count, const Step& step) {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back([&step, i] { step(i); });
  };
  for (const PngDepth& c : png_depths) {
    const ImageView image{values.ptr<float>(0), width, height, c.depth};
    const auto encoded = encode_image(image, OutputFormat::png);
    ASSERT_TRUE(encoded) << c.name;

    const std::size_t row_bytes = 1 + width * 3 * (c.type == CV_16UC3 ? 2 : 1);
    // The file's frame and stream first: a broken stream can crash the decoder.
    const PngParts parts = parts_of(*encoded, row_bytes * height);
    ASSERT_EQ(parts.inflated, Z_OK) << c.name;
    EXPECT_EQ(parts.filtered_rows.size(), row_bytes * height) << c.name;
    for (int y = 0; y < height; ++y) EXPECT_EQ(parts.filtered_rows[y * row_bytes], 1) << c.name << ": the sub filter";
    EXPECT_EQ(parts.chunk_types.front(), "IHDR") << c.name;
    EXPECT_EQ(parts.chunk_types.back(), "IEND") << c.name;
    EXPECT_GT(std::ranges::count(parts.chunk_types, "IDAT"), 1) << c.name << ": several bands";

    const cv::Mat written = cv::imdecode(*encoded, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.type(), c.type) << c.name;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          const double expected = expected_sample(values.at<float>(y, x * 4 + 2 - channel), c.scale, c.largest);
          const double sample = c.type == CV_16UC3 ? written.at<cv::Vec3w>(y, x)[channel] : written.at<cv::Vec3b>(y, x)[channel];
          ASSERT_EQ(sample, expected) << c.name << " at " << x << ", " << y;
        }
      }
    }

    for (const auto& run : {backwards, on_threads}) {
      const auto again = encode_image(image, OutputFormat::png, run);
      ASSERT_TRUE(again) << c.name;
      EXPECT_TRUE(*again == *encoded) << c.name;
    }
  }
}

// One row, one pixel: a band of a single row is still a whole file.
TEST(ImageFilesTest, APngOfOnePixelIsWhole) {
  const float texel[4] = {0.25f, 0.5f, 1.0f, 1.0f};
  const auto encoded = encode_image(ImageView{texel, 1, 1, SampleDepth::float32}, OutputFormat::png);
  ASSERT_TRUE(encoded);
  const cv::Mat written = cv::imdecode(*encoded, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(written.type(), CV_16UC3);
  EXPECT_EQ(written.at<cv::Vec3w>(0, 0), cv::Vec3w(65535, 32768, 16384));
}

// An image decodes into the texels in one conversion to exactly what the device's own decoding
// gives, for every depth and channel count the host meets; its depth is the stored one.
TEST(ImageFilesTest, DecodesIntoTheTexelsAsTheDeviceDecodes) {
  struct Case {
    const char* name;
    int type;
    const char* extension;
    SampleDepth depth;
  };
  const Case cases[] = {
      {"8-bit grey", CV_8UC1, ".png", SampleDepth::bits8},     {"8-bit colour", CV_8UC3, ".png", SampleDepth::bits8},
      {"8-bit with alpha", CV_8UC4, ".png", SampleDepth::bits8}, {"16-bit grey", CV_16UC1, ".png", SampleDepth::bits16},
      {"16-bit colour", CV_16UC3, ".png", SampleDepth::bits16}, {"16-bit with alpha", CV_16UC4, ".png", SampleDepth::bits16},
      {"float colour", CV_32FC3, ".exr", SampleDepth::float32}, {"float with alpha", CV_32FC4, ".exr", SampleDepth::float32},
  };
  constexpr int width = 37, height = 5;
  for (const Case& c : cases) {
    cv::Mat image(height, width, c.type);
    cv::randu(image, 0.0, CV_MAT_DEPTH(c.type) == CV_32F ? 4.0 : CV_MAT_DEPTH(c.type) == CV_8U ? 256.0 : 65536.0);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(cv::imencode(c.extension, image, bytes)) << c.name;

    std::vector<float> texels(std::size_t{width} * height * 4, -1.0f);
    const auto info = inspect_image(bytes);
    ASSERT_TRUE(info) << c.name << ": " << info.error().message();
    const auto depth = decode_image(bytes, *info, texels);
    ASSERT_TRUE(depth) << c.name << ": " << depth.error().message();
    EXPECT_EQ(*depth, c.depth) << c.name;

    cv::Mat reference;
    ASSERT_FALSE(impl::decode_image(bytes, TextureDesc::rgba32float, TextureInfo{1024, 1024, 1}, reference)) << c.name;
    ASSERT_EQ(reference.type(), CV_32FC4) << c.name;
    ASSERT_EQ(std::memcmp(reference.ptr<float>(0), texels.data(), texels.size() * sizeof(float)), 0) << c.name;
  }
}

// Decoding holds the decoder to the size its inspection read: bytes that now read otherwise are
// refused before anything is decoded.
TEST(ImageFilesTest, AnImageOfAnotherSizeThanInspectedIsRefused) {
  const cv::Mat image(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(cv::imencode(".png", image, bytes));
  auto info = inspect_image(bytes);
  ASSERT_TRUE(info) << info.error().message();
  info->height = 5;
  std::vector<float> texels(6 * 5 * 4);
  const auto depth = decode_image(bytes, *info, texels);
  ASSERT_FALSE(depth);
  EXPECT_NE(depth.error().message().find("Image cannot be decoded: "), std::string::npos) << depth.error().message();
}

}  // namespace
}  // namespace morvalen::host
