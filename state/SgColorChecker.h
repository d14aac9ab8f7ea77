#pragma once

#include <vector>

#include "common/Math.h"

// Reference colours of the two digital-SG colour-checker charts, as CIE L*, a*, b* per patch:
// one entry per chart row, each the row's patches from the first column on. Built at start-up
// from literals and never changed.
namespace morvalen {

// "SG140, R0 (Vatro Lab)": 10 rows of 14 patches. The border (rows 0 and 9, columns 0 and 13)
// holds only neutral white, grey and black patches; the inner block repeats the 96-patch chart.
namespace SGColorChecker140R0 {
extern const std::vector<std::vector<math::float3>> color_map;
}

// "SG96, R0 (Vatro Lab)": 8 rows of 12 patches; rows 0 to 3, columns 3 to 8 hold the 24-patch
// chart in its own layout.
namespace SGColorChecker96R0 {
extern const std::vector<std::vector<math::float3>> color_map;
}

}  // namespace morvalen
