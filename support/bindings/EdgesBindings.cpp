// The host kernel of the derivative function: the edge detector.
#include "kernels/edges/EdgesDetector.h"
#include "shaders/abi/kernels/edges/DerivativeEdges.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

BindingCases edges_binding_cases() {
  return {{shaders::abi::derivative_edges::name, [](const BindingContext& gpu) {
             EdgesDetector(gpu.queue(), {0.5f, 2.0f, 3.0f, 4.0f}, nullptr, nullptr, true, "")
                 .process(gpu.texture(8, 8), gpu.target(4, 4));
           }}};
}

}  // namespace morvalen::test::bindings
