#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_glowUpperThreshold": the highlights of the source that glow, with a soft knee.
namespace morvalen::shaders::abi::glow_upper_threshold {

inline constexpr const char* name = "kernel_glowUpperThreshold";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  threshold = 2,  // float: luminance at which the glow starts
  falloff = 3,    // float: half-width of the knee as a share of the threshold
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"threshold", threshold, ArgumentType::buffer, sizeof(float)},
    {"falloff", falloff, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::glow_upper_threshold
