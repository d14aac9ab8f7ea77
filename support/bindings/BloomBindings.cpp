// The host kernels of the glow functions: the bloom stage, whose run dispatches all six through
// its emitter and inverse mask.
#include "kernels/bloom/FilmBloomKernel.h"
#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/bloom/GlowBrightness.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

void bloom(const BindingContext& gpu) {
  FilmBloomKernel(gpu.queue(), State(), nullptr, nullptr, true, "").process(gpu.texture(8, 8), gpu.target(8, 8));
}

}  // namespace

BindingCases bloom_binding_cases() {
  namespace abi = shaders::abi;
  return {{abi::glow_upper_threshold::name, bloom},   {abi::glow_reversed_edges::name, bloom},
          {abi::glow_brightness::name, bloom},        {abi::glow_mask::inverse_mask_name, bloom},
          {abi::glow_mask::mask_blender_name, bloom}, {abi::glow_blender::name, bloom}};
}

}  // namespace morvalen::test::bindings
