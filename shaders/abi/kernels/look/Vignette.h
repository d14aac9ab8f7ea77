#pragma once

#include <cstddef>

#include "shaders/abi/ShaderAbi.h"

// "kernel_vignette": the source with an elliptical exposure falloff around a centre.
namespace morvalen::shaders::abi::vignette {

inline constexpr const char* name = "kernel_vignette";

// A point in normalised frame coordinates: (0, 0) the top left corner, (1, 1) the bottom right.
struct Centre {
  float x;
  float y;
};
static_assert(sizeof(Centre) == 8);
static_assert(offsetof(Centre, x) == 0);
static_assert(offsetof(Centre, y) == 4);

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  centre = 2,        // Centre
  inner_radius = 3,  // float: where the falloff begins, in half diagonals of the frame
  outer_radius = 4,  // float: where it reaches its full exposure
  exposure = 5,      // float: stops at and beyond the outer radius
  shape = 6,         // float in [−1, 1]: 0 round, 1 the frame's aspect, −1 its inverse
  opacity = 7,       // float in [0, 1]
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"centre", centre, ArgumentType::buffer, sizeof(Centre)},
    {"inner_radius", inner_radius, ArgumentType::buffer, sizeof(float)},
    {"outer_radius", outer_radius, ArgumentType::buffer, sizeof(float)},
    {"exposure", exposure, ArgumentType::buffer, sizeof(float)},
    {"shape", shape, ArgumentType::buffer, sizeof(float)},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
};

}  // namespace morvalen::shaders::abi::vignette
