#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_glowReveresedEdges" (the name is spelled so): how much of each texel is highlight, or
// the complement, the mask that holds the glow back inside wide bright areas.
namespace morvalen::shaders::abi::glow_reversed_edges {

inline constexpr const char* name = "kernel_glowReveresedEdges";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  reversed = 2,  // bool: write the complement
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"reversed", reversed, ArgumentType::buffer, sizeof(bool)},
};

}  // namespace morvalen::shaders::abi::glow_reversed_edges
