#pragma once

#include <cstddef>
#include <vector>

namespace morvalen::host {

// The built-in test frame: RGBA float texels, rows packed. A hue sweep from left to right over a
// brightness ramp from top to bottom, with a strip of grey steps along the bottom, so that dark
// and light damage both show.
std::vector<float> make_test_frame(std::size_t width, std::size_t height);

// The same drawn into `texels`, which hold width × height RGBA float texels, rows packed.
void draw_test_frame(float* texels, std::size_t width, std::size_t height);

}  // namespace morvalen::host
