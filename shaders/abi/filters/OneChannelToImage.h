#pragma once

#include <cstdint>

#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/filters/ChannelTransform.h"

// "one_channel_to_image": a plane of floats, through the channel transform, into one channel of
// the destination; the other channels are those of the image (the destination itself when a
// split is merged back).
namespace morvalen::shaders::abi::one_channel_to_image {

inline constexpr const char* name = "one_channel_to_image";

enum Argument : std::uint32_t {
  image = 0,        // texture read
  destination = 1,  // texture written
  plane = 2,        // buffer of floats
  width = 3,        // 32-bit integer
  height = 4,       // 32-bit integer
  channel = 5,      // 32-bit integer, 0 to 3
  factor = 6,
  gain = 7,
  enabled = 8,
  direction = 9,
  type = 10,
};

inline constexpr ChannelTransformArguments transform{factor, gain, enabled, direction, type};

inline constexpr ArgumentInfo arguments[] = {
    {"image", image, ArgumentType::texture},
    {"destination", destination, ArgumentType::texture},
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

}  // namespace morvalen::shaders::abi::one_channel_to_image
