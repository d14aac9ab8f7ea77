#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"

// "kernel_film_grain_resampler" and "kernel_film_grain_resampler_8bit": the grain texture
// resampled onto the frame and applied to it in place, with a strength that follows the tone of
// each pixel. The 8-bit twin reads a grain texture written by the 8-bit generator.
namespace morvalen::shaders::abi::film_grain_resampler {

inline constexpr const char* name = "kernel_film_grain_resampler";
inline constexpr const char* name_8bit = "kernel_film_grain_resampler_8bit";

enum Argument : std::uint32_t {
  image = 0,        // the frame, read
  destination = 1,  // the frame, written (the same texture as the image)
  grain = 2,        // the grain texture
  scale = 3,        // float: magnification of the grain on the frame
  amount = 4,       // float: overall strength
  shadows = 5,      // float: strength in the shadows
  midtones = 6,     // float: strength in the midtones
  highlights = 7,   // float: strength in the highlights
};

inline constexpr ArgumentInfo arguments[] = {
    {"image", image, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"grain", grain, ArgumentType::texture},
    {"scale", scale, ArgumentType::buffer, sizeof(float)},
    {"amount", amount, ArgumentType::buffer, sizeof(float)},
    {"shadows", shadows, ArgumentType::buffer, sizeof(float)},
    {"midtones", midtones, ArgumentType::buffer, sizeof(float)},
    {"highlights", highlights, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::film_grain_resampler
