#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "common/Error.h"
#include "common/image/base/ImageInfo.h"
#include "gpu/TextureDesc.h"
#include "gpu/TextureInfo.h"

// Decoding of encoded PNG, JPEG, TIFF and OpenEXR images into four-channel RGBA pixels of a
// texture pixel format.
namespace morvalen::impl {

// Converts a decoded image in place to RGBA in the element type of `format`: 8-bit for rgba8,
// 16-bit for rgba16uint, 32-bit float for the others. Values are scaled by powers of two (an
// 8-bit 255 becomes 0.99609375 in float, 65280 in 16-bit; 8-bit signed samples as 8-bit ones,
// 32-bit integers as 24-bit ones, 64- and 16-bit floats as floats) and saturate at the target's
// range; one channel is grey, three are BGR, four are BGRA. Grey and BGR take the alpha that is
// opaque in their stored scale (255 for 8-bit samples, 65535 for 16-bit, 2^24 - 1 for 32-bit
// integers, 1 for floats), scaled like the colour. Code 300 for 16-bit signed elements and for
// 2 or more than 4 channels; 400 "Image could not be converted to the texture's format: " and
// OpenCV's short reason, on one line, when the conversion fails ("out of memory" when an
// allocation does).
Error load_from_image_data_to_buffer(cv::Mat& mat, TextureDesc::PixelFormat format);

// The error of an image that cannot be decoded: code 400 "Image cannot be decoded: " and why.
Error undecodable_image(const image_codecs::Refusal& reason);

// Decodes the bytes with depth, channels and alpha as stored, then converts them as above. Bytes
// of any other format, or none, and images that fail to decode (damaged, cut short): code 400
// "Image cannot be decoded: " and the reason. An image wider or higher than `limits` allow, by
// its header, is refused before anything is decoded: code 400 with the texture size-limit
// message. With `stored_depth`, the OpenCV element depth the image was stored in (CV_8U, CV_16U,
// CV_32F, ...) is written there once it is decoded.
Error decode_image(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat format, const TextureInfo& limits,
                   cv::Mat& mat, int* stored_depth = nullptr);

}  // namespace morvalen::impl
