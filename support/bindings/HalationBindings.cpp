// The host kernel of the halation functions: the halation stage, whose run dispatches all three.
#include "kernels/halation/HalationKernel.h"
#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/abi/kernels/halation/HalationWindow.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

void halation(const BindingContext& gpu) {
  HalationKernel(gpu.queue(), State(), nullptr, nullptr, true, "").process(gpu.texture(8, 8), gpu.target(8, 8));
}

}  // namespace

BindingCases halation_binding_cases() {
  namespace abi = shaders::abi;
  return {{abi::halation_window::mask_name, halation},
          {abi::halation_window::contrast_name, halation},
          {abi::halation_layer::name, halation}};
}

}  // namespace morvalen::test::bindings
