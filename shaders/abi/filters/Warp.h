#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_warp": the source drawn through a perspective matrix into the destination.
namespace morvalen::shaders::abi::warp {

inline constexpr const char* name = "kernel_warp";

// The matrix: nine floats, column by column, bound in a buffer.
inline constexpr std::uint32_t matrix_floats = 9;

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  matrix = 2,
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"matrix", matrix, ArgumentType::buffer, matrix_floats * sizeof(float)},
};

}  // namespace morvalen::shaders::abi::warp
