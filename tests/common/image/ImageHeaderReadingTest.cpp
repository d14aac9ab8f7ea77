// The format and size of an image as its own library reads them, before anything is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"
#include "support/PngHeader.h"

namespace morvalen::image_codecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the width before the height, while cv::Mat takes rows first. A failed encoding is recorded
// without stopping the test, and the bytes, possibly empty, are still returned, so that case then
// fails at inspect.
Bytes encoded(const std::string& extension, int width, int height, int type, const std::vector<int>& parameters = {}) {
  Bytes bytes;
  EXPECT_TRUE(encode(extension, cv::Mat(height, width, type, cv::Scalar::all(0.5)), bytes, parameters)) << extension;
  return bytes;
}

TEST(ImageHeaderReading, FormatSizeAndSamplesOfEveryFormat) {
  struct Case {
    std::string what;
    Bytes bytes;
    ImageFormat format;
    std::size_t width, height;
    unsigned channels, bits;
  };
  const Case cases[] = {
      {"8-bit PNG", encoded(".png", 7, 5, CV_8UC3), ImageFormat::png, 7, 5, 3, 8},
      {"16-bit grey PNG", encoded(".png", 300, 1, CV_16UC1), ImageFormat::png, 300, 1, 1, 16},
      {"JPEG", encoded(".jpg", 33, 17, CV_8UC3), ImageFormat::jpeg, 33, 17, 3, 8},
      {"16-bit TIFF", encoded(".tif", 9, 4, CV_16UC4), ImageFormat::tiff, 9, 4, 4, 16},
      {"float TIFF", encoded(".tif", 2, 10, CV_32FC3, {cv::IMWRITE_TIFF_COMPRESSION, 1}), ImageFormat::tiff, 2, 10, 3, 32},
      {"float TIFF in LogLuv", encoded(".tif", 2, 10, CV_32FC3), ImageFormat::tiff, 2, 10, 3, 16},
      {"OpenEXR", encoded(".exr", 6, 11, CV_32FC3), ImageFormat::openexr, 6, 11, 3, 32},
  };
  // ASSERT ends the test at the first header that cannot be read, because the checks after it
  // dereference info.
  for (const Case& c : cases) {
    const auto info = inspect(c.bytes);
    ASSERT_TRUE(info) << c.what << ": " << info.error();
    EXPECT_EQ(info->format, c.format) << c.what;
    EXPECT_EQ(info->width, c.width) << c.what;
    EXPECT_EQ(info->height, c.height) << c.what;
    EXPECT_EQ(info->channels, c.channels) << c.what;
    EXPECT_EQ(info->bits, c.bits) << c.what;
  }
}

TEST(ImageHeaderReading, OtherFormatsAndDamagedHeadersAreRefused) {
  // 175 zero bytes with "DICM" at offset 128, after the 128-byte preamble.
  Bytes dicom(175, 0);
  dicom[128] = 'D', dicom[129] = 'I', dicom[130] = 'C', dicom[131] = 'M';
  const Bytes png = encoded(".png", 7, 5, CV_8UC3);
  const Bytes jpeg = encoded(".jpg", 8, 8, CV_8UC3);
  const Bytes exr = encoded(".exr", 4, 4, CV_32FC3);
  // Byte 12 is the first byte of the first chunk's type, after the 8-byte signature and 4-byte
  // length, so the chunk is no longer named IHDR.
  Bytes no_ihdr = png;
  no_ihdr[12] = 'X';
  // IHDR's 13 data bytes run from 16 to 28, so byte 29 is the first byte of its CRC, and one
  // flipped bit makes the checksum fail.
  Bytes bad_header_crc = png;
  bad_header_crc[29] ^= 1;
  // A JPEG whose image data starts before any frame header.
  const Bytes scan_first = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9};
  struct Case {
    std::string what;
    Bytes bytes;
  };
  // The 20-byte PNG stops inside IHDR's data. The TIFF's first directory offset is 0x0000FFFF in
  // an 8-byte file.
  const Case cases[] = {
      {"no bytes", {}},
      {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"DICOM", dicom},
      {"BMP", encoded(".bmp", 4, 4, CV_8UC3)},
      {"portable pixmap", encoded(".ppm", 4, 4, CV_8UC3)},
      {"PNG signature alone", Bytes(png.begin(), png.begin() + 8)},
      {"PNG cut inside its header", Bytes(png.begin(), png.begin() + 20)},
      {"PNG of width 0", test::png_claiming(png, 0, 5)},
      {"PNG without its header chunk", no_ihdr},
      {"PNG whose header fails its checksum", bad_header_crc},
      {"JPEG cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + 20)},
      {"JPEG without a frame header", scan_first},
      {"TIFF whose directory lies past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}},
      {"OpenEXR cut inside its header", Bytes(exr.begin(), exr.begin() + 40)},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto info = inspect(c.bytes);
    EXPECT_FALSE(info) << c.what;
    // error() is read only on failure; on success EXPECT_FALSE has already reported it.
    if (!info) {
      EXPECT_FALSE(info.error().empty()) << c.what;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
  }
}

// Sizes beyond 32 bits of area or any texture: the header is read as it stands, for the callers
// to compare with their limits.
TEST(ImageHeaderReading, LargeSizesAreReadWithoutDecoding) {
  // A 1×1 PNG whose header png_claiming rewrites, so the pixel data cannot fill the claimed size.
  // Success therefore shows that only the header was read.
  const Bytes png = encoded(".png", 1, 1, CV_8UC3);
  // 20000² = 4×10^8 pixels still fits 32 bits; 0x7FFFFFFF, PNG's largest allowed side, squared is
  // about 4.6×10^18, far past 32 bits.
  for (const std::uint32_t side : {20000u, 0x7FFFFFFFu}) {
    const auto info = inspect(test::png_claiming(png, side, side));
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->width, side);
    EXPECT_EQ(info->height, side);
  }
}

}  // namespace
}  // namespace morvalen::image_codecs
