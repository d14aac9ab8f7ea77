#pragma once

#include "shaders/abi/ShaderAbi.h"

// "kernel_halation_bloom_mixer": the source with the halation and bloom layers rendered from it.
namespace morvalen::shaders::abi::halation_bloom_mixer {

inline constexpr const char* name = "kernel_halation_bloom_mixer";

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  bloom = 2,               // texture: the bloom's light alone
  halation = 3,            // texture: the source with its halation
  bloom_enabled = 4,       // bool: the bloom layer holds an image
  halation_enabled = 5,    // bool: the halation layer holds an image
  bloom_mask_view = 6,     // bool
  halation_mask_view = 7,  // bool
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"bloom", bloom, ArgumentType::texture},
    {"halation", halation, ArgumentType::texture},
    {"bloom_enabled", bloom_enabled, ArgumentType::buffer, sizeof(bool)},
    {"halation_enabled", halation_enabled, ArgumentType::buffer, sizeof(bool)},
    {"bloom_mask_view", bloom_mask_view, ArgumentType::buffer, sizeof(bool)},
    {"halation_mask_view", halation_mask_view, ArgumentType::buffer, sizeof(bool)},
};

}  // namespace morvalen::shaders::abi::halation_bloom_mixer
