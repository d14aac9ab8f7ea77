#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_source_boost": exposure compensation of the source, then the developer's
// contrast and colour.
namespace morvalen::shaders::abi::source_boost {

inline constexpr const char* name = "kernel_morvalen_source_boost";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  exposure = 2,        // float in [−3, 3]: stops
  contrast = 3,        // float in [−1, 1]: the slope in log exposure is 2^contrast
  midtone_point = 4,   // float in [−0.5, 0.5]: the contrast's pivot, 0.18 · 4^midtone_point
  color_contrast = 5,  // float in [0, 1]: how far the contrast acts on each channel (1) or on luminance (0)
  color_boost = 6,     // float in [−1, 1]: saturation change
  developer = 7,       // bool: whether the contrast and colour apply
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"exposure", exposure, ArgumentType::buffer, sizeof(float)},
    {"contrast", contrast, ArgumentType::buffer, sizeof(float)},
    {"midtone_point", midtone_point, ArgumentType::buffer, sizeof(float)},
    {"color_contrast", color_contrast, ArgumentType::buffer, sizeof(float)},
    {"color_boost", color_boost, ArgumentType::buffer, sizeof(float)},
    {"developer", developer, ArgumentType::buffer, sizeof(bool)},
};

}  // namespace morvalen::shaders::abi::source_boost
