#pragma once

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/SourceBoost.h"

namespace morvalen {

// The source boost stage: the camera's exposure compensation and the developer's contrast and colour.
class SourceBoost : public NamedStateKernel<shaders::abi::source_boost::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
