/*
 * Checks read_image_header, which reads only the header bytes of a PNG, JPEG, TIFF or OpenEXR
 * image to get its format, width and height without decoding pixels. Real files come from OpenCV's
 * encoder, and hand-built or altered byte strings cover big-endian TIFF, damaged headers and sizes
 * too large to decode. Any other format, and any header that is cut, zero-sized or missing its
 * size, must give no header at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "gpu/ImageHeader.h"

namespace morvalen::impl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The pixel content is irrelevant, since only the header is read. On a failed encode the test is
// flagged and an empty vector is returned.
Bytes encoded(const std::string& extension, int width, int height, int type) {
  Bytes bytes;
  EXPECT_TRUE(cv::imencode(extension, cv::Mat(height, width, type, cv::Scalar::all(0.5)), bytes)) << extension;
  return bytes;
}

// A big-endian TIFF with one directory: its width as a SHORT entry, its length as a LONG one.
Bytes big_endian_tiff(std::uint16_t width, std::uint32_t height) {
  // Width and height are written high byte first to match the "MM" byte order; the width fills two
  // bytes and the height four.
  return {'M',
          'M',
          0,
          42,
          0,
          0,
          0,
          8,  // header, directory at 8
          0,
          2,  // two entries
          1,
          0,
          0,
          3,
          0,
          0,
          0,
          1,
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width),
          0,
          0,
          1,
          1,
          0,
          4,
          0,
          0,
          0,
          1,
          static_cast<std::uint8_t>(height >> 24),
          static_cast<std::uint8_t>(height >> 16),
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height),
          0,
          0,
          0,
          0};
}

TEST(ImageHeader, FormatAndSizeOfEveryAcceptedFormat) {
  struct Case {
    std::string what;
    Bytes bytes;
    ImageFormat format;
    std::size_t width, height;
  };
  const Case cases[] = {
      {"8-bit PNG", encoded(".png", 7, 5, CV_8UC3), ImageFormat::png, 7, 5},
      {"16-bit grey PNG", encoded(".png", 300, 1, CV_16UC1), ImageFormat::png, 300, 1},
      {"JPEG", encoded(".jpg", 33, 17, CV_8UC3), ImageFormat::jpeg, 33, 17},
      {"little-endian TIFF", encoded(".tif", 9, 4, CV_16UC4), ImageFormat::tiff, 9, 4},
      {"float TIFF", encoded(".tif", 2, 10, CV_32FC3), ImageFormat::tiff, 2, 10},
      {"big-endian TIFF", big_endian_tiff(513, 70000), ImageFormat::tiff, 513, 70000},
      {"OpenEXR", encoded(".exr", 6, 11, CV_32FC3), ImageFormat::openexr, 6, 11},
  };
  for (const Case& c : cases) {
    // The result is empty when no header is found, so it is checked before it is dereferenced.
    const auto header = read_image_header(c.bytes);
    ASSERT_TRUE(header) << c.what;
    EXPECT_EQ(header->format, c.format) << c.what;
    EXPECT_EQ(header->width, c.width) << c.what;
    EXPECT_EQ(header->height, c.height) << c.what;
  }
}

TEST(ImageHeader, OtherFormatsAndDamagedHeadersHaveNone) {
  // A DICOM marker at offset 128 after a zero preamble is not one of the accepted formats.
  Bytes dicom(175, 0);
  dicom[128] = 'D', dicom[129] = 'I', dicom[130] = 'C', dicom[131] = 'M';
  const Bytes png = encoded(".png", 7, 5, CV_8UC3);
  const Bytes jpeg = encoded(".jpg", 8, 8, CV_8UC3);
  const Bytes exr = encoded(".exr", 4, 4, CV_32FC3);
  Bytes zero_width = png;
  // In a PNG, bytes 16 to 19 are the IHDR width, so this builds a well-formed file whose width is
  // zero.
  zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
  Bytes no_ihdr = png;
  // Byte 12 starts the first chunk's type, so the first chunk is no longer IHDR.
  no_ihdr[12] = 'X';
  const Bytes tiff = big_endian_tiff(5, 5);
  // A JPEG whose image data starts before any frame header.
  const Bytes scan_first = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9};
  struct Case {
    std::string what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"no bytes", {}},
      {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"DICOM", dicom},
      {"BMP", encoded(".bmp", 4, 4, CV_8UC3)},
      {"portable pixmap", encoded(".ppm", 4, 4, CV_8UC3)},
      {"PNG signature alone", Bytes(png.begin(), png.begin() + 8)},
      {"PNG cut inside its header", Bytes(png.begin(), png.begin() + 20)},
      {"PNG of width 0", zero_width},
      {"PNG without its header chunk", no_ihdr},
      {"JPEG cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + 20)},
      {"JPEG without a frame header", scan_first},
      {"TIFF whose directory lies past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}},
      {"TIFF cut before its length", Bytes(tiff.begin(), tiff.begin() + 22)},
      {"OpenEXR cut inside its header", Bytes(exr.begin(), exr.begin() + 40)},
  };
  // Each input must yield no header, rather than a wrong or partial size.
  for (const Case& c : cases) EXPECT_FALSE(read_image_header(c.bytes)) << c.what;
}

// The OpenEXR decoder takes the last of two "dataWindow" attributes: so does the header, so that a
// small first one cannot hide a huge image from the size checks made before decoding.
TEST(ImageHeader, OpenExrSizeIsItsLastDataWindow) {
  Bytes exr = encoded(".exr", 4, 4, CV_32FC3);
  const auto header = read_image_header(exr);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->width, 4u);
  // The attribute list ends at the first empty name after the version field.
  std::size_t end = 8;
  while (exr.at(end) != 0) {
    // Each attribute is a name and a type, both NUL-terminated, then a four-byte little-endian
    // value size, then the value; end jumps past the value.
    const std::size_t name_end = std::find(exr.begin() + static_cast<std::ptrdiff_t>(end), exr.end(), 0) - exr.begin();
    const std::size_t type_end =
        std::find(exr.begin() + static_cast<std::ptrdiff_t>(name_end + 1), exr.end(), 0) - exr.begin();
    const std::size_t size = exr[type_end + 1] | (exr[type_end + 2] << 8) | (exr[type_end + 3] << 16) |
                             (static_cast<std::size_t>(exr[type_end + 4]) << 24);
    end = type_end + 5 + size;
  }
  // The length argument keeps the two embedded NULs that end the name and the type.
  const std::string attribute("dataWindow\0box2i\0", 17);
  Bytes second(attribute.begin(), attribute.end());
  // A box2i is four little-endian int32s, so width is 19999 - 0 + 1 = 20000 and height is 10000.
  for (const std::uint32_t value : {16u, 0u, 0u, 19999u, 9999u}) {  // size, then x min, y min, x max, y max
    for (int i = 0; i < 4; ++i) second.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // Inserting at end puts the new attribute just before the empty name that closes the list, after
  // the original dataWindow.
  exr.insert(exr.begin() + static_cast<std::ptrdiff_t>(end), second.begin(), second.end());
  const auto last = read_image_header(exr);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->width, 20000u);
  EXPECT_EQ(last->height, 10000u);
}

// Sizes beyond 32 bits of area or any texture: the header is read as it stands.
TEST(ImageHeader, LargeSizesAreReadWithoutDecoding) {
  Bytes png = encoded(".png", 1, 1, CV_8UC3);
  // 0x7FFFFFFF is the largest side PNG allows; squared, it is far past 32 bits of area.
  for (const std::uint32_t side : {20000u, 0x7FFFFFFFu}) {
    // The IHDR width sits at 16 and the height at 20, both big-endian, so i = 0 writes the top
    // byte of each.
    for (int i = 0; i < 4; ++i) png[16 + i] = png[20 + i] = static_cast<std::uint8_t>(side >> (24 - 8 * i));
    const auto header = read_image_header(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, side);
    EXPECT_EQ(header->height, side);
  }
}

}  // namespace
}  // namespace morvalen::impl
