#pragma once

#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/runtime/Vector.h"

// How strongly grain shows at a pixel, from where the pixel's tone lies between black and white.
namespace morvalen::shaders::grain {

// Every strength is taken in [0, max_strength]; NaN as 0.
inline constexpr float max_strength = 1.0f;

// strength(rgb) = amount · (w_s · shadows + w_m · midtones + w_h · highlights), where the
// weights split the tone x = 1 − 0.18 / (Y + 0.18) (0 at black, 0.5 at mid grey, towards 1 in
// the highlights; Y the Rec. 709 luminance of linear light, negative as 0):
//   w_s = 1 − smoothstep(0.03, 0.5, x)  (all shadows up to about 5 stops under mid grey),
//   w_h = smoothstep(0.5, 0.85, x)      (all highlights from about 2.5 stops over, Y ≈ 1),
//   w_m = 1 − w_s − w_h                  (all midtones at mid grey).
class ToneStrength {
public:
  ToneStrength(float amount, float shadows, float midtones, float highlights)
      : amount_(bounded(amount, 0.0f, max_strength)),
        shadows_(bounded(shadows, 0.0f, max_strength)),
        midtones_(bounded(midtones, 0.0f, max_strength)),
        highlights_(bounded(highlights, 0.0f, max_strength)) {}

  float operator()(float3 rgb) const {
    const float luminance = bounded(dot(rgb, float3{0.2126f, 0.7152f, 0.0722f}), 0.0f, 3.0e38f);
    const float x = 1.0f - 0.18f / (luminance + 0.18f);
    const float shadow = 1.0f - smoothstep(0.03f, 0.5f, x);
    const float highlight = smoothstep(0.5f, 0.85f, x);
    return amount_ * (shadow * shadows_ + (1.0f - shadow - highlight) * midtones_ + highlight * highlights_);
  }

private:
  static constexpr float smoothstep(float edge0, float edge1, float x) {
    const float t = bounded((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }

  float amount_;
  float shadows_;
  float midtones_;
  float highlights_;
};

}  // namespace morvalen::shaders::grain
