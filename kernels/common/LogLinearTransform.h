#pragma once

#include "filters/ChannelsDesc.h"

namespace morvalen {

// A channel transform into log-linear space, as the stages' blurs use it: kind 0, the factors
// given per channel, gains (1, 1, 1, 0), the switches given per channel, integer field 0 and both
// flags on.
ChannelsDesc::Transform log_linear_transform(const math::float4& factor, const math::uint4& switches);

}  // namespace morvalen
