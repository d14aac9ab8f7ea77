/*
 * Describes the arguments of kernel_glowBrightness: the glow read from the source, scaled by a
 * float gain, and written over the destination.
 */
#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_glowBrightness": the glow times a gain.
namespace morvalen::shaders::abi::glow_brightness {

inline constexpr const char* name = "kernel_glowBrightness";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  gain = 2,  // float
};

// Each entry takes its index from Argument, and the gain is bound as a buffer of sizeof(float)
// bytes.
inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"gain", gain, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::glow_brightness
