#pragma once

#include "shaders/runtime/ShaderAbi.h"

// "kernel_film_print": applies the print LUT to the frame with a strength.
namespace morvalen::shaders::abi::film_print {

inline constexpr const char* name = "kernel_film_print";

enum Argument : std::uint32_t {
  source = 0,       // texture
  destination = 1,  // texture
  lut = 2,          // texture: the print LUT (3D)
  strength = 3,     // bytes: float in [0, 1]
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"lut", lut, ArgumentType::texture},
    {"strength", strength, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::film_print
