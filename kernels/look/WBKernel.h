#pragma once

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/WhiteBalance.h"

namespace morvalen {

// The white balance stage: the input's temperature and tint.
class WBKernel : public NamedStateKernel<shaders::abi::white_balance::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
