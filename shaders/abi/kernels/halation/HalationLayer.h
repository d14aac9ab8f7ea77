#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_halation_layer": the source with its halation, from the work textures of the halation
// stage at their reduced size.
namespace morvalen::shaders::abi::halation_layer {

inline constexpr const char* name = "kernel_halation_layer";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  reduced = 2,             // texture: the source at the working size
  spread = 3,              // texture: the emitted light, blurred
  mask = 4,                // texture: the matte of the bright areas, widened and blurred
  mask_view = 5,           // bool: show the halation light alone
  opacity = 6,             // float
  threshold = 7,           // float: matte level at which the halation shows fully
  low = 8,                 // float: exposure window
  high = 9,                // float
  global_diffusion = 10,   // float: share of the halation let out beyond the matte
  power_scale = 11,        // float: 1 / (power − lowest power + 1)
  blue_compensation = 12,  // float
  power = 13,              // float
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"reduced", reduced, ArgumentType::texture},
    {"spread", spread, ArgumentType::texture},
    {"mask", mask, ArgumentType::texture},
    {"mask_view", mask_view, ArgumentType::buffer, sizeof(bool)},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
    {"threshold", threshold, ArgumentType::buffer, sizeof(float)},
    {"low", low, ArgumentType::buffer, sizeof(float)},
    {"high", high, ArgumentType::buffer, sizeof(float)},
    {"global_diffusion", global_diffusion, ArgumentType::buffer, sizeof(float)},
    {"power_scale", power_scale, ArgumentType::buffer, sizeof(float)},
    {"blue_compensation", blue_compensation, ArgumentType::buffer, sizeof(float)},
    {"power", power, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::halation_layer
