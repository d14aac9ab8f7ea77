#pragma once

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/ColorHead.h"

namespace morvalen {

// The colour head stage: printer lights, exposure and density preservation, split toning (only
// while toning is on) and the head's opacity.
class ColorHeadKernel : public NamedStateKernel<shaders::abi::color_head::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
