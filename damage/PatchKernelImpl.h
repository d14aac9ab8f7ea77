#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "damage/FilmDamage.h"

namespace morvalen {

class MemoryHolder;
class PatchBundle;
class TextureHolder;

namespace impl {

// The state a patch kernel shares with its passes for one frame.
struct PatchKernelImpl {
  states::FilmDamage::DamageType damage_type;
  std::shared_ptr<PatchBundle> bundle;
  // The patch textures chosen for the frame, in choice order; patch j of the frame is drawn
  // with textures[j mod size].
  std::vector<std::shared_ptr<TextureHolder>> textures;
  // Every parameter buffer the passes made, kept as long as the kernel.
  std::vector<std::shared_ptr<MemoryHolder>> parameters;
  // Drawn in place of a patch when no texture could be chosen; made on first need.
  std::shared_ptr<TextureHolder> placeholder;
  // Counts down once per drawn patch; a patch is negative while it is 2 or more.
  std::int32_t negative_count = 0;
};

// The most patches one frame of one kind may draw, whatever the settings say.
inline constexpr std::uint64_t max_patches_per_frame = 512;
// The largest scale of a patch against its own pixel size.
inline constexpr float max_patch_scale = 8.0f;

// The kind's patch total of a frame: amount × intensity, truncated, within
// [0, max_patches_per_frame] (0 for NaN).
std::uint64_t patch_total(const states::FilmDamage::DamageType& type);

// A normalised slider value clamped to [low, high]; NaN gives low.
float bounded(float value, float low, float high);

}  // namespace impl

}  // namespace morvalen
