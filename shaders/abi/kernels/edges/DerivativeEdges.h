#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_derivative_edges": a soft mask of the strong edges of a smoothed image.
namespace morvalen::shaders::abi::derivative_edges {

inline constexpr const char* name = "kernel_derivative_edges";

enum Argument : std::uint32_t {
  source = 0,  // texture: the smoothed image
  destination = 1,
  edge_width = 2,     // float: the distance, in texels, across which contrast is measured
  edge_strength = 3,  // float: the gain of the contrast
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"edge_width", edge_width, ArgumentType::buffer, sizeof(float)},
    {"edge_strength", edge_strength, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::derivative_edges
