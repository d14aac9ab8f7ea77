#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_film_profile": a film or print stock's profile (three 3D LUTs and the
// stock's settings) applied to the frame.
namespace morvalen::shaders::abi::film_profile {

inline constexpr const char* name = "kernel_morvalen_film_profile";

enum Argument : std::uint32_t {
  source = 0,              // texture
  destination = 1,         // texture
  lut_nominal = 2,         // texture: slot 0, the stock at its nominal speed
  lut_pulled = 3,          // texture: slot 1, the stock pulled (ISO index below 0)
  lut_pushed = 4,          // texture: slot 2, the stock pushed (ISO index above 0)
  opacity = 5,             // bytes: float
  iso_index = 6,           // bytes: float
  iso_weight = 7,          // bytes: float, exp(−0.5 (2 · ISO index)²)
  compression = 8,         // bytes: bool
  compression_impact = 9,  // bytes: float
  compensate_paper = 10,   // bytes: bool
  pair_pulled = 11,        // texture, optional: slots 0 and 1 node by node (twice the width)
  pair_pushed = 12,        // texture, optional: slots 0 and 2 node by node
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"lut_nominal", lut_nominal, ArgumentType::texture},
    {"lut_pulled", lut_pulled, ArgumentType::texture},
    {"lut_pushed", lut_pushed, ArgumentType::texture},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
    {"iso_index", iso_index, ArgumentType::buffer, sizeof(float)},
    {"iso_weight", iso_weight, ArgumentType::buffer, sizeof(float)},
    {"compression", compression, ArgumentType::buffer, sizeof(bool)},
    {"compression_impact", compression_impact, ArgumentType::buffer, sizeof(float)},
    {"compensate_paper", compensate_paper, ArgumentType::buffer, sizeof(bool)},
    {"pair_pulled", pair_pulled, ArgumentType::texture},
    {"pair_pushed", pair_pushed, ArgumentType::texture},
};

}  // namespace morvalen::shaders::abi::film_profile
