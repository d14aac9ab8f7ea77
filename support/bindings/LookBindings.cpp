// The host kernels of the state-driven look functions and of the gate weave, each run once on
// small textures with the default render state.
#include <memory>

#include "kernels/gate_weave/GateWeaveKernel.h"
#include "kernels/look/ColorHeadKernel.h"
#include "kernels/look/FilmCompression.h"
#include "kernels/look/FilmExpandKernel.h"
#include "kernels/look/FilmSaturationKernel.h"
#include "kernels/look/OutputBlendKernel.h"
#include "kernels/look/SourceBoost.h"
#include "kernels/look/VignetteKernel.h"
#include "kernels/look/WBKernel.h"
#include "shaders/abi/kernels/gate_weave/GateWeave.h"
#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/abi/kernels/look/FilmCompression.h"
#include "shaders/abi/kernels/look/FilmExpand.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/abi/kernels/look/SourceBoost.h"
#include "shaders/abi/kernels/look/Vignette.h"
#include "shaders/abi/kernels/look/WhiteBalance.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

namespace abi = shaders::abi;

// A stage kernel of the common form, from a grey frame into a new one.
template <typename K>
BindingCase stage(const char* function) {
  return {function,
          [](const BindingContext& gpu) { K(gpu.queue(), State(), gpu.texture(), gpu.target(), true, "").process(); }};
}

}  // namespace

BindingCases look_binding_cases() {
  return {
      stage<WBKernel>(abi::white_balance::name),
      stage<VignetteKernel>(abi::vignette::name),
      stage<ColorHeadKernel>(abi::color_head::name),
      stage<FilmExpandKernel>(abi::film_expand::name),
      stage<FilmSaturationKernel>(abi::film_saturation::name),
      stage<SourceBoost>(abi::source_boost::name),
      stage<FilmCompression>(abi::film_compression::name),
      stage<GateWeaveKernel>(abi::gate_weave::name),
      {abi::output_blend::name,
       [](const BindingContext& gpu) {
         OutputBlendKernel(gpu.queue(), State(), gpu.texture(), gpu.texture(), gpu.target(), true, "").process();
       }},
  };
}

}  // namespace morvalen::test::bindings
