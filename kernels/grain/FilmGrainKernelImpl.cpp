/*
 * Binds the resampler's arguments. The destination is both the image read and the output, so the
 * grain is blended in place, together with the grain texture and the strengths of the state's
 * grain record.
 */
#include "kernels/grain/FilmGrainKernelImpl.h"

#include "shaders/abi/kernels/grain/FilmGrainResampler.h"

namespace morvalen::impl {

namespace contract = shaders::abi::film_grain_resampler;

FilmGrainKernelImpl::FilmGrainKernelImpl(const void* command_queue, const State& state, bool is_8bit,
                                         const std::shared_ptr<TextureHolder>& source,
                                         const std::shared_ptr<TextureHolder>& destination,
                                         const std::shared_ptr<TextureHolder>& grain_texture, bool wait_until_completed,
                                         const std::string& library_path)
    : StateKernel(command_queue, is_8bit ? contract::name_8bit : contract::name, state, source, destination,
                  wait_until_completed, library_path),
      grain_texture_(grain_texture) {}

FilmGrainKernelImpl::~FilmGrainKernelImpl() = default;

void FilmGrainKernelImpl::setup(CommandEncoder& encoder) {
  const states::Grain& grain = state_.grain_options;
  encoder.set(get_destination(), contract::image);
  encoder.set(get_destination(), contract::destination);
  encoder.set(grain_texture_, contract::grain);
  // Scale is passed as a normalized value, while the strengths are passed as their sliders'
  // effective values.
  encoder.set(grain.scale.get_normalized_value(), contract::scale);
  encoder.set(grain.amount.get_effective_value(), contract::amount);
  encoder.set(grain.shadows.get_effective_value(), contract::shadows);
  encoder.set(grain.midtones.get_effective_value(), contract::midtones);
  encoder.set(grain.highlights.get_effective_value(), contract::highlights);
}

}  // namespace morvalen::impl
