#pragma once

#include <cstddef>

#include "shaders/abi/ShaderAbi.h"

// "kernel_overlay_image": an overlay image laid over the source, shifted by an offset, into the
// destination.
namespace morvalen::shaders::abi::overlay_image {

inline constexpr const char* name = "kernel_overlay_image";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  overlay = 2,        // texture; optional: without it the destination gets the source
  opacity = 3,        // float
  premultiplied = 4,  // bool: the overlay's colours are premultiplied by its alpha
  keep_alpha = 5,     // bool: the destination keeps the source's alpha
  offset = 6,         // Offset: where the overlay's top left corner lies, in destination pixels
};

struct Offset {
  float x;
  float y;
};
static_assert(sizeof(Offset) == 8 && offsetof(Offset, x) == 0 && offsetof(Offset, y) == 4);

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
    {"overlay", overlay, ArgumentType::texture},
    {"opacity", opacity, ArgumentType::buffer, sizeof(float)},
    {"premultiplied", premultiplied, ArgumentType::buffer, sizeof(bool)},
    {"keep_alpha", keep_alpha, ArgumentType::buffer, sizeof(bool)},
    {"offset", offset, ArgumentType::buffer, sizeof(Offset)},
};

}  // namespace morvalen::shaders::abi::overlay_image
