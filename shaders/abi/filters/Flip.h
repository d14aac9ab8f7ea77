#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_flip": the source mirrored left and right, top and bottom, or both.
namespace morvalen::shaders::abi::flip {

inline constexpr const char* name = "kernel_flip";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  horizontal = 2,  // bool, first byte
  vertical = 3,    // bool, first byte
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"horizontal", horizontal, ArgumentType::buffer, sizeof(std::uint8_t)},
    {"vertical", vertical, ArgumentType::buffer, sizeof(std::uint8_t)},
};

}  // namespace morvalen::shaders::abi::flip
