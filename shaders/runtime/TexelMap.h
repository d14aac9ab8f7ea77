#pragma once

#include <algorithm>
#include <cstddef>

#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/Texture.h"

namespace morvalen::shaders {

// The loop of a function whose every destination texel is a function of the source texel at the
// same place: the grid's destination rows, each filled from the source seen at the destination's
// size (texel for texel when the sizes agree, else resampled linearly), changed in place by
// `map(texels, count)` and written. Each row is read before it is written, so the source may be
// the destination itself.
class TexelMap {
public:
  TexelMap(const Texture& source, const Texture& destination, const Grid& grid)
      : source_(source, ResampleFilter::linear, destination.width(), destination.height(), destination.depth()),
        destination_(destination),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination.width())) {}

  template <typename Map>
  void operator()(RowRange rows, const Map& map) const {
    if (columns_ == 0) return;
    if (source_.same_size()) {
      alignas(32) float4 texels[chunk];
      for_each_row(rows, [&](std::size_t y, std::size_t z) {
        for (std::size_t x0 = 0; x0 < columns_; x0 += chunk) {
          const std::size_t count = std::min(chunk, columns_ - x0);
          source_.texture().read_row(texels, count, x0, y, z);
          map(texels, count);
          destination_.write_row(texels, count, x0, y, z);
        }
      });
      return;
    }
    float4* row = scratch_texels(destination_.width() + source_.scratch_size());
    for_each_row(rows, [&](std::size_t y, std::size_t z) {
      source_.row(y, z, row, row + destination_.width());
      map(row, columns_);
      destination_.write_row(row, columns_, 0, y, z);
    });
  }

private:
  static constexpr std::size_t chunk = 256;

  template <typename Body>
  void for_each_row(RowRange rows, const Body& body) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y < destination_.height() && z < destination_.depth()) body(y, z);
    }
  }

  ResampledInput source_;
  Texture destination_;
  Grid grid_;
  std::size_t columns_;
};

}  // namespace morvalen::shaders
