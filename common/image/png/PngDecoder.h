#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/base/ImageInfo.h"

// PNG images through libpng, read from memory.
namespace morvalen::image_codecs::png {

bool has_signature(std::span<const std::uint8_t> bytes);

// libpng's reading of the chunks before the image data, within inspection_memory_limit.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// Grey (1 channel, also for grey with a transparent colour), BGR, or BGRA for an image with alpha
// or a transparent colour (grey and alpha as GGGA), at 8 bits or 16 bits as stored, bit depths
// below 8 widened and palettes expanded. Every chunk is read to the end and checked, those the
// decoding does not use (texts, profiles, unknown chunks) skipped unkept; libpng's errors refuse
// the image, as does a pixel whose palette index is past the palette, and its warnings are about
// chunks that hold no pixel. libpng's allocations are held to the working memory inspect()
// declared.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::png
