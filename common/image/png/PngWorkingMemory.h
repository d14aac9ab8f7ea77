#pragma once

#include <cstdint>

namespace morvalen::image_codecs::png {

// What libpng holds at once to decode an image `width` pixels wide, as it allocates it: its
// structures, zlib's inflate state and window, its buffer of compressed data, the palette and
// its alpha, and its current and previous row, each as wide as the widest pixel the decoder's
// transforms make (16-bit RGBA), with the bookkeeping of each block. Skipped chunks take nothing.
std::uint64_t library_bytes(std::uint64_t width);

// The decoder's pointer to each of `height` rows, which libpng reads the image through.
std::uint64_t row_pointer_bytes(std::uint64_t height);

// The working memory that decoding an image of `width` × `height` pixels takes beside the decoded
// image, which ImageInfo::working_bytes declares: libpng's share and the decoder's pointer to
// each row.
std::uint64_t working_bytes(std::uint64_t width, std::uint64_t height);

}  // namespace morvalen::image_codecs::png
