#pragma once

#include "filters/ChannelsDesc.h"
#include "filters/ChannelsHolder.h"
#include "gpu/CommandEncoder.h"
#include "shaders/abi/filters/ChannelPlanes.h"

namespace morvalen {

// Whether the holder has planes and all of them are of one size, so that one dispatch splits or
// merges every channel.
inline bool planes_of_one_size(const ChannelsHolder& planes) {
  bool any = false;
  std::size_t width = 0;
  std::size_t height = 0;
  for (int c = 0; c < static_cast<int>(planes.size()); ++c) {
    if (!planes.at(c)) continue;
    if (any && (planes.get_width(c) != width || planes.get_height(c) != height)) return false;
    any = true;
    width = planes.get_width(c);
    height = planes.get_height(c);
  }
  return any;
}

// The first channel with a plane; 0 when there is none.
inline int first_plane(const ChannelsHolder& planes) {
  for (int c = 0; c < static_cast<int>(planes.size()); ++c) {
    if (planes.at(c)) return c;
  }
  return 0;
}

// Binds the layout of the planes and every plane of the holder, for the split or the merge of
// all channels at once. Each channel's switch is on when the transform honours its mask
// (`enabled`) and the mask's first byte is not 0, as the one-channel functions read it.
template <typename PlaneIndex>
void bind_channel_planes(CommandEncoder& encoder, const ChannelsHolder& planes,
                         const ChannelsDesc::Transform& transform, bool enabled, std::uint32_t layout_index,
                         const PlaneIndex& plane_index) {
  shaders::abi::channel_planes::Layout layout{};
  for (int c = 0; c < static_cast<int>(planes.size()); ++c) {
    if (!planes.at(c)) continue;
    layout.width = static_cast<std::int32_t>(planes.get_width(c));
    layout.height = static_cast<std::int32_t>(planes.get_height(c));
    layout.transform[c] = {transform.factor[c], transform.gain[c], enabled ? transform.channel_mask[c] & 0xffu : 0u,
                           transform.direction, transform.type};
    encoder.set(planes.at(c), static_cast<int>(plane_index(static_cast<std::uint32_t>(c))));
  }
  encoder.set(&layout, sizeof(layout), static_cast<int>(layout_index));
}

}  // namespace morvalen
