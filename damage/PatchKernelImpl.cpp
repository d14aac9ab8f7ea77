/*
 * Two helpers for the patch kernels: a clamp that maps NaN to its lower bound, and the frame's
 * patch total.
 */
#include "damage/PatchKernelImpl.h"

#include <algorithm>

namespace morvalen::impl {

// NaN makes value > low false, so NaN returns low.
float bounded(float value, float low, float high) { return value > low ? std::min(value, high) : low; }

std::uint64_t patch_total(const states::FilmDamage::DamageType& type) {
  // Example: amount 40 × intensity 0.5 gives 20, while 1000 × 1 is held to 512.
  const float total = bounded(type.amount.value * type.intensity, 0.0f, static_cast<float>(max_patches_per_frame));
  return static_cast<std::uint64_t>(total);
}

}  // namespace morvalen::impl
