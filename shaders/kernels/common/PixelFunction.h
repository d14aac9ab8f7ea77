#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/TexelPairs.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/RowCopy.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/Setting.h"
#include "shaders/runtime/Texture.h"

namespace morvalen::shaders {

// The gains of two texels, [g0 g0 g0 1 | g1 g1 g1 1].
inline __m256 gain_pair(const float* gains) {
  return _mm256_blend_ps(_mm256_set_m128(_mm_set1_ps(gains[1]), _mm_set1_ps(gains[0])), _mm256_set1_ps(1.0f),
                         0b10001000);
}

// Red, green and blue of each texel times its gain; alpha is kept.
inline void scale_colour(float4* texels, const float* gains, std::size_t count) {
  auto* values = reinterpret_cast<float*>(texels);
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    _mm256_storeu_ps(values + 4 * i, _mm256_mul_ps(_mm256_loadu_ps(values + 4 * i), gain_pair(gains + i)));
  }
  if (i < count) texels[i] = make_float4(rgb(texels[i]) * gains[i], texels[i].w);
}

// The same on `count` texels of half floats, read at `from` and written at `to`.
inline void scale_halves(const std::byte* from, std::byte* to, const float* gains, std::size_t count) {
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m256 texels = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8 * i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8 * i),
                     _mm256_cvtps_ph(_mm256_mul_ps(texels, gain_pair(gains + i)), _MM_FROUND_TO_NEAREST_INT));
  }
  if (i == count) return;
  float4 last = load_texel(PixelFormat::rgba16_float, from + 8 * i);
  scale_colour(&last, gains + i, 1);
  store_texel(PixelFormat::rgba16_float, to + 8 * i, last);
}

// The shared shape of the functions that compute each destination texel (index 1) from the
// source texel at its position (index 0): a source of another size is resampled linearly to the
// destination's size. A function changes whole rows in place, on the stored values or on light,
// or copies them when its settings are neutral, which keeps the neutral result bit for bit.
class PixelFunction {
protected:
  PixelFunction(const Arguments& args, const Grid& grid)
      : destination_(args.output(1)),
        source_(resampled(args.texture(0))),
        copy_(source_.texture(), destination_, grid.width),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {}

  // Whether the source and the destination are half floats of one size.
  bool halves_throughout() const {
    return source_.same_size() && source_.texture().format() == PixelFormat::rgba16_float &&
           destination_.format() == PixelFormat::rgba16_float;
  }

  // The texels of a row scaled at a time by scale_rows (a multiple of eight).
  static constexpr std::size_t light_block = 128;

  // Scratch space of a row: `count` texels, `count` floats rounded up to a multiple of eight, and
  // the texels asked for besides.
  struct Work {
    float4* texels;
    float* lane;
    float4* extra;
  };

  // Row by row, `transform(texels, work, count, y, z)` changes the `count` source texels of row
  // (y, z) in place before they are written.
  template <typename Transform>
  void transform_rows(RowRange rows, const Transform& transform, std::size_t extra_texels = 0) const {
    for_each_row(rows, extra_texels, [&](float4* texels, Work work, float4* scratch, std::size_t y, std::size_t z) {
      source_.row(y, z, texels, scratch);
      transform(texels, work, columns_, y, z);
    });
  }

  // The same on light: the texels arrive decoded and are encoded again after `transform`.
  template <typename Transform>
  void transform_light_rows(RowRange rows, const Transform& transform, std::size_t extra_texels = 0) const {
    for_each_row(
        rows, extra_texels,
        [&](float4* texels, Work work, float4* scratch, std::size_t y, std::size_t z) {
          light_row(source_, y, z, texels, scratch);
          transform(texels, work, columns_, y, z);
        },
        [this](float4* texels, std::size_t y, std::size_t z) {
          working_space::write_encoded(destination_, texels, columns_, 0, y, z);
        });
  }

