/*
 * Gives the stages their shared reduced-resolution machinery. The resample base kernel's
 * destination serves as the working texture, while destination_ holds the stage's real output.
 * make_resample_desc derives the working size from the basic size, keep_or_make reuses textures of
 * that size, and resample_to_working fills the working texture. release_textures unbinds kernels
 * when a stage frees its textures.
 */
#include "kernels/common/ReducedResolutionKernel.h"

#include <algorithm>
#include <cmath>

#include "gpu/TextureHolder.h"

namespace morvalen {

namespace {

// A side of the working size: truncated, held to [1, limit].
std::size_t working_extent(float extent, std::size_t limit) {
  // For example, 959.7 becomes 959, 0 becomes 1, and any side above the limit becomes the limit; a
  // limit of 0 is treated as 1.
  return static_cast<std::size_t>(std::clamp(extent, 1.0f, static_cast<float>(std::max<std::size_t>(limit, 1))));
}

}  // namespace

ReducedResolutionKernel::ReducedResolutionKernel(const void* command_queue, const State& state,
                                                 const std::shared_ptr<TextureHolder>& source,
                                                 const std::shared_ptr<TextureHolder>& resample_destination,
                                                 const std::shared_ptr<TextureHolder>& destination, Mode mode,
                                                 WorkMemory work_memory, bool wait_until_completed,
                                                 const std::string& library_path)
    : ResampleKernel(command_queue, source, resample_destination, mode, wait_until_completed, library_path),
      state_(state),
      destination_(destination),
      mode_(mode),
      work_memory_(work_memory) {}

ReducedResolutionKernel::~ReducedResolutionKernel() = default;

void ReducedResolutionKernel::update_state(const State& state) { state_ = state; }

void ReducedResolutionKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  destination_ = destination;
}

const std::shared_ptr<TextureHolder>& ReducedResolutionKernel::get_destination() const { return destination_; }

float ReducedResolutionKernel::get_basic_size() const {
  const auto largest = static_cast<float>(get_texture_info(TextureDesc::type_2d).max_height);
  const float basic = basic_size();
  // A NaN basic size means the largest 2D texture height. Any other value is held to at least
  // min_basic_size and at most that height, unless that height is itself below min_basic_size.
  return std::isnan(basic) ? largest : std::clamp(basic, min_basic_size, std::max(largest, min_basic_size));
}

TextureDesc ReducedResolutionKernel::make_resample_desc() const {
  const std::shared_ptr<TextureHolder>& source = get_source();
  if (!source) return TextureDesc{};
  TextureDesc desc = source->get_desc();
  const TextureInfo limits = get_texture_info(TextureDesc::type_2d);
  const auto height = static_cast<float>(desc.height);
  // The scale never enlarges. A 1920 × 1080 source with basic size 540 gives scale 0.5 and a 960 ×
  // 540 working size, while basic size 2000 keeps 1920 × 1080. A zero height makes the scale 1,
  // and the height then becomes 1.
  const float scale = std::min(get_basic_size() / height, 1.0f);
  desc.width = working_extent(static_cast<float>(desc.width) * scale, limits.max_width);
  desc.height = working_extent(height * scale, limits.max_height);
  // Otherwise the memory flags stay those of the source.
  if (work_memory_ == WorkMemory::device_private) desc.mem_flags = MemoryDesc::device_private;
  return desc;
}

std::shared_ptr<TextureHolder> ReducedResolutionKernel::make_resample_texture() const {
  if (!get_source()) return nullptr;
  return make_resample_desc().make(get_command_queue());
}

void ReducedResolutionKernel::resample_to_working() {
  // The same function, queue, flag and library as the base kernel, with the work texture as its
  // destination: Kernel::process would bind the stage's destination instead.
  ResampleKernel(get_command_queue(), get_source(), Kernel::get_destination(), mode_, get_wait_completed(),
                 get_library_path())
      .process();
}

void ReducedResolutionKernel::set_working_texture(const std::shared_ptr<TextureHolder>& texture) {
  Kernel::set_destination(texture);
}

void ReducedResolutionKernel::release_textures(Kernel& kernel) {
  kernel.set_source(nullptr);
  kernel.set_destination(nullptr);
}

void ReducedResolutionKernel::keep_or_make(std::shared_ptr<TextureHolder>& held, const TextureDesc& desc) const {
  // Only width and height are compared, so a held texture of the right size is kept whatever its
  // format or memory flags.
  if (held && held->get_width() == desc.width && held->get_height() == desc.height) return;
  held = desc.make(get_command_queue());
}

}  // namespace morvalen
