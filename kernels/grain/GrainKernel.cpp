/*
 * Holds the arithmetic and helpers the grain stages share: generator options from the grain
 * record, the ratio of canvas to destination, the base of the softening radius, and the soften and
 * copy steps that write the source into the destination. The canvas size is copied once at
 * construction, so update_state does not change it.
 */
#include "kernels/grain/GrainKernel.h"

#include <algorithm>
#include <cmath>

#include "filters/ChannelsDesc.h"
#include "filters/FastBlur.h"
#include "filters/OpticalResolution.h"
#include "filters/PassKernel.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

FilmGrainGenerator::Options grain_generator_options(const states::Grain& grain) {
  FilmGrainGenerator::Options options;
  options.option_a = 1;
  options.cluster_size = grain.cluster_size;
  // The generator's scale is held to [0.5, 1.4] whatever the slider's own bounds are.
  options.scale = std::clamp(grain.scale.value, 0.5f, 1.4f);
  options.option_b = 1;
  options.color = grain.is_colored ? grain.color.get_value() : 1.0f;
  options.rotation = grain.rotation;
  options.is_8bit = false;
  return options;
}

// Returns the larger of two ratios, so 0.5 and 0.75 give 0.75. A NaN first yields second, and a
// NaN second yields first because the comparison is false.
float larger_ratio(float first, float second) { return std::isnan(first) || second > first ? second : first; }

GrainKernel::GrainKernel(const void* command_queue, const std::string& kernel_name, const State& state,
                         const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                         const std::string& library_path)
    : StateKernel(command_queue, kernel_name, state, source, destination, wait_until_completed, library_path),
      canvas_size_(state.grain_options.canvas_size) {}

GrainKernel::~GrainKernel() = default;

bool GrainKernel::has_canvas() const {
  // A canvas side counts only when it is finite and positive; zero, negative, infinite or NaN
  // sides make process fall back to a copy.
  const auto usable = [](float extent) { return std::isfinite(extent) && extent > 0.0f; };
  return usable(canvas_size_.width) && usable(canvas_size_.height);
}

FilmGrainGenerator::Options GrainKernel::get_options() const { return grain_generator_options(state_.grain_options); }

float GrainKernel::get_grain_scale_factor() const {
  const std::shared_ptr<TextureHolder>& destination = get_destination();
  if (!destination) return 0.0f;
  // Ratio of canvas to destination on each side: a 960 × 540 canvas on a 1920 × 1080 destination
  // gives 0.5.
  const float by_width = canvas_size_.width / static_cast<float>(destination->get_width());
  const float by_height = canvas_size_.height / static_cast<float>(destination->get_height());
  return larger_ratio(by_width, by_height);
}

float GrainKernel::get_scale_segment() const {
  const states::Limits& scale = state_.grain_options.scale;
  return states::Segment{scale.value, scale.min, scale.max}.get_value();
}

float GrainKernel::get_resolution_base() const {
  const float f = state_.grain_options.resolution_factor.get_normalized_value();
  // Divides by the grain scale factor, so a smaller canvas relative to the destination gives a
  // larger base; max keeps the base from going negative.
  return std::max(0.0f, get_scale_segment() * f / get_grain_scale_factor());
}

float GrainKernel::get_resolution_radius_legacy() const {
  return get_resolution_base() * 1.87f * state_.grain_options.amount.get_effective_value();
}

void GrainKernel::soften(float radius) {
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();
  // Any resolution type other than 0 uses a fast blur; type 0 uses the optical resolution filter
  // with clamped edges.
  if (state_.grain_options.resolution_type != 0) {
    FastBlur(get_command_queue(), nullptr, nullptr, radius, wait, library).process(get_source(), get_destination());
    return;
  }
  ChannelsDesc::Transform transform;
  transform.type = 0;
  transform.factor = math::float4{0.0f, 0.0f, 0.0f, 0.0f};
  transform.gain = math::float4{1.0f, 1.0f, 1.0f, 1.0f};
  transform.channel_mask = math::uint4{0u, 0u, 0u, 0u};
  transform.direction = 2;
  transform.input_enabled = true;
  transform.output_enabled = true;
  OpticalResolution(get_command_queue(), radius, transform, MVLN_EdgeMode_Clamp, wait, library)
      .process(get_source(), get_destination());
}

void GrainKernel::copy_source() {
  PassKernel(get_command_queue(), get_source(), get_destination(), get_wait_completed(), get_library_path()).process();
}

}  // namespace morvalen
