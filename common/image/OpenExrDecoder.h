#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/ImageInfo.h"

// OpenEXR images read in memory through OpenEXR, as OpenCV's codec gave them; no temporary file
// is made.
namespace morvalen::image_codecs::openexr {

// Whether the bytes begin with OpenEXR's magic number.
bool has_signature(std::span<const std::uint8_t> bytes);

// OpenEXR's reading of the header of a single-part image.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// The image as 32-bit float samples (half and unsigned-integer channels converted to float):
// B, G and R when it has any of R, G and B (one missing is 0); colour too for luminance and
// chroma (Y with RY or BY, converted to RGB at half precision by OpenEXR); grey for luminance Y
// alone; each followed by A when the image has alpha. Refused when the image has several parts,
// holds none of these channels, holds deep data, has R, G, B, Y or A sampled below full
// resolution, or is damaged or cut short.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::openexr
