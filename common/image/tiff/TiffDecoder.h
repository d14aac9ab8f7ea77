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
// forms that are not read: those OpenCV's reader did not decode (but CMYK with alpha and LogL),
// and those libtiff has no decoder or conversion for.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// The first image of the file, with the type and values that OpenCV's reader gave: 1- and 8-bit
// images through libtiff's RGBA interface as grey, BGR (palettes, YCbCr, Lab) or BGRA (RGBA,
// CMYK); 16-bit integer, 32-bit integer and float and 64-bit float samples as stored, 10-, 12-
// and 14-bit ones in the high bits of 16-bit samples, RGB as BGR and RGBA as BGRA; LogLuv as BGR
// floats; each put upright by its orientation. Where OpenCV refused or misread a sound file: grey
// with alpha gives BGRA with the grey in B, G and R; CMYK with an extra sample gives libtiff's
// conversion as CMYK does (opaque BGRA: the conversion leaves the extra sample out); LogL gives
// its luminance as float grey; minimum-is-white grey of 10 to 16 bits is turned round (each
// sample's bits flipped), as libtiff's RGBA interface turns 1- and 8-bit grey round; a 1-bit
// palette gives its colours, as an 8-bit one does; tiled 1- and 8-bit images stored right to left
// are mirrored whole, not each tile in its place. Any error libtiff reports, any warning of its
// that is not harmless (TiffMessages.h classes each), and a strip or tile that decodes short
// refuse the image (a message that says libtiff has no decoder for the form as a form that is not
// read). libtiff's open option refuses any single allocation of libtiff's above
// `info.working_bytes`; their sum is not held while decoding, only declared in
// `info.working_bytes` from this reader's account of what libtiff allocates. One of its
// allocations that the machine refuses within that refuses the image as out of memory.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::tiff
