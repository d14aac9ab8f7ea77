#pragma once

#include <cstdint>

// The per-channel value transform that the channel split and merge receive, five values bound
// one after another: factor (float), gain (float), the switch (read from its first byte),
// direction (32-bit integer) and type (32-bit integer).
namespace morvalen::shaders::abi {

struct ChannelTransformArguments {
  std::uint32_t factor;
  std::uint32_t gain;
  std::uint32_t enabled;
  std::uint32_t direction;
  std::uint32_t type;
};

}  // namespace morvalen::shaders::abi
