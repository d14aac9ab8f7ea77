#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_halation_mask" and "kernel_halation_contrast": the bright areas of the source that cause
// halation, through the exposure window, at the size of the destination: the mask writes their
// matte, the contrast the light they send into the film base. Both take the same arguments.
namespace morvalen::shaders::abi::halation_window {

inline constexpr const char* mask_name = "kernel_halation_mask";
inline constexpr const char* contrast_name = "kernel_halation_contrast";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  low = 2,   // float: where the window starts
  high = 3,  // float: where it is fully open
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"low", low, ArgumentType::buffer, sizeof(float)},
    {"high", high, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::halation_window
