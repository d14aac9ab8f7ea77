#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_film_compression": a soft shoulder that rolls the source's highlights off
// towards a white point.
namespace morvalen::shaders::abi::film_compression {

inline constexpr const char* name = "kernel_morvalen_film_compression";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  impact = 2,         // float in [0, 1]: the shoulder's strength
  range = 3,          // float in [0, 0.9]: the share below the white point where the shoulder begins
  white_point = 4,    // float in [0.5, 1.2]: the encoded value the shoulder approaches
  color_density = 5,  // float in [0, 1]: per channel (1, highlights lose colour) or on luminance (0)
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"impact", impact, ArgumentType::buffer, sizeof(float)},
    {"range", range, ArgumentType::buffer, sizeof(float)},
    {"white_point", white_point, ArgumentType::buffer, sizeof(float)},
    {"color_density", color_density, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::film_compression
