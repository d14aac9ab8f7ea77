#pragma once

#include <cstdint>

namespace morvalen {

// A 3D LUT handed to the stream-space code: size^3 entries of `channels` floats, red index
// fastest. The record does not own `data`: it points into process-wide tables.
struct LutParams {
  bool enabled;
  std::uint32_t size;
  std::uint32_t channels;
  const float* data;
};

}  // namespace morvalen
