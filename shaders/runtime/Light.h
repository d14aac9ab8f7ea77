#pragma once

#include <cmath>

#include "shaders/runtime/Vector.h"

// Quantities of linear light that the film-look functions share, and the clean-up of the values
// a host binds, so that no slider or state value can carry a NaN into a texel.
namespace morvalen::shaders {

// The Rec.709 luminance of linear RGB.
constexpr float luminance(float4 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// x held to [0, 1]; NaN gives 0.
constexpr float unit_clamp(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// x where it is above 0, else 0 (NaN included).
constexpr float positive(float x) { return x > 0.0f ? x : 0.0f; }

// The largest component.
constexpr float largest(float3 v) { return v.x > v.y ? (v.x > v.z ? v.x : v.z) : (v.y > v.z ? v.y : v.z); }

// A bound value made usable: NaN gives `fallback`, anything else is held to [low, high].
constexpr float bounded(float value, float low, float high, float fallback) {
  if (value != value) return fallback;
  return value < low ? low : (value > high ? high : value);
}

// The Hermite step from 0 at `low` to 1 at `high`: 3t² − 2t³ of t = (x − low) / (high − low)
// held to [0, 1]. A window narrower than 2⁻¹⁶ is taken as that wide, so that the step stays
// defined when the two edges meet or cross; NaN gives 0.
class SmoothStep {
public:
  SmoothStep(float low, float high)
      : low_(bounded(low, -1.0e30f, 1.0e30f, 0.0f)),
        scale_(1.0f / std::fmax(bounded(high, -1.0e30f, 1.0e30f, 1.0f) - low_, 1.0f / 65536.0f)) {}

  float operator()(float x) const {
    const float t = unit_clamp((x - low_) * scale_);
    return t * t * (3.0f - 2.0f * t);
  }

  float low() const { return low_; }
  float scale() const { return scale_; }

private:
  float low_;
  float scale_;
};

}  // namespace morvalen::shaders
