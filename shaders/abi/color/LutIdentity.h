#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_make1DLut", "kernel_make2DLut", "kernel_make3DLut": fill the target with the identity
// LUT of its layout (shaders/abi/color/LutLayout.h).
namespace morvalen::shaders::abi::lut_identity {

inline constexpr const char* name_1d = "kernel_make1DLut";
inline constexpr const char* name_2d = "kernel_make2DLut";
inline constexpr const char* name_3d = "kernel_make3DLut";

enum Argument : std::uint32_t {
  target = 0,  // texture
  domain = 1,  // bytes: float2 (scale, offset); node i holds offset + scale · i / (N − 1)
  level = 2,   // bytes: uint32, the square LUT's level (kernel_make2DLut only)
};

// Two floats, as bound.
struct Domain {
  float scale;
  float offset;
};
static_assert(sizeof(Domain) == 8);

inline constexpr ArgumentInfo arguments_1d[] = {
    {"target", target, ArgumentType::texture},
    {"domain", domain, ArgumentType::buffer, sizeof(Domain)},
};
inline constexpr ArgumentInfo arguments_2d[] = {
    {"target", target, ArgumentType::texture},
    {"domain", domain, ArgumentType::buffer, sizeof(Domain)},
    {"level", level, ArgumentType::buffer, sizeof(std::uint32_t)},
};
inline constexpr ArgumentInfo arguments_3d[] = {
    {"target", target, ArgumentType::texture},
    {"domain", domain, ArgumentType::buffer, sizeof(Domain)},
};

}  // namespace morvalen::shaders::abi::lut_identity
