#pragma once

#include <cstdint>

#include "shaders/abi/ModeSet.h"
#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/filters/Resample.h"

// "kernel_blend": the overlay laid over the source under a mask with an opacity. Without an
// overlay only the source and the destination are bound; the mask is bound only with the mask
// switch on.
namespace morvalen::shaders::abi::blend {

inline constexpr const char* name = "kernel_blend";

enum Mode : std::int32_t {
  normal = 0,    // b = overlay
  add = 1,       // b = source + overlay
  multiply = 2,  // b = source · overlay
};

inline constexpr ModeSet<Mode> modes{normal, multiply, "0 (normal), 1 (add) or 2 (multiply)"};

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  overlay = 2,
  has_mask = 3,       // bool, first byte
  opacity = 4,        // float
  mode = 5,           // Mode, 32-bit
  interpolation = 6,  // resample::Mode, 32-bit
  mask = 7,
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"overlay", overlay, ArgumentType::texture},
    {"has_mask", has_mask, ArgumentType::buffer, sizeof(std::uint8_t)},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
    {"mode", mode, ArgumentType::buffer, sizeof(std::int32_t)},
    {"interpolation", interpolation, ArgumentType::buffer, sizeof(std::int32_t)},
    {"mask", mask, ArgumentType::texture},
};

}  // namespace morvalen::shaders::abi::blend
