/*
 * Binds the camera's exposure compensation as its raw value and the developer's sliders
 * normalised. The developer's enabled flag is bound as it stands, and the sliders are still sent
 * when it is off.
 */
#include "kernels/look/SourceBoost.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::source_boost;

void SourceBoost::setup(CommandEncoder& encoder) {
  const states::Developer& developer = state_.input.developer;
  encoder.set(state_.input.camera.exposure.compensation, abi::exposure);
  encoder.set(developer.contrast.get_normalized_value(), abi::contrast);
  encoder.set(developer.midtone_point.get_normalized_value(), abi::midtone_point);
  encoder.set(developer.color_contrast.get_normalized_value(), abi::color_contrast);
  encoder.set(developer.color_boost.get_normalized_value(), abi::color_boost);
  encoder.set(developer.enabled, abi::developer);
}

}  // namespace morvalen
