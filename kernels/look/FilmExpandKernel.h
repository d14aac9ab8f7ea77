#pragma once

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/FilmExpand.h"

namespace morvalen {

// The expand stage: black and white points (cut values in percent), impact and mode.
class FilmExpandKernel : public NamedStateKernel<shaders::abi::film_expand::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
