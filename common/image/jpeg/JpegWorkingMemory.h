#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdint>

namespace morvalen::image_codecs::jpeg {

// The working memory that decoding the image whose header libjpeg has read (`cinfo`, up to its
// first scan) takes beside the decoded image, which ImageInfo::working_bytes declares: libjpeg's
// tables and state, the rows of its sample buffers, upsampling and colour conversion, the
// decoder's row of CMYK, and for a file of several scans the coefficients of the whole image.
// libjpeg is held to it (max_memory_to_use), which it checks as it places the coefficients
// beside what it has already allocated.
std::uint64_t working_bytes(const jpeg_decompress_struct& cinfo, bool multiple_scans);

}  // namespace morvalen::image_codecs::jpeg
