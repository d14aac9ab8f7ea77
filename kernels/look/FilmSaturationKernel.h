#pragma once

#include "kernels/common/NamedStateKernel.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"

namespace morvalen {

// The film saturation stage: the print's saturation slider.
class FilmSaturationKernel : public NamedStateKernel<shaders::abi::film_saturation::name> {
public:
  using NamedStateKernel::NamedStateKernel;

  void setup(CommandEncoder& encoder) override;
};

}  // namespace morvalen
