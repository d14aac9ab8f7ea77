/*
 * Binds the expand record's black and white points, impact and mode.
 */
#include "kernels/look/FilmExpandKernel.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::film_expand;

void FilmExpandKernel::setup(CommandEncoder& encoder) {
  const states::Expand& expand = state_.expand;
  // Percent values are divided by 100, so a blacks value of 5 binds 0.05.
  encoder.set(expand.blacks.value / 100.0f, abi::black);
  encoder.set(expand.whites.value / 100.0f, abi::white);
  encoder.set(expand.value.impact, abi::impact);
  encoder.set(static_cast<int>(expand.value.mode), abi::mode);
}

}  // namespace morvalen
