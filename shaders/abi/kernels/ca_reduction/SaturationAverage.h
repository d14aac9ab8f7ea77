#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_saturation_average": one pass, along one axis, of the average chromaticity of a
// window, in the two-pass form of the morphology kernels.
namespace morvalen::shaders::abi::saturation_average {

inline constexpr const char* name = "kernel_saturation_average";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  size = 2,       // int: texels of the window on each side
  direction = 3,  // int2: (±1, 0) or (0, ±1)
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"size", size, ArgumentType::buffer, sizeof(std::int32_t)},
    {"direction", direction, ArgumentType::buffer, 2 * sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::saturation_average
