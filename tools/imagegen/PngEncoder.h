#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace morvalen::imagegen {

// Rows of 8-bit pixels, packed: 3 channels (RGB) or 4 (RGBA, straight alpha).
struct PngPixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::span<const std::uint8_t> bytes;
};

// Encodes the pixels as a PNG file of exactly four chunks: IHDR (bit depth 8, colour type 2 for
// RGB or 6 for RGBA, not interlaced), one tEXt with the keyword "Software" and `software` as its
// text, one IDAT with the whole zlib stream, and IEND. Each row takes the filter that gives the
// smallest sum of absolute differences. Throws std::runtime_error when the pixels do not match
// their size or zlib fails.
std::vector<std::uint8_t> encode_png(const PngPixels& pixels, std::string_view software);

}  // namespace morvalen::imagegen
