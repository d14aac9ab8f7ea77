#pragma once

#include <algorithm>
#include <cstddef>

#include "shaders/ComputeFunction.h"
#include "shaders/Texture.h"

namespace morvalen::shaders {

// How many texels a function fills and writes at a time.
inline constexpr std::size_t row_chunk = 256;

// Writes columns [0, columns) of the destination's texels in the grid rows `rows`, a chunk at a
// time: `fill(texels, count, x0, y, z)` fills the `count` texels of columns [x0, x0 + count), which
// are then written at (x0, y, z). Grid rows outside the destination are skipped.
template <typename Fill>
void write_row_chunks(const Texture& destination, const Grid& grid, RowRange rows, std::size_t columns,
                      const Fill& fill) {
  alignas(32) float4 texels[row_chunk];
  for (std::size_t row = rows.begin; row < rows.end; ++row) {
    const auto [y, z] = row_position(row, grid);
    if (y >= destination.height() || z >= destination.depth()) continue;
    for (std::size_t x0 = 0; x0 < columns; x0 += row_chunk) {
      const std::size_t count = std::min(row_chunk, columns - x0);
      fill(texels, count, x0, y, z);
      destination.write_row(texels, count, x0, y, z);
    }
  }
}

}  // namespace morvalen::shaders
