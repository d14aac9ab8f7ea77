#pragma once

#include <cstdint>

namespace morvalen::host {

// x rounded to the nearest integer (halves away from zero) and held to [0, largest]; NaN gives 0.
// x is a float sample times the depth's scale, exact in a double, so x + 0.5 is exact too and its
// truncation is the rounding of a non-negative x, without a call into the maths library.
inline std::uint32_t quantized(double x, double largest) {
  if (!(x > 0.0)) return 0;
  if (x >= largest) return static_cast<std::uint32_t>(largest);
  return static_cast<std::uint32_t>(x + 0.5);
}

}  // namespace morvalen::host
