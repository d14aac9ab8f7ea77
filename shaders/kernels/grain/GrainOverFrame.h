#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/Texture.h"

// The frame that a grain function lays its grain over: the image read at the size of the
// destination, usually the same texture, and written back row by row.
namespace morvalen::shaders::grain {

class GrainOverFrame {
public:
  GrainOverFrame(const Arguments& args, std::uint32_t image, std::uint32_t destination, const Grid& grid)
      : destination_(args.output(destination)),
        image_(args.texture(image), ResampleFilter::linear, destination_.width(), destination_.height(),
               destination_.depth()),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {}

  const Texture& destination() const { return destination_; }
  std::size_t columns() const { return columns_; }

  // For each grid row (y, z) inside the destination, each pixel becomes `apply(pixel, grain)`,
  // with the grain of the row from `grain(y, z)` (columns() texels), where `grain` is what
  // `start(scratch)` makes for the row range, `scratch` holding `grain_scratch` texels for it.
  // An `apply(pixels, grains, count)` takes the row's pixels whole instead, with the row's grain
  // in whatever form `grain` gives it.
  template <typename Start, typename Apply>
  void rows(RowRange rows, std::size_t grain_scratch, const Start& start, const Apply& apply) const {
    if (columns_ == 0) return;
    float4* pixels = scratch_texels(destination_.width() + image_.scratch_size() + grain_scratch);
    float4* image_scratch = pixels + destination_.width();
    auto grain = start(image_scratch + image_.scratch_size());
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      image_.row(y, z, pixels, image_scratch);
      const auto grains = grain(y, z);
      if constexpr (std::is_invocable_v<const Apply&, float4*, decltype(grains), std::size_t>) {
        apply(pixels, grains, columns_);
      } else {
        for (std::size_t x = 0; x < columns_; ++x) pixels[x] = apply(pixels[x], grains[x]);
      }
      destination_.write_row(pixels, columns_, 0, y, z);
    }
  }

private:
  Texture destination_;
  ResampledInput image_;
  Grid grid_;
  std::size_t columns_;
};

}  // namespace morvalen::shaders::grain
