#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace morvalen::image_codecs {

// Image decoders and encoders. OpenEXR images go through OpenEXR in memory (common/OpenExrImages.h),
// as OpenCV's codecs gave and took them: OpenCV's own OpenEXR codec goes through temporary files,
// which a process ended by a signal leaves behind. Every other format goes through OpenCV's codecs,
// loaded on first use. Their library brings in about 120 more (GDAL, GDCM and a codec for every
// format) whose mapping and relocation take longer than a frame's render, so a process that never
// reads or writes an image through OpenCV never loads them. Both functions throw
// std::runtime_error when that library or one of its functions cannot be loaded, and pass on what
// OpenCV throws (cv::Exception, for an empty buffer or an unknown format).

// cv::imdecode(bytes, flags): an empty matrix when the bytes are no image that can be read. An
// OpenEXR image is decoded as cv::IMREAD_UNCHANGED gave it, whatever the flags.
cv::Mat decode(const std::vector<std::uint8_t>& bytes, int flags);

// cv::imencode(extension, image, encoded, parameters): false when the encoder refuses the image.
// `parameters` are OpenCV's pairs of cv::ImwriteFlags and values; ".exr" takes none (it writes
// 32-bit float, ZIP-compressed).
bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters = {});

// The file the library is loaded from: the one the build found for OpenCV's image codecs.
const char* library_name();

}  // namespace morvalen::image_codecs
