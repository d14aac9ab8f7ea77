#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_white_balance": the source adapted from the white of a colour temperature and tint to
// the neutral white, written into the destination.
namespace morvalen::shaders::abi::white_balance {

inline constexpr const char* name = "kernel_white_balance";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  temperature = 2,  // float in [−0.8, 0.8]; 0 neutral, positive warmer
  tint = 3,         // float in [−0.8, 0.8]; 0 neutral, positive towards magenta
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"temperature", temperature, ArgumentType::buffer, sizeof(float)},
    {"tint", tint, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::white_balance
