#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/base/ImageInfo.h"

// JPEG images through libjpeg, read from memory.
namespace morvalen::image_codecs::jpeg {

bool has_signature(std::span<const std::uint8_t> bytes);

// libjpeg's reading of the markers up to the first scan.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// 8-bit grey for one component, BGR for three, and BGR from CMYK for four. libjpeg's warnings of
// corrupt or missing data (a segment or the file ending early, a bad code) refuse the image, as
// do more scans than any encoder writes and a component without a scan of its own (in a
// progressive file, of its DC coefficients); the working memory libjpeg may take is what
// inspect() declared, and an allocation of libjpeg's that the machine refuses within it refuses
// the image as out of memory.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::jpeg
