#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/Math.h"

namespace morvalen {

class ChannelsHolder;

// The size of an image and, per channel (red, green, blue, alpha), the factors by which that
// channel's plane is smaller or larger than the image.
struct ChannelsDesc {
  struct Scale {
    float x = 1.0f;
    float y = 1.0f;
  };

  // How the channel split and merge transform each channel's values (see
  // shaders/ChannelTransform.h): with a channel's mask set, direction 0 maps into log-linear
  // space with that channel's factor and gain, direction 1 maps back, 2 leaves values as they are.
  struct Transform {
    std::int32_t type = 0;
    math::float4 factor = math::float4{0.0f, 0.0f, 0.0f, 0.0f};
    math::float4 gain = math::float4{1.0f, 1.0f, 1.0f, 1.0f};
    math::uint4 channel_mask = math::uint4{0u, 0u, 0u, 0u};
    std::int32_t direction = 2;
    bool input_enabled = true;   // whether the split honours channel_mask
    bool output_enabled = true;  // whether the merge honours channel_mask
  };

  using Scales = std::array<Scale, 4>;
  using Active = std::array<bool, 4>;

  std::size_t width = 0;
  std::size_t height = 0;
  Scales scale{};

  // ChannelsHolder::Make(command_queue, *this, active).
  std::shared_ptr<ChannelsHolder> make(const void* command_queue, const Active& active) const;

  // width·10^9 + height·10^7 + t0 + 2·t1 + 4·t2 + 8·t3, wrapping in 64 bits, where t_c is
  // scale[c].x·10000 + scale[c].y·100 in single precision, truncated (saturating: NaN and
  // negative values count as 0).
  std::uint64_t get_hash() const;
};

// The plane extent of an image extent at a scale: floor(extent × scale) in single precision;
// 0 when that is not a number or below 1. Throws std::out_of_range above what an int can bind.
std::size_t plane_extent(std::size_t extent, float scale);

// The transform's direction as a merge must take it to undo a split: 0 and 1 swap, the rest is 2.
std::int32_t reversed_direction(std::int32_t direction);

}  // namespace morvalen
