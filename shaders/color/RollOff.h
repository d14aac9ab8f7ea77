#pragma once

#include <cmath>

// The highlight roll-off of the film functions: values up to the knee k = 0.8 are kept, those
// above approach 1 smoothly (slope 1 at the knee):
//   n(x) = x                                            for x ≤ k
//   n(x) = k + (1 − k) · (1 − exp(−(x − k) / (1 − k)))  above.
namespace morvalen::shaders {

inline constexpr float roll_off_knee = 0.8f;

inline float roll_off(float x) {
  constexpr float k = roll_off_knee;
  return x <= k ? x : k + (1.0f - k) * -std::expm1(-(x - k) / (1.0f - k));
}

}  // namespace morvalen::shaders
