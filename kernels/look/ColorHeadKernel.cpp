/*
 * Binds the colour head stage's values from the print options of the state copy.
 */
#include "kernels/look/ColorHeadKernel.h"

#include "gpu/CommandEncoder.h"

namespace morvalen {

namespace abi = shaders::abi::color_head;

void ColorHeadKernel::setup(CommandEncoder& encoder) {
  const states::ColorHead& head = state_.print_options.color_head;
  const states::SplitToning& toning = state_.print_options.toning;
  // Toning off zeroes the three toning weights instead of skipping them, so every binding is still
  // set.
  const float t = toning.enabled ? 1.0f : 0.0f;
  encoder.set(head.yellow.get_normalized_value(), abi::yellow);
  encoder.set(head.magenta.get_normalized_value(), abi::magenta);
  encoder.set(head.cyan.get_normalized_value(), abi::cyan);
  // Strength is fixed at 1; no state value reaches it.
  encoder.set(1.0f, abi::strength);
  encoder.set(head.preserve_exposure.get_normalized_value(), abi::preserve_exposure);
  encoder.set(toning.shadows.get_normalized_value() * t, abi::shadows);
  encoder.set(toning.midtones.get_normalized_value() * t, abi::midtones);
  encoder.set(toning.highlights.get_normalized_value() * t, abi::highlights);
  encoder.set(head.blending.opacity.get_normalized_value(), abi::opacity);
  // Picks the density mode when preserve_density is set and the normal mode otherwise, bound as an
  // int.
  const abi::Mode mode = head.preserve_density ? abi::Mode::density : abi::Mode::normal;
  encoder.set(static_cast<int>(mode), abi::mode);
}

}  // namespace morvalen
