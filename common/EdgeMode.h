#pragma once

#include "shaders/abi/EdgeMode.h"

namespace morvalen {

// How the separable convolutions read beyond the border of a plane (shared with the shader
// library, which defines it).
using shaders::abi::MVLN_EdgeMode;
using enum shaders::abi::MVLN_EdgeMode;

}  // namespace morvalen
