#pragma once

#include "shaders/abi/ShaderAbi.h"

// The LUT conversions: each writes into every texel of an identity LUT the source LUT's output
// for that texel's identity colour. The name says the source's layout (shaders/abi/color/
// LutLayout.h); the target's layout is that of the identity bound at index 0.
namespace morvalen::shaders::abi::lut_conversion {

inline constexpr const char* convert_1d_to_2d = "kernel_convert1DLut_to_2DLut";
inline constexpr const char* convert_1d_to_3d = "kernel_convert1DLut_to_3DLut";
inline constexpr const char* convert_2d_to_1d = "kernel_convert2DLut_to_1DLut";
inline constexpr const char* convert_2d_to_3d = "kernel_convert2DLut_to_3DLut";
inline constexpr const char* convert_3d_to_1d = "kernel_convert3DLut_to_1DLut";
inline constexpr const char* convert_3d_to_2d = "kernel_convert3DLut_to_2DLut";
inline constexpr const char* resample_2d = "kernel_resample2DLut_to_2DLut";
inline constexpr const char* resample_3d = "kernel_resample3DLut_to_3DLut";

enum Argument : std::uint32_t {
  identity = 0,  // texture: the target, holding its identity LUT
  target = 1,    // texture: the same texture, written
  source = 2,    // texture: the source LUT
};

inline constexpr ArgumentInfo arguments[] = {
    {"identity", identity, ArgumentType::texture},
    {"target", target, ArgumentType::texture},
    {"source", source, ArgumentType::texture},
};

}  // namespace morvalen::shaders::abi::lut_conversion
