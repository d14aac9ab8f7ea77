#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_crop": the destination read from the source at an offset origin.
namespace morvalen::shaders::abi::crop {

inline constexpr const char* name = "kernel_crop";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  x = 2,  // origin column, 32-bit integer
  y = 3,  // origin row, 32-bit integer
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"x", x, ArgumentType::buffer, sizeof(std::int32_t)},
    {"y", y, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::crop
