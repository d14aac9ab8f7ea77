#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// The samples of an image whose layout leaves them to OpenEXR's C++ reader, after its chunks were
// checked through the core library: DWAA and DWAB channels as Imf::InputFile reads them into
// 32-bit float (`layout.sources`), or luminance and chroma converted to RGB by Imf::RgbaInputFile
// at half precision (B, G, R, then A when the image has alpha).
//
// The header is read first as that reader reads it, and the image is refused before the reader
// is made (which sizes its buffers by that header) when its data window is not `layout`'s, or,
// for luminance and chroma, when its chromaticities give no colour matrix (the RGBA reader would
// throw from its constructor, and leak what it had allocated). An allocation of the reader that
// fails is refused as out_of_memory() within `working_bytes`, the figure charged for it.
Decoded<cv::Mat> read_through_library(std::span<const std::uint8_t> bytes, const Layout& layout,
                                      std::uint64_t working_bytes);

}  // namespace morvalen::image_codecs::openexr
