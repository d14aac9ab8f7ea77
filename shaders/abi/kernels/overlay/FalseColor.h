#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_falseColor": each texel of the source painted in the palette stop of its level.
namespace morvalen::shaders::abi::false_color {

inline constexpr const char* name = "kernel_falseColor";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  palette = 2,     // buffer of floats: red, green, blue of each stop, darkest level first
  stop_count = 3,  // 32-bit signed: how many stops of the palette are used
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"palette", palette, ArgumentType::buffer},
    {"stop_count", stop_count, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::false_color
