// The host kernels of the analysis monitors: the overlay kernel (with an overlay and without
// one), the false-colour repaint and the clipping marks.
#include "kernels/overlay/ClippingColorsKernel.h"
#include "kernels/overlay/FalseColorsKernel.h"
#include "kernels/overlay/OverlayKernel.h"
#include "shaders/abi/kernels/overlay/ClippingColors.h"
#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/abi/kernels/overlay/OverlayImage.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

namespace abi = shaders::abi;

}  // namespace

BindingCases overlay_binding_cases() {
  return {
      {abi::overlay_image::name,
       [](const BindingContext& gpu) {
         OverlayKernel(gpu.queue(), gpu.texture(), gpu.target(), gpu.texture(2, 2), {}, ResampleKernel::bilinear, true)
             .process();
         OverlayKernel(gpu.queue(), gpu.texture(), gpu.target(), nullptr, {}, ResampleKernel::bilinear, true).process();
       },
       {"overlay", "opacity", "premultiplied", "keep_alpha", "offset"}},
      // With its scale off and its textures given at construction, the monitor fetches no legend.
      {abi::false_color::name,
       [](const BindingContext& gpu) {
         FalseColorsKernel(gpu.queue(), {false}, gpu.texture(), gpu.target(), true).process();
       }},
      {abi::clipping_colors::name,
       [](const BindingContext& gpu) {
         ClippingColorsKernel(gpu.queue(), gpu.texture(), gpu.target(), true).process();
       }},
  };
}

}  // namespace morvalen::test::bindings
