#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

// OpenEXR images read as the system read them before it decoded them through OpenEXR's core
// library: through OpenEXR's C++ reader (Imf::InputFile, Imf::RgbaInputFile for
// luminance and chroma), in memory. The reference that the decoder's samples are compared with,
// bit for bit, and that its speed is measured against.
namespace morvalen::test {

// 32-bit float samples: B, G and R when the image has any of R, G and B (one missing is 0),
// colour too for luminance and chroma, grey for Y; each followed by A when the image has alpha
// (grey with alpha gives two channels). An empty matrix for anything else and wherever OpenEXR
// throws.
cv::Mat reference_openexr_decode(std::span<const std::uint8_t> bytes);

}  // namespace morvalen::test
