#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <string>
#include <vector>

#include "common/image/base/ImageInfo.h"

namespace morvalen::image_codecs {

// Image decoders and encoders. Every image that is read goes through its format's own library:
// libpng, libjpeg, libtiff and OpenEXR's core library, in memory, with their error and warning
// reports in this code's hands, so that nothing reaches standard error. An image is read whole or
// refused: data short of its pixels or damaged anywhere gives a refusal, never pixels the file
// did not set. The working memory a header declares (ImageInfo::working_bytes) holds libpng and
// OpenEXR's core library in total, libjpeg only as it places the coefficients of an image of
// several scans, and libtiff in each single allocation; this code's PIZ buffers and OpenEXR's C++
// reader are only estimated in it, not held.
//
// Encoding goes through OpenCV's codecs, loaded on first use, but for OpenEXR, which OpenEXR
// writes in memory (OpenCV's OpenEXR codec goes through temporary files, which a process ended
// by a signal leaves behind). OpenCV's library brings in about 120 more (GDAL, GDCM and a codec
// for every format) whose mapping and relocation take longer than a frame's render, so a process
// that never writes an image through OpenCV never loads them.

// The format by the bytes' signature and what its library reads from the header. Refused: any
// other signature, a header that its library refuses or that declares no pixel.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// The image that `info` (from inspect() of the same bytes, its size within the caller's limits)
// describes, as cv::imdecode(bytes, cv::IMREAD_UNCHANGED) gives a sound file: depth and channels
// as stored (grey, BGR or BGRA), except that OpenEXR gives 32-bit float samples and TIFF's
// minimum-is-white grey is turned round at every depth up to 16 bits. Refused, before
// the image is allocated, when the header now reads another format, size or a larger working
// need; when the data is damaged or ends before the last pixel; when the form is one that is not
// read; and when a library that is held to `info.working_bytes` (see above) would need more. An
// allocation that the machine refuses, the library's, the decoder's or the image's own, refuses
// the image as out_of_memory(), or with no_memory_for_words where even a refusal's words find no
// memory; nothing is thrown.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

// inspect() and decode() in one, for callers without a budget or size limit of their own: images
// wider or higher than 2^20 pixels or of more than 2^30 pixels are refused, as OpenCV's decoders
// refused them.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes);

// cv::imencode(extension, image, encoded, parameters): false when the encoder refuses the image.
// `parameters` are OpenCV's pairs of cv::ImwriteFlags and values; ".exr" takes none (it writes
// 32-bit float, ZIP-compressed). Throws std::runtime_error when OpenCV's codecs cannot be
// loaded, and passes on what OpenCV throws (cv::Exception, for an unknown format).
bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters = {});

// The file OpenCV's codecs are loaded from: the one the build found.
const char* library_name();

}  // namespace morvalen::image_codecs
