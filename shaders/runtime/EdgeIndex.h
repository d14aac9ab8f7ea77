#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/EdgeMode.h"

// Where a read at index i of a line of `size` values lands under an edge mode. Values of the
// mode other than mirror and zero behave as clamp.
namespace morvalen::shaders {

inline constexpr std::int64_t outside = -1;

// The index inside [0, size) that stands for i, or `outside` when the read gives 0.
inline std::int64_t edge_index(std::int64_t i, std::int64_t size, std::int32_t mode) {
  if (i >= 0 && i < size) return i;
  switch (mode) {
    case MVLN_EdgeMode_Zero:
      return outside;
    case MVLN_EdgeMode_Mirror: {
      if (size == 1) return 0;
      const std::int64_t period = 2 * (size - 1);
      const std::int64_t m = ((i % period) + period) % period;
      return m < size ? m : period - m;
    }
    default:
      return std::clamp<std::int64_t>(i, 0, size - 1);
  }
}

}  // namespace morvalen::shaders
