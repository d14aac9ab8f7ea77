#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The first look at encoded image bytes: which of the accepted formats they are, by their
// signature, and the size their header declares, read without decoding anything.
namespace morvalen::impl {

enum class ImageFormat { png, jpeg, tiff, openexr };

struct ImageHeader {
  ImageFormat format;
  std::size_t width;
  std::size_t height;
  // JPEG: the start-of-frame marker that holds the size (0xC0 to 0xCF), which tells the coding
  // (0xC9 and above: arithmetic); 0 for the other formats.
  std::uint8_t frame_marker = 0;
};

// The format and size of PNG, JPEG (first frame header), classic TIFF (first directory) and
// single-part OpenEXR (data window) images. Nothing for any other signature, and for a header
// that is cut short, holds no size, or a size of zero.
std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes);

}  // namespace morvalen::impl
