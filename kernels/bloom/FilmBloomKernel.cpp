/*
 * Runs the film bloom over one image. Each process() allocates four work textures at the reduced
 * size and resamples the source into the reduced texture. An edge detector, a temporary emitter,
 * the glow-mask blender and a fast blur then pass the image along, and the source blender writes
 * the full-resolution result before the work textures are dropped. The two blenders are members
 * whose setup blocks read the state copy and the work textures at encode time, so they see
 * whatever alloc_textures last made.
 */
#include "kernels/bloom/FilmBloomKernel.h"

#include "common/Config.h"
#include "filters/FastBlur.h"
#include "gpu/TextureHolder.h"
#include "kernels/bloom/BloomKernelNames.h"
#include "kernels/common/SliderBounds.h"
#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"

namespace morvalen {

namespace glow_mask = shaders::abi::glow_mask;
namespace blender = shaders::abi::glow_blender;

// The base gets a default state, and the real one is copied by update_state in the body. The
// blenders are built while the work textures are still empty and receive them explicitly in
// process().
FilmBloomKernel::FilmBloomKernel(const void* command_queue, const State& state,
                                 const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                 const std::string& library_path)
    : ReducedResolutionKernel(command_queue, State(), source, destination, destination, box_average,
                              WorkMemory::device_private, Command::WAIT_UNTIL_COMPLETED, ""),
      glow_mask_blender_(std::make_shared<Kernel>(command_queue, _glow_mask_blender, emitter_texture_, reduced_texture_,
                                                  wait_until_completed, library_path)),
      source_blender_(std::make_shared<Kernel>(command_queue, _source_blender, blurred_texture_, destination,
                                               wait_until_completed, library_path)) {
  update_state(state);
  install_binders();
}

FilmBloomKernel::~FilmBloomKernel() = default;

float FilmBloomKernel::basic_size() const { return state_.bloom_options.basic_size; }

void FilmBloomKernel::install_binders() {
  glow_mask_blender_->setup_block = [this](CommandEncoder& encoder) {
    encoder.set(edges_texture_, glow_mask::mask);
    return CommandEncoder::Size{};
  };
  source_blender_->setup_block = [this](CommandEncoder& encoder) {
    const states::Bloom& options = state_.bloom_options;
    encoder.set(get_source(), blender::image);
    encoder.set(emitter_texture_, blender::emitter);
    encoder.set(options.mask_view.mode, blender::mask_view);
    encoder.set(options.lights_mask_level.get_normalized_value(), blender::lights_mask_level);
    encoder.set(options.impact.get_normalized_value(), blender::impact);
    encoder.set(options.saturation.get_normalized_value(), blender::saturation);
    return CommandEncoder::Size{};
  };
}

EdgesDetector::Options FilmBloomKernel::get_edges_options() const {
  const states::Bloom::EdgesMask& edges = state_.bloom_options.edges_mask;
  return {bounded_normalized(edges.details_radius), bounded_radius(edges.edge_radius, max_radius), edges.edge_width,
          edges.edge_strength};
}

FilmBloomEmitterKernel::Options FilmBloomKernel::get_emitter_options() const {
  const states::Bloom& options = state_.bloom_options;
  // Both the emitter's blur and its inverse-mask radius scale with depth. A diffusion amount that
  // normalises to 0.5 gives depth 6, and an edge radius of 2 then makes the inverse-mask radius
  // 12.
  const float depth = 12.0f * bounded_normalized(options.bloom.diffusion_amount);
  return {options.bloom.thresholds.get_upper(), depth, options.bloom.brightness_amplify.get_normalized_value(),
          depth * bounded_radius(options.bloom.inverse_mask.edge_radius, max_radius),
          options.falloff.get_normalized_value()};
}

float FilmBloomKernel::get_smoothness() const {
  // With the same 0.5 diffusion, the last blur radius is 18, three times the emitter's depth.
  return 36.0f * bounded_normalized(state_.bloom_options.bloom.diffusion_amount);
}

void FilmBloomKernel::alloc_textures() {
  if (get_source()) {
    const TextureDesc desc = make_resample_desc();
    TextureDesc low_res = desc;
    // The blurred and emitter textures take the configured low-resolution format, while the
    // reduced and edges textures keep the format of the resample description.
    low_res.pixel_format = static_cast<TextureDesc::PixelFormat>(config::low_res_pixel_format);
    keep_or_make(reduced_texture_, desc);
    keep_or_make(blurred_texture_, low_res);
    keep_or_make(edges_texture_, desc);
    keep_or_make(emitter_texture_, low_res);
  }
  set_working_texture(reduced_texture_);
}

void FilmBloomKernel::free_textures() {
  reduced_texture_.reset();
  blurred_texture_.reset();
  edges_texture_.reset();
  emitter_texture_.reset();
  release_textures(*glow_mask_blender_);
  release_textures(*source_blender_);
  set_working_texture(nullptr);
}

void FilmBloomKernel::process() {
  const void* queue = get_command_queue();
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();

  alloc_textures();
  resample_to_working();
  EdgesDetector(queue, get_edges_options(), nullptr, nullptr, wait, library).process(reduced_texture_, edges_texture_);
  FilmBloomEmitterKernel(queue, get_emitter_options(), nullptr, nullptr, wait, library)
      .process(reduced_texture_, emitter_texture_);
  // With the edges texture bound as the mask, the emitter's glow is weighed into the reduced
  // texture, which then holds the image the final blur spreads.
  glow_mask_blender_->process(emitter_texture_, reduced_texture_);
  FastBlur(queue, reduced_texture_, blurred_texture_, get_smoothness(), wait, library).process();
  source_blender_->process(blurred_texture_, get_destination());
  free_textures();
}

}  // namespace morvalen
