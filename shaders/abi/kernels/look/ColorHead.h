#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_color_head": yellow, magenta and cyan printer lights and split toning over the source.
namespace morvalen::shaders::abi::color_head {

inline constexpr const char* name = "kernel_color_head";

// What the lights may change.
enum class Mode : std::int32_t {
  normal = 0,      // colour and exposure, as the lights and the exposure preservation say
  luminosity = 1,  // colour only: each texel keeps its own luminance
  density = 2,     // colour balance only: each texel keeps its mean density over the three channels
};

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  yellow = 2,             // float in [−1, 1]: blue density, ±1 is ±0.3 (twelve printer points)
  magenta = 3,            // float in [−1, 1]: green density
  cyan = 4,               // float in [−1, 1]: red density
  strength = 5,           // float in [0, 1]: the whole head's strength
  preserve_exposure = 6,  // float in [0, 1]: how far a neutral grey keeps its luminance
  shadows = 7,            // float in [−0.8, 0.8]: warm (positive) or cool toning of the shadows
  midtones = 8,           // float in [−0.65, 0.65]
  highlights = 9,         // float in [−0.8, 0.8]
  opacity = 10,           // float in [0, 1]
  mode = 11,              // int: Mode
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"yellow", yellow, ArgumentType::buffer, sizeof(float)},
    {"magenta", magenta, ArgumentType::buffer, sizeof(float)},
    {"cyan", cyan, ArgumentType::buffer, sizeof(float)},
    {"strength", strength, ArgumentType::buffer, sizeof(float)},
    {"preserve_exposure", preserve_exposure, ArgumentType::buffer, sizeof(float)},
    {"shadows", shadows, ArgumentType::buffer, sizeof(float)},
    {"midtones", midtones, ArgumentType::buffer, sizeof(float)},
    {"highlights", highlights, ArgumentType::buffer, sizeof(float)},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
    {"mode", mode, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::color_head
