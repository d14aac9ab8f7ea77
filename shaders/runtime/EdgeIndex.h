#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "shaders/abi/EdgeMode.h"

// Where a read at index i of a line of `size` values lands under an edge mode; a number outside
// the set of modes reads as clamp (abi::edge_mode_of).
namespace morvalen::shaders {

inline constexpr std::int64_t outside = -1;

// The index inside [0, size) that stands for i, or `outside` when the read gives 0.
inline std::int64_t edge_index(std::int64_t i, std::int64_t size, std::int32_t mode) {
  if (i >= 0 && i < size) return i;
  switch (abi::edge_mode_of(mode)) {
    case abi::MVLN_EdgeMode_Zero:
      return outside;
    case abi::MVLN_EdgeMode_Mirror: {
      if (size == 1) return 0;
      const std::int64_t period = 2 * (size - 1);
      const std::int64_t m = ((i % period) + period) % period;
      return m < size ? m : period - m;
    }
    case abi::MVLN_EdgeMode_Clamp:
      break;
  }
  return std::clamp<std::int64_t>(i, 0, size - 1);
}

}  // namespace morvalen::shaders
