/*
 * Binds the vignette from its gradient, exposure, ratio, position and opacity. The mask view
 * overrides these, and so does a position that is being moved.
 */
#include "kernels/look/VignetteKernel.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::vignette;

void VignetteKernel::setup(CommandEncoder& encoder) {
  const states::Vignette& vignette = state_.vignette_options;
  const float size = vignette.gradient.size.get_normalized_value();
  const float feather = vignette.gradient.feather.get_normalized_value();
  // Size ± feather give the ramp: size 0.6 and feather 0.2 give radii 0.4 and 0.8.
  float inner = size - feather;
  float outer = size + feather;
  float exposure = vignette.exposure.get_value();
  float opacity = vignette.opacity.get_normalized_value();
  if (vignette.mask_view.mode) {
    exposure = -3.0f;
    opacity = 1.0f;
  }
  // This is checked after the mask view, so while the position moves it wins over both, with a
  // fixed ring from 0 to 0.5.
  if (vignette.position.in_progress) {
    inner = 0.0f;
    outer = 0.5f;
    exposure = -3.0f;
    opacity = 1.0f;
  }
  // A position in [-1, 1] is a centre in [0, 1].
  const math::float2 centre{(vignette.position.coord.x + 1.0f) * 0.5f, (vignette.position.coord.y + 1.0f) * 0.5f};
  encoder.set(centre, abi::centre);
  encoder.set(inner, abi::inner_radius);
  encoder.set(outer, abi::outer_radius);
  encoder.set(exposure, abi::exposure);
  // A normalised ratio of 0.5 gives shape 0, and 1 gives 1.
  encoder.set(2.0f * vignette.ratio.get_normalized_value() - 1.0f, abi::shape);
  encoder.set(opacity, abi::opacity);
}

}  // namespace morvalen
