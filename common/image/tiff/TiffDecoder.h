#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/base/ImageInfo.h"

// TIFF images through libtiff, read from memory.
namespace morvalen::image_codecs::tiff {

// Classic TIFF or BigTIFF, in either byte order.
bool has_signature(std::span<const std::uint8_t> bytes);

// libtiff's reading of the first image file directory (of a repeated tag, the first). The size is
// the image's as it is shown: an image stored turned by a quarter has width and height swapped.
// Refused: a directory whose entries libtiff would take more than inspection_memory_limit to
// hold (known from the file's own entries before libtiff reads them), strip or tile tables that
// give fewer entries than one a strip or tile of each plane, what libtiff reports as an error, and
// images that OpenCV's reader did not decode.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// The first image of the file, with the type and values that OpenCV's reader gave: 1- and 8-bit
// images through libtiff's RGBA interface as grey, BGR (palettes, YCbCr, Lab) or BGRA (RGBA,
// CMYK); 16-bit integer, 32-bit integer and float and 64-bit float samples as stored, 10-, 12-
// and 14-bit ones in the high bits of 16-bit samples, RGB as BGR and RGBA as BGRA; LogLuv as BGR
// floats; each put upright by its orientation. Grey with alpha, which OpenCV dropped or refused,
// gives BGRA with the grey in B, G and R. Any error libtiff reports, a warning of damaged data
// once the pixels are read, and a strip or tile that decodes short refuse the image; libtiff may
// allocate no more than `info.working_bytes` at once, and one of its allocations that the
// machine refuses within that refuses the image as out of memory.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::tiff
