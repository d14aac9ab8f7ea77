/*
 * Holds values read from sliders within the slider's bounds, so that radii and sizes computed from
 * the state stay finite and in range.
 */
#include "kernels/common/SliderBounds.h"

#include <algorithm>
#include <cmath>

namespace morvalen {

float bounded_value(const states::Limits& slider) {
  const float low = std::fmin(slider.min, slider.max);
  const float high = std::fmax(slider.min, slider.max);
  if (!std::isfinite(low) || !std::isfinite(high)) return 0.0f;
  // std::clamp returns NaN unchanged, so NaN is handled first and becomes the lower bound; bounds
  // 8 and 2 with NaN give 2.
  if (std::isnan(slider.value)) return low;
  return std::clamp(slider.value, low, high);
}

float bounded_normalized(const states::Limits& slider) {
  states::Limits held = slider;
  held.value = bounded_value(slider);
  const float normalized = held.get_normalized_value();
  return std::isfinite(normalized) ? normalized : slider.range.low;
}

float bounded_radius(float radius, float high) { return std::isnan(radius) ? 0.0f : std::clamp(radius, 0.0f, high); }

}  // namespace morvalen
