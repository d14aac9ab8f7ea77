#pragma once

#include <cstdint>

#include "shaders/abi/ModeSet.h"

// How the separable convolutions read beyond the border of a plane; bound as a 32-bit integer.
// A number outside the set reads as clamp: the host binds what it is given.
namespace morvalen::shaders::abi {

enum MVLN_EdgeMode : std::int32_t {
  MVLN_EdgeMode_Clamp = 0,   // the border texel repeats
  MVLN_EdgeMode_Mirror = 1,  // the plane is reflected about its border texel (which is not repeated)
  MVLN_EdgeMode_Zero = 2,    // outside is 0: the border darkens toward the edge
};

inline constexpr ModeSet<MVLN_EdgeMode> edge_modes{MVLN_EdgeMode_Clamp, MVLN_EdgeMode_Zero,
                                                   "0 (clamp), 1 (mirror) or 2 (zero)"};

// The mode a bound number stands for.
constexpr MVLN_EdgeMode edge_mode_of(std::int64_t value) {
  return edge_modes.contains(value) ? static_cast<MVLN_EdgeMode>(value) : MVLN_EdgeMode_Clamp;
}

}  // namespace morvalen::shaders::abi
