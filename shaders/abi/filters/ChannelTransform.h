#pragma once

#include <cstddef>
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

// The same transform as one record of bytes (factor, gain, the switch, direction, type); the
// switch is on when not 0.
struct ChannelTransformRecord {
  float factor;
  float gain;
  std::uint32_t enabled;
  std::int32_t direction;
  std::int32_t type;
};
static_assert(sizeof(ChannelTransformRecord) == 20);
static_assert(offsetof(ChannelTransformRecord, factor) == 0);
static_assert(offsetof(ChannelTransformRecord, gain) == 4);
static_assert(offsetof(ChannelTransformRecord, enabled) == 8);
static_assert(offsetof(ChannelTransformRecord, direction) == 12);
static_assert(offsetof(ChannelTransformRecord, type) == 16);

}  // namespace morvalen::shaders::abi
