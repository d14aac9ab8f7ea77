#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// OpenEXR images written in memory through OpenEXR, as OpenCV's codec wrote them; no temporary
// file is made.
namespace morvalen::image_codecs::openexr {

// A grey, BGR or BGRA image of 32-bit float samples as a single-part scan-line OpenEXR image of
// 32-bit float Y, RGB or RGBA channels, compressed losslessly with zlib (ZIP, 16 rows a block);
// `encoded` is replaced. False for another sample type, channel count or an empty image. Throws
// what OpenEXR throws, and std::bad_alloc when the machine ran out of memory, also where OpenEXR
// itself caught that and left blocks out of the file.
bool encode(const cv::Mat& image, std::vector<std::uint8_t>& encoded);

}  // namespace morvalen::image_codecs::openexr
