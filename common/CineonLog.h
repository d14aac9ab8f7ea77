#pragma once

#include <cstddef>

#include "shaders/abi/StreamSpace.h"

// The Cineon film-log transform pair as two fixed 65-point 3D LUTs: `forward` maps log code
// values to linear values, `inverse` linear values to log code values. Entry (r, g, b) is at
// r + 65 g + 65^2 b, four floats (red, green, blue, alpha 1). Both are constant data of the
// program, written at build time by morvalen_cineongen and defined by the assembler unit it makes.
namespace morvalen::ocio::CineonLog {

inline constexpr int lut_size = 65;
inline constexpr int lut_channels = 4;
inline constexpr std::size_t lut_entries = std::size_t{lut_size} * lut_size * lut_size * lut_channels;

namespace forward {
inline constexpr int __lut__size__ = lut_size;
inline constexpr int __lut__channels__ = lut_channels;
extern const float __lut__data__[lut_entries] __asm__("morvalen_cineon_log_forward");
namespace lut {
extern shaders::abi::LutParams params;
}
}  // namespace forward

namespace inverse {
inline constexpr int __lut__size__ = lut_size;
inline constexpr int __lut__channels__ = lut_channels;
extern const float __lut__data__[lut_entries] __asm__("morvalen_cineon_log_inverse");
namespace lut {
extern shaders::abi::LutParams params;
}
}  // namespace inverse

}  // namespace morvalen::ocio::CineonLog
