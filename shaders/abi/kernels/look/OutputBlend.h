#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_output_blend": the processed source laid over the chain's input by opacity.
namespace morvalen::shaders::abi::output_blend {

inline constexpr const char* name = "kernel_morvalen_output_blend";

enum Argument : std::uint32_t {
  source = 0,  // the processed frame
  destination = 1,
  input = 2,    // texture: the frame before processing
  opacity = 3,  // float in [0, 1]: 1 the processed frame, 0 the input
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"input", input, ArgumentType::texture},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::output_blend
