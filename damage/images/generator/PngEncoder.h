#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace morvalen::patchgen {

// Encodes 8-bit RGB rows as a PNG file of exactly four chunks: IHDR (bit depth 8, colour type 2,
// not interlaced), one tEXt with the keyword "Software" and `software` as its text, one IDAT
// with the whole zlib stream, and IEND. Each row takes the filter that gives the smallest sum
// of absolute differences. Throws std::runtime_error when zlib fails.
std::vector<std::uint8_t> encode_png_rgb(int width, int height, std::span<const std::uint8_t> rgb,
                                         std::string_view software);

}  // namespace morvalen::patchgen
