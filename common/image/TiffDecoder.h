#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/ImageInfo.h"

// TIFF images through libtiff, read from memory.
namespace morvalen::image_codecs::tiff {

bool has_signature(std::span<const std::uint8_t> bytes);

// libtiff's reading of the first image file directory.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// The first image of the file, as OpenCV's reader gave it.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::tiff
