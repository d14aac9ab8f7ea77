#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_dilate" and "kernel_erode": the maximum or minimum over a window of the input along
// one axis, into the output.
namespace morvalen::shaders::abi::morphology {

inline constexpr const char* dilate_name = "kernel_dilate";
inline constexpr const char* erode_name = "kernel_erode";

enum Argument : std::uint32_t {
  input = 0,
  output = 1,
  size = 2,       // the window's half width, 32-bit integer
  direction = 3,  // int2: (±1, 0) or (0, ±1)
};

inline constexpr ArgumentInfo arguments[] = {
    {"input", input, ArgumentType::texture},
    overwritten_texture("output", output),
    {"size", size, ArgumentType::buffer, sizeof(std::int32_t)},
    {"direction", direction, ArgumentType::buffer, 2 * sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::morphology
