#pragma once

#include <algorithm>
#include <cmath>

namespace morvalen::shaders {

// A value of the bound settings held to [low, high], the range its slider allows, at any
// magnitude: an infinity (what a number beyond a float's range becomes) is held like any other
// value beyond the range. Not a number has no place in the range and becomes `neutral`.
inline float setting(float value, float low, float high, float neutral) {
  return std::isnan(value) ? neutral : std::clamp(value, low, high);
}

}  // namespace morvalen::shaders
