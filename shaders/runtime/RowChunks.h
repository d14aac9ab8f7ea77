#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Texture.h"

namespace morvalen::shaders {

// How many texels the row loops below fill and write at a time.
inline constexpr std::size_t row_chunk = 256;

// Writes the destination's texels in the grid rows `rows`: for each chunk of columns
// [x0, x0 + count) of the grid's width, `fill(texels, count, x0, y, z)` fills the `count` texels,
// which are then written at (x0, y, z). Grid rows and columns outside the destination are
// skipped.
template <typename Fill>
void write_rows(const Texture& destination, const Grid& grid, RowRange rows, const Fill& fill) {
  alignas(32) float4 texels[row_chunk];
  const std::size_t columns = std::min<std::size_t>(grid.width, destination.width());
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

// The shared part of the functions that write a destination texture from a source texture a
// chunk of texels at a time: the two textures, the grid, and the columns of the destination
// that the grid covers.
class RowChunkFunction {
protected:
  // How many texels are filled and written at a time.
  static constexpr std::size_t chunk = row_chunk;
  // Where the two textures are bound unless the function says otherwise.
  static constexpr std::uint32_t default_source = 0;
  static constexpr std::uint32_t default_destination = 1;

  RowChunkFunction(const Arguments& args, const Grid& grid, std::uint32_t source, std::uint32_t destination)
      : source_(args.texture(source)),
        destination_(args.output(destination)),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {}
  // For a function that reads the source at the destination's own positions: a source smaller
  // than the destination, which it would read past its end, is refused.
  RowChunkFunction(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid, default_source, default_destination) {
    if (source_.width() < destination_.width() || source_.height() < destination_.height() ||
        source_.depth() < destination_.depth()) {
      throw std::runtime_error("the source (" + size_text(source_) + ") is smaller than the destination (" +
                               size_text(destination_) + ")");
    }
  }

  // Writes the destination's texels in the grid rows `rows`: for each chunk of columns
  // [x0, x0 + count), `fill(texels, count, x0, y, z)` fills the `count` texels, which are then
  // written at (x0, y, z). Grid rows outside the destination are skipped.
  template <typename Fill>
  void write_rows(RowRange rows, const Fill& fill) const {
    shaders::write_rows(destination_, grid_, rows, fill);
  }

  Texture source_;
  Texture destination_;
  Grid grid_;
  std::size_t columns_;

private:
  static std::string size_text(const Texture& texture) {
    return std::to_string(texture.width()) + "x" + std::to_string(texture.height()) + "x" +
           std::to_string(texture.depth());
  }
};

}  // namespace morvalen::shaders
