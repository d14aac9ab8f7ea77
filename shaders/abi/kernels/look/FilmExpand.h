#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_film_expand": the source's black and white points moved to 0 and 1.
namespace morvalen::shaders::abi::film_expand {

inline constexpr const char* name = "kernel_film_expand";

// How the points apply; any other number is taken as normal.
enum class Mode : std::int32_t {
  normal = 0,  // to each channel: contrast and colour differences grow together
  luma = 1,    // to the luma only: colour differences are kept
};

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  black = 2,   // float in [−0.2, 0.3]: the encoded value that becomes 0
  white = 3,   // float in [0.3, 1.2]: the encoded value that becomes 1
  impact = 4,  // float in [0, 1]: how far the points move
  mode = 5,    // int: Mode
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"black", black, ArgumentType::buffer, sizeof(float)},
    {"white", white, ArgumentType::buffer, sizeof(float)},
    {"impact", impact, ArgumentType::buffer, sizeof(float)},
    {"mode", mode, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::film_expand
