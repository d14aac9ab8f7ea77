#pragma once

#include <cstdint>

#include "shaders/abi/ModeSet.h"
#include "shaders/abi/ShaderAbi.h"

// "kernel_rotate90": a quarter turn of the source; every mode but none swaps width and height.
namespace morvalen::shaders::abi::rotate90 {

inline constexpr const char* name = "kernel_rotate90";

enum Rotate90Mode : std::int32_t {
  rotate_none = 0,
  rotate_clockwise = 1,
  rotate_counterclockwise = 2,
};

inline constexpr ModeSet<Rotate90Mode> modes{rotate_none, rotate_counterclockwise, "0, 1 or 2"};

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  mode = 2,  // Rotate90Mode, 32-bit
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"mode", mode, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::rotate90
