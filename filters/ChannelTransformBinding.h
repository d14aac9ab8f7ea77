#pragma once

#include "filters/ChannelsDesc.h"
#include "gpu/CommandEncoder.h"
#include "shaders/abi/filters/ChannelTransform.h"

namespace morvalen {

// Binds channel c's part of a transform where the split or merge function reads it (`at`):
// factor, gain, the switch, direction, type. The switch is the channel's mask as a 32-bit value
// when `enabled`, else a one-byte false; the function reads its first byte.
inline void bind_channel_transform(CommandEncoder& encoder, const ChannelsDesc::Transform& transform, int c,
                                   bool enabled, const shaders::abi::ChannelTransformArguments& at) {
  encoder.set(transform.factor[c], at.factor);
  encoder.set(transform.gain[c], at.gain);
  if (enabled) {
    encoder.set(static_cast<unsigned int>(transform.channel_mask[c]), at.enabled);
  } else {
    encoder.set(false, at.enabled);
  }
  encoder.set(static_cast<int>(transform.direction), at.direction);
  encoder.set(static_cast<int>(transform.type), at.type);
}

}  // namespace morvalen
