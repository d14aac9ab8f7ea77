/*
 * Runs film grain in three steps on the kernel's queue. The source is softened or copied into the
 * destination, a grain texture sized to the canvas is generated, and the impl kernel lays it over
 * the destination in place. The grain texture's pixel format selects the 8-bit variant of both
 * later kernels.
 */
#include "kernels/grain/FilmGrainKernel.h"

#include <algorithm>

#include "common/Config.h"
#include "gpu/TextureHolder.h"
#include "kernels/grain/FilmGrainKernelImpl.h"
#include "shaders/abi/filters/Pass.h"

namespace morvalen {

FilmGrainKernel::FilmGrainKernel(const void* command_queue, const State& state,
                                 const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                 const std::string& library_path)
    : GrainKernel(command_queue, shaders::abi::pass::name, state, source, destination, wait_until_completed,
                  library_path) {}

FilmGrainKernel::~FilmGrainKernel() = default;

float FilmGrainKernel::get_resolution_radius() const {
  const states::Grain& grain = state_.grain_options;
  const float a = grain.amount.get_value();
  // Amount 0 gives e = 0.05; amount 1 gives 0.3 + 0.7 + 0.05 = 1.05.
  const float e = 0.3f * (a * a) + 0.7f * a + 0.05f;
  const float k = grain.type == 1 ? 1.2f : 1.6f;
  return get_resolution_base() * k * e;
}

TextureDesc FilmGrainKernel::make_grain_desc() const {
  if (!get_source() || !get_destination() || !has_canvas()) return {};
  TextureDesc desc = get_destination()->get_desc();
  const float g = get_grain_scale_factor();
  const TextureInfo limits = get_texture_info(TextureDesc::type_2d);
  const auto extent = [g](std::size_t size, std::size_t limit) {
    // Each side is capped at the device limit before truncation and never goes below 1: width 1920
    // with g 0.5 gives 960, and with g 0.0001 gives 1.
    const float scaled = std::min(static_cast<float>(limit), static_cast<float>(size) * g);
    return scaled >= 1.0f ? static_cast<std::size_t>(scaled) : std::size_t{1};
  };
  desc.width = extent(desc.width, limits.max_width);
  desc.height = extent(desc.height, limits.max_height);
  desc.pixel_format = static_cast<TextureDesc::PixelFormat>(config::low_res_pixel_format);
  desc.mem_flags = MemoryDesc::device_private;
  return desc;
}

std::shared_ptr<TextureHolder> FilmGrainKernel::make_grain_texture() const {
  const TextureDesc desc = make_grain_desc();
  if (desc.width == 0 || desc.height == 0) return nullptr;
  return desc.make(get_command_queue());
}

void FilmGrainKernel::process() {
  if (!get_source() || !get_destination()) return;
  if (!has_canvas()) {
    copy_source();
    return;
  }
  const float radius = get_resolution_radius();
  // A radius of 0, which happens when the resolution base is 0, skips softening; the kernel's own
  // pass function copies the source instead.
  if (radius > 0.0f) {
    soften(radius);
  } else {
    Kernel::process();
  }
  const std::shared_ptr<TextureHolder> grain = make_grain_texture();
  // The 8-bit choice follows the format the grain texture actually has, so generator and impl pick
  // matching function names.
  const bool is_8bit = grain->get_pixel_format() == TextureDesc::rgba8;
  FilmGrainGenerator::Options options = get_options();
  options.is_8bit = is_8bit;
  const bool wait = get_wait_completed();
  FilmGrainGenerator(get_command_queue(), options, get_source(), grain, wait, get_library_path()).process();
  impl::FilmGrainKernelImpl(get_command_queue(), state_, is_8bit, get_source(), get_destination(), grain, wait,
                            get_library_path())
      .process();
}

void FilmGrainKernel::setup(CommandEncoder&) {}

}  // namespace morvalen
