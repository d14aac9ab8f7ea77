#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_film_saturation": the source's colour scaled about its luminance.
namespace morvalen::shaders::abi::film_saturation {

inline constexpr const char* name = "kernel_film_saturation";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  vibrance = 2,    // float in [−1, 1]: extra saturation for weak colours; 0 none
  saturation = 3,  // float in [0, 1]: 1 keeps the colour, 0 leaves grey
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"vibrance", vibrance, ArgumentType::buffer, sizeof(float)},
    {"saturation", saturation, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::film_saturation
