#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/filters/ChannelTransform.h"

// "image_to_one_channel": one channel of the source texture, through the channel transform,
// into a plane of floats (width × height, row after row).
namespace morvalen::shaders::abi::image_to_one_channel {

inline constexpr const char* name = "image_to_one_channel";

enum Argument : std::uint32_t {
  source = 0,   // texture
  plane = 1,    // buffer of floats
  width = 2,    // 32-bit integer
  height = 3,   // 32-bit integer
  channel = 4,  // 32-bit integer, 0 to 3
  factor = 5,
  gain = 6,
  enabled = 7,
  direction = 8,
  type = 9,
};

inline constexpr ChannelTransformArguments transform{factor, gain, enabled, direction, type};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    {"plane", plane, ArgumentType::buffer},
    {"width", width, ArgumentType::buffer, sizeof(std::int32_t)},
    {"height", height, ArgumentType::buffer, sizeof(std::int32_t)},
    {"channel", channel, ArgumentType::buffer, sizeof(std::int32_t)},
    {"factor", factor, ArgumentType::buffer, sizeof(float)},
    {"gain", gain, ArgumentType::buffer, sizeof(float)},
    {"enabled", enabled, ArgumentType::buffer, sizeof(std::uint8_t)},
    {"direction", direction, ArgumentType::buffer, sizeof(std::int32_t)},
    {"type", type, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::image_to_one_channel
