#pragma once

#include <cstdint>

#include "fxplug/sdk/Parameters.h"

namespace morvalen::fxplug {

// The host's parameter identifier.
using ParamID = sdk::ParameterID;

// Parameter flags the effects set: a parameter carrying the hide mask is not shown to the user;
// one carrying the disable flag takes no input.
inline constexpr unsigned param_hide_mask = 0x22;
inline constexpr unsigned param_disable_flag = 4;

}  // namespace morvalen::fxplug
