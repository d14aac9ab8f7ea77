#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/base/ImageInfo.h"

// OpenEXR images read in memory through OpenEXR's core library (OpenEXRCore), as OpenCV's codec
// gave them; no temporary file is made and nothing reaches standard error.
namespace morvalen::image_codecs::openexr {

// Whether the bytes begin with OpenEXR's magic number.
bool has_signature(std::span<const std::uint8_t> bytes);

// The core library's strict reading of the header of a single-part image: the data window's
// size, the channels read and the bits of the widest, and the working memory decoding takes (the
// core library's header and chunk table, the buffers of the largest chunk with every channel it
// holds, read or not, and OpenEXR's C++ reader where it makes the samples, by that reader's own
// allocation rules: see OpenExrWorkingMemory). Refused: a header the
// library refuses or that takes it more than 64 MB, more than one part (a file flagged as of
// several parts that holds one is read), deep data, none of the channels R, G, B and Y, or R, G,
// B, Y or A sampled below full resolution.
Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes);

// The image as 32-bit float samples (half and unsigned-integer channels converted to float):
// B, G and R when it has any of R, G and B (one missing is 0); colour too for luminance and
// chroma (Y with RY or BY, converted to RGB at half precision by OpenEXR's C++ RGBA reader); grey
// for luminance Y alone, and B, G and R from Y for luminance with alpha; each followed by A when
// the image has alpha. A tiled image gives its full-resolution level.
//
// Every chunk of the data window is read through the core library and must be present and sound:
// refused when one is missing, damaged or short of its samples, and when the library would need
// more memory than `info.working_bytes` (its allocations are held to it). DWAA and DWAB chunks,
// which the core library of OpenEXR 3.1 cannot decompress, are located and checked through it,
// their counters shown to set every sample (see OpenExrDwaChunks), and decompressed by OpenEXR's
// C++ reader, as are all the chunks of luminance and chroma. An allocation that fails within the
// declared figure refuses the image as out of memory.
Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info);

}  // namespace morvalen::image_codecs::openexr
