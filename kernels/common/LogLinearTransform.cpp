/*
 * Fills a ChannelsDesc transform for log-linear space from the given per-channel factors and
 * switches. Every other field is fixed, including gains that leave alpha at zero.
 */
#include "kernels/common/LogLinearTransform.h"

namespace morvalen {

ChannelsDesc::Transform log_linear_transform(const math::float4& factor, const math::uint4& switches) {
  ChannelsDesc::Transform transform;
  transform.type = 0;
  transform.factor = factor;
  transform.gain = math::float4{1.0f, 1.0f, 1.0f, 0.0f};
  transform.channel_mask = switches;
  transform.direction = 0;
  transform.input_enabled = true;
  transform.output_enabled = true;
  return transform;
}

}  // namespace morvalen
