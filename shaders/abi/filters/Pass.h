#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_morvalen_pass": the source written into the destination.
namespace morvalen::shaders::abi::pass {

inline constexpr const char* name = "kernel_morvalen_pass";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
};

}  // namespace morvalen::shaders::abi::pass
