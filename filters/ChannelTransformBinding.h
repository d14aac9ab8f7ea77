#pragma once

#include "filters/ChannelsDesc.h"
#include "gpu/CommandEncoder.h"

namespace morvalen {

// Binds channel c's part of a transform from `index` on, as the split and merge functions read
// it: factor, gain, the switch, direction, type. The switch is the channel's mask as a 32-bit
// value when `enabled`, else a one-byte false; the function reads its first byte.
inline void bind_channel_transform(CommandEncoder& encoder, const ChannelsDesc::Transform& transform, int c,
                                   bool enabled, int index) {
  encoder.set(transform.factor[c], index);
  encoder.set(transform.gain[c], index + 1);
  if (enabled) {
    encoder.set(static_cast<unsigned int>(transform.channel_mask[c]), index + 2);
  } else {
    encoder.set(false, index + 2);
  }
  encoder.set(static_cast<int>(transform.direction), index + 3);
  encoder.set(static_cast<int>(transform.type), index + 4);
}

}  // namespace morvalen
