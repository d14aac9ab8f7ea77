/*
 * Runs halation and bloom as one stage. process() allocates two layers shaped like the source in
 * config::low_res_pixel_format, renders each enabled effect into its layer with a temporary kernel
 * built from the stored state, dispatches the mixer function and frees the layers. setup binds
 * both layers, the two enabled flags and the caller's two mask-view switches. The constructor runs
 * update_state, so the stored state already has the effects' mask views overridden when the first
 * process() starts.
 */
#include "kernels/mixer/HalationBloomMixer.h"

#include "common/Config.h"
#include "gpu/TextureHolder.h"
#include "kernels/bloom/FilmBloomKernel.h"
#include "kernels/halation/HalationKernel.h"
#include "shaders/abi/kernels/mixer/HalationBloomMixer.h"

namespace morvalen {

namespace contract = shaders::abi::halation_bloom_mixer;

HalationBloomMixer::HalationBloomMixer(const void* command_queue, const State& state,
                                       const std::shared_ptr<TextureHolder>& source,
                                       const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                                       const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path) {
  update_state(state);
}

HalationBloomMixer::~HalationBloomMixer() = default;

void HalationBloomMixer::update_state(const State& state) {
  // Read from the incoming state, because the copy below has both of these fields overwritten.
  bloom_mask_view_ = state.bloom_options.mask_view.mode;
  halation_mask_view_ = state.halation_options.mask_view.mode;
  // From here on the caller's switches survive only in the two members above; the effect kernels
  // see the overridden values.
  state_ = state;
  state_.bloom_options.mask_view.mode = true;
  state_.halation_options.mask_view.mode = false;
}

// The layers bound here are those made by process(), so a dispatch outside it binds empty
// textures.
void HalationBloomMixer::setup(CommandEncoder& encoder) {
  encoder.set(bloom_texture_, contract::bloom);
  encoder.set(halation_texture_, contract::halation);
  encoder.set(state_.bloom_options.enabled, contract::bloom_enabled);
  encoder.set(state_.halation_options.enabled, contract::halation_enabled);
  encoder.set(bloom_mask_view_, contract::bloom_mask_view);
  encoder.set(halation_mask_view_, contract::halation_mask_view);
}

void HalationBloomMixer::set_source(const std::shared_ptr<TextureHolder>& source) { Kernel::set_source(source); }

void HalationBloomMixer::alloc_textures() {
  const std::shared_ptr<TextureHolder>& source = get_source();
  // Without a source nothing is made and both layers keep whatever they held.
  if (!source) return;
  TextureDesc desc = source->get_desc();
  // Only the pixel format changes: both layers take the source's size and the rest of its
  // description.
  desc.pixel_format = static_cast<TextureDesc::PixelFormat>(config::low_res_pixel_format);
  bloom_texture_ = desc.make(get_command_queue());
  halation_texture_ = desc.make(get_command_queue());
}

void HalationBloomMixer::free_textures() {
  bloom_texture_.reset();
  halation_texture_.reset();
}

// The order matters: the layers must exist before the effects render into them, and
// Kernel::process reads them through setup before free_textures drops them. A disabled effect
// leaves its fresh layer unrendered; the mixer gets the enabled flag alongside it.
void HalationBloomMixer::process() {
  const void* queue = get_command_queue();
  const bool wait = get_wait_completed();
  const std::string& library = get_library_path();
  alloc_textures();
  if (state_.halation_options.enabled) {
    // A temporary kernel with no textures of its own, given the mixer's source and this layer to
    // process.
    HalationKernel(queue, state_, nullptr, nullptr, wait, library).process(get_source(), halation_texture_);
  }
  if (state_.bloom_options.enabled) {
    FilmBloomKernel(queue, state_, nullptr, nullptr, wait, library).process(get_source(), bloom_texture_);
  }
  Kernel::process();
  free_textures();
}

void HalationBloomMixer::process(const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

}  // namespace morvalen
