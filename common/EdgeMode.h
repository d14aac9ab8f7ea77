#pragma once

#include <cstdint>

namespace morvalen {

// How the separable convolutions read beyond the border of a plane.
enum MVLN_EdgeMode : std::int32_t {
  MVLN_EdgeMode_Clamp = 0,   // the border texel repeats
  MVLN_EdgeMode_Mirror = 1,  // the plane is reflected about its border texel (which is not repeated)
  MVLN_EdgeMode_Zero = 2,    // outside is 0: the border darkens toward the edge
};

}  // namespace morvalen
