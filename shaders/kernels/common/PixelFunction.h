#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/RowCopy.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/Texture.h"

// The shared shape of the functions that compute each destination texel (index 1) from the
// source texel at its position (index 0): a source of another size is resampled linearly to the
// destination's size. A function changes whole rows in place, or copies them when its settings
// are neutral, which keeps the neutral result bit for bit.
namespace morvalen::shaders {

class PixelFunction {
protected:
  PixelFunction(const Arguments& args, const Grid& grid)
      : destination_(args.output(1)),
        source_(args.texture(0), ResampleFilter::linear, destination_.width(), destination_.height(),
                destination_.depth()),
        copy_(source_.texture(), destination_, grid.width),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {}

  // Scratch space of a row: `count` texels and `count` floats, and the texels asked for besides.
  struct Work {
    float4* texels;
    float* lane;
    float4* extra;
  };

  // Row by row, `transform(texels, work, count, y, z)` changes the `count` source texels of row
  // (y, z) in place before they are written.
  template <typename Transform>
  void transform_rows(RowRange rows, const Transform& transform, std::size_t extra_texels = 0) const {
    if (columns_ == 0) return;
    const std::size_t width = destination_.width();
    const std::size_t lane_texels = (width + 3) / 4;
    float4* texels = scratch_texels(2 * width + lane_texels + extra_texels + source_.scratch_size());
    const Work work{texels + width, reinterpret_cast<float*>(texels + 2 * width), texels + 2 * width + lane_texels};
    float4* scratch = work.extra + extra_texels;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      source_.row(y, z, texels, scratch);
      transform(texels, work, columns_, y, z);
      destination_.write_row(texels, columns_, 0, y, z);
    }
  }

  // The source written unchanged.
  void copy_rows(RowRange rows) const {
    if (!source_.same_size()) {
      transform_rows(rows, [](float4*, Work, std::size_t, std::size_t, std::size_t) {});
      return;
    }
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y < destination_.height() && z < destination_.depth()) copy_(y, z);
    }
  }

  Texture destination_;
  ResampledInput source_;
  RowCopy copy_;
  Grid grid_;
  std::size_t columns_;
};

// A value of the bound settings: NaN and infinities become `neutral`, the rest is held to
// [low, high], the range its slider allows.
inline float setting(float value, float low, float high, float neutral) {
  return std::isfinite(value) ? std::clamp(value, low, high) : neutral;
}

}  // namespace morvalen::shaders
