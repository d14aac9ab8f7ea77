#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_scan_grain": the grain of a film scan, laid directly over the frame in place.
namespace morvalen::shaders::abi::scan_grain {

inline constexpr const char* name = "kernel_scan_grain";

enum Argument : std::uint32_t {
  image = 0,         // the frame, read
  destination = 1,   // the frame, written (the same texture as the image)
  grain_size = 2,    // float: grain diameter in pixels
  amount = 3,        // float: overall strength
  shadows = 4,       // float: strength in the shadows
  midtones = 5,      // float: strength in the midtones
  highlights = 6,    // float: strength in the highlights
  cluster_size = 7,  // float: clump size in quarters of the grain size
  option_b = 8,      // int, 1: the noise model
  color = 9,         // float: correlation of the three channels' grain (1 mono)
  rotation = 10,     // float: grain rotation (bound; round clumps have none)
  seed = 11,         // float: the frame's random draw in [0, 1]
};

inline constexpr ArgumentInfo arguments[] = {
    {"image", image, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"grain_size", grain_size, ArgumentType::buffer, sizeof(float)},
    {"amount", amount, ArgumentType::buffer, sizeof(float)},
    {"shadows", shadows, ArgumentType::buffer, sizeof(float)},
    {"midtones", midtones, ArgumentType::buffer, sizeof(float)},
    {"highlights", highlights, ArgumentType::buffer, sizeof(float)},
    {"cluster_size", cluster_size, ArgumentType::buffer, sizeof(float)},
    {"option_b", option_b, ArgumentType::buffer, sizeof(std::int32_t)},
    {"color", color, ArgumentType::buffer, sizeof(float)},
    {"rotation", rotation, ArgumentType::buffer, sizeof(float)},
    {"seed", seed, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::scan_grain
