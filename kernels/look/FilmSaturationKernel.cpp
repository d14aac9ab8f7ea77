/*
 * Binds the print's saturation. Vibrance is always bound as 0, so no state value changes it.
 */
#include "kernels/look/FilmSaturationKernel.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::film_saturation;

void FilmSaturationKernel::setup(CommandEncoder& encoder) {
  encoder.set(0.0f, abi::vibrance);
  encoder.set(state_.print_options.saturation.get_normalized_value(), abi::saturation);
}

}  // namespace morvalen
