#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_clipping_colors": the channels of the source outside [low, high] marked.
namespace morvalen::shaders::abi::clipping_colors {

inline constexpr const char* name = "kernel_clipping_colors";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  low = 2,   // float
  high = 3,  // float
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"low", low, ArgumentType::buffer, sizeof(float)},
    {"high", high, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::clipping_colors
