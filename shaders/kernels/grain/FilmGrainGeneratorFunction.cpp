// "kernel_film_grain_generator" and "kernel_film_grain_generator_8bit": the grain of one frame,
// written into the grain texture (index 1) at the canvas's resolution:
//   grain(x, y) = n(x, y) (float texture) or 0.5 + n(x, y) / 8 (the 8-bit twin, for RGBA8),
// with n the clumped noise of GrainNoise.h: unit variance per channel, Gaussian clumps of about
// cluster_size (3) · scale (4) texels, channels correlated by `color` (6) (1 mono, 0 independent),
// keyed by the frame's random draw (8). The grain is in standard deviations of the noise; the
// resampler turns it into density. Alpha is 0. Round clumps have no orientation, so `rotation`
// (7) is not read; options a and b (2, 5) name the one noise model there is; the frame (0) is
// bound but not read, since grain does not depend on the picture.
#include <algorithm>

#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_grain_generator;

template <bool Encoded>
class FilmGrainGenerator {
public:
  static constexpr const auto& arguments = contract::arguments;
  static constexpr std::size_t min_rows_per_task = grain::ClumpedNoise::rows_per_task;

  FilmGrainGenerator(const Arguments& args, const Grid& grid)
      : grain_(args.output(contract::grain)),
        noise_(args.value<float>(contract::cluster_size) * args.value<float>(contract::scale),
               args.value<float>(contract::color), args.value<float>(contract::seed)),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, grain_.width())) {}

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    grain::ClumpedNoise::Rows noise(noise_, columns_, scratch_texels(noise_.scratch_size(columns_)));
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= grain_.height() || z >= grain_.depth()) continue;
      if (!Encoded && grain_.format() == PixelFormat::rgba16_float) {
        // Two rows at a time where the next row of the range follows in the same slice.
        if (row + 1 < rows.end) {
          const auto [next_y, next_z] = row_position(row + 1, grid_);
          if (next_y == y + 1 && next_z == z && next_y < grain_.height()) {
            noise.halves(y, grain_.row(y, z), grain_.row(next_y, z));
            ++row;
            continue;
          }
        }
        noise.halves(y, grain_.row(y, z));
        continue;
      }
      float4* texels = noise(y);
      if constexpr (Encoded) {
        for (std::size_t x = 0; x < columns_; ++x) {
          const float4 n = texels[x];
          texels[x] = {grain::encode_8bit(n.x), grain::encode_8bit(n.y), grain::encode_8bit(n.z), 0.0f};
        }
      }
      grain_.write_row(texels, columns_, 0, y, z);
    }
  }

private:
  Texture grain_;
  grain::ClumpedNoise noise_;
  Grid grid_;
  std::size_t columns_;
};

}  // namespace

constinit const FunctionEntry kernel_film_grain_generator = function_entry<FilmGrainGenerator<false>>(contract::name);
constinit const FunctionEntry kernel_film_grain_generator_8bit =
    function_entry<FilmGrainGenerator<true>>(contract::name_8bit);

}  // namespace morvalen::shaders
