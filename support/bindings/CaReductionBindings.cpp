// The host kernels of the chromatic-aberration functions: the reduction stage, whose run
// dispatches all three, at the default details and at details 0, where every argument must
// still be bound.
#include "kernels/ca_reduction/CAReductionKernel.h"
#include "shaders/abi/kernels/ca_reduction/CaReduction.h"
#include "shaders/abi/kernels/ca_reduction/CaReductionOverlay.h"
#include "shaders/abi/kernels/ca_reduction/SaturationAverage.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

void ca_reduction(const BindingContext& gpu) {
  for (const float details : {50.0f, 0.0f}) {
    State state;
    state.input.ca_reduction.details.value = details;
    CAReductionKernel(gpu.queue(), state, nullptr, nullptr, true, "").process(gpu.texture(8, 8), gpu.target(8, 8));
  }
}

}  // namespace

BindingCases ca_reduction_binding_cases() {
  namespace abi = shaders::abi;
  return {{abi::ca_reduction_overlay::name, ca_reduction},
          {abi::saturation_average::name, ca_reduction},
          {abi::ca_reduction::name, ca_reduction}};
}

}  // namespace morvalen::test::bindings
