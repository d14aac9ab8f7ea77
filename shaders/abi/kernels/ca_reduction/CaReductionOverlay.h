#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_ca_reduction_overlay": the mask of the colour fringes the chromatic-aberration
// reduction corrects, from the reduced image, its edge mask and its blur.
namespace morvalen::shaders::abi::ca_reduction_overlay {

inline constexpr const char* name = "kernel_ca_reduction_overlay";

enum Argument : std::uint32_t {
  source = 0,  // texture: the image at the working size
  destination = 1,
  edges = 2,        // texture: the edge mask (may be the destination itself)
  blurred = 3,      // texture: the blurred image
  amount = 4,       // float
  detail_bias = 5,  // float: how far edges count without a visible fringe
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"edges", edges, ArgumentType::texture},
    {"blurred", blurred, ArgumentType::texture},
    {"amount", amount, ArgumentType::buffer, sizeof(float)},
    {"detail_bias", detail_bias, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::ca_reduction_overlay
