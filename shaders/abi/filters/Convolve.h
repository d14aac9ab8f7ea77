#pragma once

#include <cstdint>

#include "shaders/abi/EdgeMode.h"
#include "shaders/abi/ShaderAbi.h"

// "kernel_convolve_horizontal" and "kernel_convolve_vertical": one pass of a separable
// convolution from one plane of floats (width × height, row after row) into another.
namespace morvalen::shaders::abi::convolve {

inline constexpr const char* horizontal_name = "kernel_convolve_horizontal";
inline constexpr const char* vertical_name = "kernel_convolve_vertical";

enum Argument : std::uint32_t {
  input = 0,      // buffer of floats
  output = 1,     // buffer of floats
  width = 2,      // 32-bit integer
  height = 3,     // 32-bit integer
  weights = 4,    // buffer of floats
  count = 5,      // weights used, 32-bit integer
  edge_mode = 6,  // MVLN_EdgeMode, 32-bit
  channel = 7,    // the channel the plane belongs to, 32-bit integer
};

inline constexpr ArgumentInfo arguments[] = {
    {"input", input, ArgumentType::buffer},
    {"output", output, ArgumentType::buffer},
    {"width", width, ArgumentType::buffer, sizeof(std::int32_t)},
    {"height", height, ArgumentType::buffer, sizeof(std::int32_t)},
    {"weights", weights, ArgumentType::buffer},
    {"count", count, ArgumentType::buffer, sizeof(std::int32_t)},
    {"edge_mode", edge_mode, ArgumentType::buffer, sizeof(std::int32_t)},
    {"channel", channel, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::convolve
