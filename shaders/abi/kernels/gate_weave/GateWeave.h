#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_gate_weave": the source moved, turned and zoomed about the frame's centre.
namespace morvalen::shaders::abi::gate_weave {

inline constexpr const char* name = "kernel_gate_weave";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  scale = 2,        // float: the share of the source that fills the frame; below 1 zooms in
  translate_x = 3,  // float: rightward offset in frame heights
  translate_y = 4,  // float: downward offset in frame heights
  angle = 5,        // float: radians, clockwise as seen
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"scale", scale, ArgumentType::buffer, sizeof(float)},
    {"translate_x", translate_x, ArgumentType::buffer, sizeof(float)},
    {"translate_y", translate_y, ArgumentType::buffer, sizeof(float)},
    {"angle", angle, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::gate_weave
