#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_ca_reduction": the full-resolution correction of colour fringes.
namespace morvalen::shaders::abi::ca_reduction {

inline constexpr const char* name = "kernel_ca_reduction";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  mask = 2,     // texture: where to correct, at the working size
  average = 3,  // texture: the image with its chromaticity averaged, at the working size
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"mask", mask, ArgumentType::texture},
    {"average", average, ArgumentType::texture},
};

}  // namespace morvalen::shaders::abi::ca_reduction
