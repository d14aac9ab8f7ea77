#pragma once

#include "shaders/abi/damage/PatchParameters.h"

namespace morvalen {

// The parameters of one film-damage patch as the patch overlay functions receive them (shared
// with the shader library, which defines the record).
using shaders::abi::MVLN_PatchParameters;

}  // namespace morvalen
