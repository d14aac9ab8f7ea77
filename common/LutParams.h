#pragma once

#include "shaders/abi/StreamSpace.h"

namespace morvalen {

// A 3D LUT handed to the stream-space code: size^3 entries of `channels` floats, red index
// fastest. The record does not own `data`: it points into process-wide tables. Shared with the
// shader library, which defines the record.
using shaders::abi::LutParams;

}  // namespace morvalen
