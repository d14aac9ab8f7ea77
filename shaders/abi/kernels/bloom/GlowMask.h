#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_glowBlendInverseMask" and "kernel_glowMaskBlender": the glow weighed by a mask, the
// inverse highlight mask (held back inside wide bright areas) or the edge mask (held back near
// strong edges). Both take the same arguments.
namespace morvalen::shaders::abi::glow_mask {

inline constexpr const char* inverse_mask_name = "kernel_glowBlendInverseMask";
inline constexpr const char* mask_blender_name = "kernel_glowMaskBlender";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  mask = 2,  // texture
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"mask", mask, ArgumentType::texture},
};

}  // namespace morvalen::shaders::abi::glow_mask
