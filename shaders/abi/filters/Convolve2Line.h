#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_convolve2_line": one pass of the fast blur, pairs of linear samples at ± offsets
// along a direction.
namespace morvalen::shaders::abi::convolve2_line {

inline constexpr const char* name = "kernel_convolve2_line";

enum Argument : std::uint32_t {
  input = 0,
  output = 1,
  weights = 2,    // buffer of floats
  offsets = 3,    // buffer of floats, in output texels
  count = 4,      // samples used, 32-bit integer
  direction = 5,  // float2
};

inline constexpr ArgumentInfo arguments[] = {
    {"input", input, ArgumentType::texture},
    overwritten_texture("output", output),
    {"weights", weights, ArgumentType::buffer},
    {"offsets", offsets, ArgumentType::buffer},
    {"count", count, ArgumentType::buffer, sizeof(std::int32_t)},
    {"direction", direction, ArgumentType::buffer, 2 * sizeof(float)},
};

}  // namespace morvalen::shaders::abi::convolve2_line
