#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_clut_normalize": brings the frame into the [0, 1] domain of the film LUTs.
namespace morvalen::shaders::abi::clut_normalize {

inline constexpr const char* name = "kernel_morvalen_clut_normalize";

enum Argument : std::uint32_t {
  source = 0,       // texture
  destination = 1,  // texture
  option = 2,       // bytes: bool, false per channel, true keeping the channels' ratios
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"option", option, ArgumentType::buffer, sizeof(bool)},
};

}  // namespace morvalen::shaders::abi::clut_normalize
