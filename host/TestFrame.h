#pragma once

#include <cstddef>
#include <vector>

namespace morvalen::host {

// The built-in test frame: RGBA float texels, rows packed. A hue sweep from left to right over a
// brightness ramp from top to bottom, with a strip of grey steps along the bottom, so that dark
// and light damage both show.
std::vector<float> make_test_frame(std::size_t width, std::size_t height);

}  // namespace morvalen::host