  // Two texels at a time: `step(pair)` gives the results of two source texels, [r g b a | r g b a].
  // A half-float source of the destination's size into a half-float destination is read, changed
  // and written in one pass per row; anything else goes through the row scratch.
  template <typename Step>
  void transform_pairs(RowRange rows, const Step& step) const {
    if (!halves_throughout()) {
      transform_rows(rows, [&step](float4* texels, Work, std::size_t count, std::size_t, std::size_t) {
        pairs::for_each_pair(texels, count, step);
      });
      return;
    }
    for_each_destination_row(rows, [&](std::size_t y, std::size_t z) {
      const std::byte* from = source_.texture().texel(0, y, z);
      std::byte* to = destination_.texel(0, y, z);
      std::size_t i = 0;
      for (; i + 2 <= columns_; i += 2) {
        const __m256 texels = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8 * i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8 * i), _mm256_cvtps_ph(step(texels), _MM_FROUND_TO_NEAREST_INT));
      }
      if (i == columns_) return;
      float4 last;
      source_.texture().read_row(&last, 1, i, y, z);
      pairs::for_each_pair(&last, 1, step);
      destination_.write_row(&last, 1, i, y, z);
    });
  }

  // Eight texels at a time on the stored values, as planes: `step(planes)` changes the red, green,
  // blue and alpha planes of eight texels in place (planes::Planes). A half-float source of the
  // destination's size into a half-float destination is converted, stepped and written in one pass
  // per row (in AVX-512 where the processor has it, sixteen texels at a time for a step that takes
  // them); anything else goes through the row scratch. `group` is the number of registers of
  // sixteen texels a step that takes any planes gets at once in AVX-512
  // (see planes::transform_halves_wide).
  template <std::size_t group = 2, typename Step>
  void transform_planes(RowRange rows, const Step& step) const {
    if (!halves_throughout()) {
      transform_rows(rows, [&step](float4* texels, Work, std::size_t count, std::size_t, std::size_t) {
        planes::for_each_eight_texels(texels, count, step);
      });
      return;
    }
    const bool wide = fast::wide_vectors();
    for_each_destination_row(rows, [&](std::size_t y, std::size_t z) {
      const std::byte* from = source_.texture().texel(0, y, z);
      std::byte* to = destination_.texel(0, y, z);
      if (wide) {
        planes::transform_stored_halves_wide<group>(from, to, columns_, step);
      } else {
        planes::transform_stored_halves(from, to, columns_, step);
      }
    });
  }

  // Eight texels at a time on light, as planes: `step(planes)` changes the red, green, blue and
  // alpha planes of eight texels in place (planes::Planes). A half-float source of the
  // destination's size into a half-float destination is decoded by look-up, stepped, encoded and
  // written in one pass per row (in AVX-512 where the processor has it, sixteen texels at a time
  // for a step that takes them); anything else goes through the row scratch. `group` as for
  // transform_planes.
  template <std::size_t group = 2, typename Step>
  void transform_light_planes(RowRange rows, const Step& step) const {
    if (!halves_throughout()) {
      transform_light_rows(rows, [&step](float4* texels, Work, std::size_t count, std::size_t, std::size_t) {
        planes::for_each_eight_texels(texels, count, step);
      });
      return;
    }
    const float* light = working_space::detail::half_light().data();
    const bool wide = fast::wide_vectors();
    for_each_destination_row(rows, [&](std::size_t y, std::size_t z) {
      const std::byte* from = source_.texture().texel(0, y, z);
      std::byte* to = destination_.texel(0, y, z);
      if (wide) {
        planes::transform_halves_wide<group>(light, from, to, columns_, step);
      } else {
        planes::transform_halves(light, from, to, columns_, step);
      }
    });
  }

  // The same with a second input: `step(planes, other)` gets eight texels of the source and the
  // eight of `other` at the same place, both as light. Only for a source and an input that are
  // both half floats of the destination's size, as `halves_throughout(other)` tells.
  template <typename Step>
  void transform_light_planes_with(RowRange rows, const ResampledInput& other, const Step& step) const {
    const float* light = working_space::detail::half_light().data();
    const bool wide = fast::wide_vectors();
    for_each_destination_row(rows, [&](std::size_t y, std::size_t z) {
      const std::byte* from = source_.texture().texel(0, y, z);
      const std::byte* beside = other.texture().texel(0, y, z);
      std::byte* to = destination_.texel(0, y, z);
      if (wide) {
        planes::transform_halves_with_wide(light, from, beside, to, columns_, step);
      } else {
        planes::transform_halves_with(light, from, beside, to, columns_, step);
      }
    });
  }

  bool halves_throughout(const ResampledInput& other) const {
    return halves_throughout() && other.same_size() && other.texture().format() == PixelFormat::rgba16_float;
  }

  // Red, green and blue of each texel times a gain of its own: `gains(gain, x0, count, y)` gives
  // the gains of `count` texels of row y from column x0, with room up to a multiple of eight.
  // A source of the destination's size is read, scaled and written in blocks that stay in the L1
  // cache; half floats are converted, scaled and stored in one pass.
  template <typename Gains>
  void scale_rows(RowRange rows, const Gains& gains) const {
    if (!source_.same_size()) {
      transform_rows(rows, [&gains](float4* texels, Work work, std::size_t count, std::size_t y, std::size_t) {
        gains(work.lane, 0, count, y);
        scale_colour(texels, work.lane, count);
      });
      return;
    }
    const bool halves = halves_throughout();
    for_each_destination_row(rows, [&](std::size_t y, std::size_t z) {
      alignas(32) float gain[light_block];
      alignas(32) float4 block[light_block];
      for (std::size_t x0 = 0; x0 < columns_; x0 += light_block) {
        const std::size_t count = std::min(light_block, columns_ - x0);
        gains(gain, x0, count, y);
        if (halves) {
          scale_halves(source_.texture().texel(x0, y, z), destination_.texel(x0, y, z), gain, count);
          continue;
        }
        source_.texture().read_row(block, count, x0, y, z);
        scale_colour(block, gain, count);
        destination_.write_row(block, count, x0, y, z);
      }
    });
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

  // An input as seen at the destination's size.
  ResampledInput resampled(const Texture& input) const {
    return ResampledInput(input, ResampleFilter::linear, destination_.width(), destination_.height(),
                          destination_.depth());
  }

  // Row (y, z) of an input at the destination's size, as light; `scratch` holds the input's
  // scratch size.
  void light_row(const ResampledInput& input, std::size_t y, std::size_t z, float4* target, float4* scratch) const {
    if (input.same_size()) {
      working_space::read_light(input.texture(), target, destination_.width(), 0, y, z);
    } else {
      input.row(y, z, target, scratch);
      working_space::to_light(target, destination_.width());
    }
  }

  Texture destination_;
  ResampledInput source_;
  RowCopy copy_;
  Grid grid_;
  std::size_t columns_;

private:

  // Runs `body(y, z)` for each row of the grid inside the destination.
  template <typename Body>
  void for_each_destination_row(RowRange rows, const Body& body) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y < destination_.height() && z < destination_.depth()) body(y, z);
    }
  }

  // Runs `fill(texels, work, scratch, y, z)` for each row of the grid inside the destination,
  // then `write(texels, y, z)`, by default the row's texels written as they are.
  template <typename Fill>
  void for_each_row(RowRange rows, std::size_t extra_texels, const Fill& fill) const {
    for_each_row(rows, extra_texels, fill, [this](float4* texels, std::size_t y, std::size_t z) {
      destination_.write_row(texels, columns_, 0, y, z);
    });
  }

  template <typename Fill, typename Write>
  void for_each_row(RowRange rows, std::size_t extra_texels, const Fill& fill, const Write& write) const {
    if (columns_ == 0) return;
    const std::size_t width = destination_.width();
    const std::size_t lane_texels = 2 * ((width + 7) / 8);
    float4* texels = scratch_texels(2 * width + lane_texels + extra_texels + source_.scratch_size());
    const Work work{texels + width, reinterpret_cast<float*>(texels + 2 * width), texels + 2 * width + lane_texels};
    float4* scratch = work.extra + extra_texels;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      fill(texels, work, scratch, y, z);
      write(texels, y, z);
    }
  }
};

}  // namespace morvalen::shaders
