#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/base/ImageInfo.h"

// JPEG images through libjpeg, read from memory.
namespace morvalen::image_codecs::jpeg {

bool has_signature(std::span<const std::uint8_t> bytes);

// libjpeg's reading of the markers up to the first scan. 12-bit samples and the lossless and
// hierarchical processes, which libjpeg does not decode, are refused as forms that are not read;
// a frame header of another precision, as damage.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// 8-bit grey for one component, BGR for three, and BGR from CMYK for four. libjpeg's warnings of
// corrupt or missing data (a segment or the file ending early, a bad code) refuse the image, as
// does a component without a scan of its own (in a progressive file, of its DC coefficients);
// a scan past max_scans refuses it as beyond what is read. libjpeg's memory limit is the working
// memory inspect() declared, which it checks as it places the coefficients of an image of several
// scans, and an allocation of libjpeg's that the machine refuses refuses the image as out of
// memory.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::jpeg
