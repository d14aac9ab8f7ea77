#pragma once

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/Vignette.h"

namespace morvalen {

// The vignette stage. The mask view shows the falloff at -3 stops and full opacity; while the
// user drags the centre, a fixed falloff from the centre to half the diagonal shows where it is.
class VignetteKernel : public NamedStateKernel<shaders::abi::vignette::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
