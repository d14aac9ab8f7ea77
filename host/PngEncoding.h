#pragma once

#include <cstdint>
#include <vector>

#include "common/Expected.h"
#include "host/ImageFiles.h"

namespace morvalen::host {

// RGBA float texels as an RGB PNG of `bits` (8 or 16) a sample, the alpha left out: each sample
// times `scale`, quantized, rounded and held to [0, 2^bits - 1]. Rows are converted one at a time
// straight from the texels and compressed at zlib's fastest level with run-length matches and the
// "sub" filter. 300 naming libpng's reason when it refuses the image or memory runs out.
expected<std::vector<std::uint8_t>> encode_png(const ImageView& image, int bits, double scale);

}  // namespace morvalen::host
