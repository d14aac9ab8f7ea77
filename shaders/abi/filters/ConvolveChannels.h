#pragma once

#include <cstddef>
#include <cstdint>

#include "shaders/abi/EdgeMode.h"
#include "shaders/abi/ShaderAbi.h"
#include "shaders/abi/filters/ChannelTransform.h"

// "kernel_convolve_channels": the split, the two convolution passes and the merge of channels
// whose planes would have the texture's own size, in one read of the source and one write of
// the destination (a different texture of the same size).
namespace morvalen::shaders::abi::convolve_channels {

inline constexpr const char* name = "kernel_convolve_channels";

// A channel transform as the split and merge functions take it.
using Transform = ChannelTransformRecord;

// One channel: its row and column weights in the weights buffer (from `*_first` on, `*_count`
// of them) and its transforms into and out of the planes. A channel whose two counts are 0 keeps
// the source's value; a filtered channel has both counts above 0.
struct Channel {
  std::int32_t row_first;
  std::int32_t row_count;
  std::int32_t column_first;
  std::int32_t column_count;
  Transform split;
  Transform merge;
};
static_assert(sizeof(Channel) == 56);
static_assert(offsetof(Channel, row_first) == 0);
static_assert(offsetof(Channel, row_count) == 4);
static_assert(offsetof(Channel, column_first) == 8);
static_assert(offsetof(Channel, column_count) == 12);
static_assert(offsetof(Channel, split) == 16);
static_assert(offsetof(Channel, merge) == 36);

struct Channels {
  Channel channel[4];
};
static_assert(sizeof(Channels) == 224);
static_assert(offsetof(Channels, channel) == 0);

enum Argument : std::uint32_t {
  source = 0,
  destination = 1,
  weights = 2,    // buffer of floats: every channel's row and column weights
  channels = 3,   // Channels
  edge_mode = 4,  // MVLN_EdgeMode, 32-bit
};

inline constexpr ArgumentInfo arguments[] = {
    {"source", source, ArgumentType::texture},
    overwritten_texture("destination", destination),
    {"weights", weights, ArgumentType::buffer},
    {"channels", channels, ArgumentType::buffer, sizeof(Channels)},
    {"edge_mode", edge_mode, ArgumentType::buffer, sizeof(std::int32_t)},
};

}  // namespace morvalen::shaders::abi::convolve_channels
