#pragma once

#include <array>
#include <cstdint>

#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/filters/ChannelTransform.h"
#include "shaders/filters/PlaneArguments.h"
#include "shaders/runtime/Arguments.h"

// The planes of a split or merge of every channel at once, as bound: their size, each channel's
// plane (null when unbound) and the four transforms as one texel transform, the channels
// without a plane leaving their values as they are.
namespace morvalen::shaders {

struct ChannelPlanes {
  PlaneSize size;
  std::array<float*, 4> plane;
  TexelTransform transform;
};

template <typename PlaneIndex>
ChannelPlanes channel_planes(const Arguments& args, std::uint32_t layout_index, const PlaneIndex& plane_index) {
  const auto layout = args.value<abi::channel_planes::Layout>(layout_index);
  const PlaneSize size = plane_size(layout.width, layout.height);
  const ChannelTransform unchanged(0, 0.0f, 1.0f, false, 0);
  std::array<ChannelTransform, 4> transforms{unchanged, unchanged, unchanged, unchanged};
  std::array<float*, 4> planes{};
  for (std::uint32_t c = 0; c < 4; ++c) {
    if (!args.has_buffer(plane_index(c))) continue;
    planes[c] = plane_buffer(args, plane_index(c), size).data();
    const abi::ChannelTransformRecord& t = layout.transform[c];
    transforms[c] = ChannelTransform(t.type, t.factor, t.gain, t.enabled != 0, t.direction);
  }
  return {size, planes, TexelTransform(transforms)};
}

}  // namespace morvalen::shaders
