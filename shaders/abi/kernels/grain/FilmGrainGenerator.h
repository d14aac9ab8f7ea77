#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_film_grain_generator" and "kernel_film_grain_generator_8bit": the grain texture of one
// frame, written at the grain canvas's resolution from the grain options and the frame's random
// draw. The 8-bit twin writes the same grain encoded for an RGBA8 texture.
namespace morvalen::shaders::abi::film_grain_generator {

inline constexpr const char* name = "kernel_film_grain_generator";
inline constexpr const char* name_8bit = "kernel_film_grain_generator_8bit";

enum Argument : std::uint32_t {
  source = 0,        // the frame (bound, not read: the grain does not depend on the picture)
  grain = 1,         // the grain texture, written
  option_a = 2,      // int, 1: the noise model
  cluster_size = 3,  // float: clump size in grain texels at scale 1
  scale = 4,         // float: grain size factor
  option_b = 5,      // int, 1: the noise model
  color = 6,         // float: correlation of the three channels' grain (1 mono)
  rotation = 7,      // float: grain rotation (bound; round clumps have none)
  seed = 8,          // float: the frame's random draw in [0, 1]
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("grain", grain),
    {"option_a", option_a, ArgumentType::buffer, sizeof(std::int32_t)},
    {"cluster_size", cluster_size, ArgumentType::buffer, sizeof(float)},
    {"scale", scale, ArgumentType::buffer, sizeof(float)},
    {"option_b", option_b, ArgumentType::buffer, sizeof(std::int32_t)},
    {"color", color, ArgumentType::buffer, sizeof(float)},
    {"rotation", rotation, ArgumentType::buffer, sizeof(float)},
    {"seed", seed, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::film_grain_generator
