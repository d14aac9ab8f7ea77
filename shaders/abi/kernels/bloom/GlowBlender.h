#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_glowBlender": the blurred glow laid over the full-resolution image.
namespace morvalen::shaders::abi::glow_blender {

inline constexpr const char* name = "kernel_glowBlender";

enum Argument : std::uint32_t {
  source = 0,  // texture: the blurred glow
  destination = 1,
  image = 2,              // texture: the image the glow is laid over, at full resolution
  emitter = 3,            // texture: the glow before its last blur, the lights themselves
  mask_view = 4,          // bool: show the glow alone
  lights_mask_level = 5,  // float: how far the glow is held back on the lights
  impact = 6,             // float
  saturation = 7,         // float
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"image", image, ArgumentType::texture},
    {"emitter", emitter, ArgumentType::texture},
    {"mask_view", mask_view, ArgumentType::buffer, sizeof(bool)},
    {"lights_mask_level", lights_mask_level, ArgumentType::buffer, sizeof(float)},
    {"impact", impact, ArgumentType::buffer, sizeof(float)},
    {"saturation", saturation, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::glow_blender
