#pragma once

#include <cstdint>
#include <vector>

#include "common/Expected.h"
#include "host/ImageFiles.h"
#include "host/SharedWork.h"

namespace morvalen::host {

// RGBA float texels as an RGB PNG of `bits` (8 or 16) a sample, the alpha left out: each sample
// times `scale`, quantized, rounded and held to [0, 2^bits - 1]. Rows are converted straight from
// the texels, take the "sub" filter and are compressed at zlib's fastest level with run-length
// matches, in bands of rows that `run` may spread over threads: each band is a stretch of the one
// zlib stream (ended by a flush to a byte boundary) and an IDAT chunk of its own, so the file is
// the same whichever thread compressed which band. 300 naming the reason when zlib fails or
// memory runs out.
expected<std::vector<std::uint8_t>> encode_png(const ImageView& image, int bits, double scale,
                                               const StepRunner& run = run_in_turn);

}  // namespace morvalen::host
