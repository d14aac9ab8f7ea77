#pragma once

#include <vector>

#include "common/Math.h"

namespace morvalen {

// "CC24 Passport": the 24-patch chart's reference colours as CIE L*, a*, b*, 4 rows of 6
// patches; row 3 is the grey scale from white to black. Built at start-up, never changed.
namespace CCPassport24R0 {
extern const std::vector<std::vector<math::float3>> color_map;
}

}  // namespace morvalen
