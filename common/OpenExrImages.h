#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <vector>

// OpenEXR images read and written in memory through OpenEXR, as OpenCV's image codecs gave and
// took them; no temporary file is made. Both run on the calling thread.
namespace morvalen::openexr {

// Whether the bytes begin with OpenEXR's magic number.
bool is_openexr(std::span<const std::uint8_t> bytes);

// The image as 32-bit float samples (half and unsigned-integer channels converted to float):
// B, G and R when it has any of R, G and B (one missing is 0); colour too for luminance and
// chroma (Y with RY or BY, converted to RGB at half precision by OpenEXR); grey for luminance Y
// alone; each followed by A when the image has alpha. Empty when the image has several parts,
// holds none of these channels, holds deep data, has R, G, B, Y or A sampled below full
// resolution, a data window wider or higher than 2^20 or of more than 2^30 pixels (the bounds of
// OpenCV's decoder), or is damaged or cut short.
cv::Mat decode(std::span<const std::uint8_t> bytes);

// A grey, BGR or BGRA image of 32-bit float samples as a single-part scan-line OpenEXR image of
// 32-bit float Y, RGB or RGBA channels, compressed losslessly with zlib (ZIP, 16 rows a block);
// `encoded` is replaced. False for another sample type, channel count or an empty image.
bool encode(const cv::Mat& image, std::vector<std::uint8_t>& encoded);

}  // namespace morvalen::openexr
