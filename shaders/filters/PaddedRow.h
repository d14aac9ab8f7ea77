#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "shaders/runtime/EdgeIndex.h"

// A stretch of a row with its reads beyond the border laid out in it, for a convolution along the
// row: padded[j] stands for column first + j, so that with `left` taps before the centre,
// padded + k is the stretch from column first + left on as tap k reads it.
namespace morvalen::shaders {

// Fills padded[j] for the columns first + j (j < length) outside [0, width) as the edge mode
// reads them: 0, or `value(column)` of the column inside the row that stands for it.
template <typename Value>
void fill_border_reads(float* padded, std::int64_t first, std::size_t length, std::int64_t width,
                       std::int32_t edge_mode, const Value& value) {
  const auto fill = [&](std::int64_t j) {
    const std::int64_t source = edge_index(first + j, width, edge_mode);
    padded[j] = source == outside ? 0.0f : value(source);
  };
  const auto end = static_cast<std::int64_t>(length);
  std::int64_t j = 0;
  for (; j < end && first + j < 0; ++j) fill(j);
  for (j = std::max(j, width - first); j < end; ++j) fill(j);
}

// A whole row of `width` values at padded + left, with the count − 1 reads beyond its ends
// around it.
inline void fill_row_border(float* padded, std::size_t width, std::size_t left, std::size_t count,
                            std::int32_t edge_mode) {
  const float* row = padded + left;
  fill_border_reads(padded, -static_cast<std::int64_t>(left), width + count - 1, static_cast<std::int64_t>(width),
                    edge_mode, [row](std::int64_t column) { return row[column]; });
}

}  // namespace morvalen::shaders
