#pragma once

#include <Imath/half.h>

#include <cstdint>
#include <opencv2/core.hpp>

#include "common/image/openexr/OpenExrChunks.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// A half float's value as OpenEXR's C++ reader gives it: through Imath's table, which keeps every
// NaN's bits (F16C's conversion would set the quiet bit of a signalling one).
inline float half_to_float(std::uint16_t bits) { return imath_half_to_float_table[bits].f; }

// Writes the samples of `chunk` into its place in `image` (32-bit float, `layout.outputs`
// channels), each channel of the decoded image from the file channel `layout.sources` names or
// 0: float samples as they are, half ones as half_to_float() gives them (through F16C where eight
// of them hold no infinity or NaN), unsigned-integer ones rounded to the nearest float, as
// OpenEXR's C++ reader converts them.
void unpack_chunk(const Layout& layout, const Chunk& chunk, cv::Mat& image);

}  // namespace morvalen::image_codecs::openexr
