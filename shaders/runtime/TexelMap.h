#pragma once

#include <immintrin.h>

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
// the destination itself. Frames of half floats at one size, the usual case, are converted eight
// texels at a time on their way through `map`, without a pass over a row buffer.
class TexelMap {
public:
  TexelMap(const Texture& source, const Texture& destination, const Grid& grid)
      : source_(source, ResampleFilter::linear, destination.width(), destination.height(), destination.depth()),
        destination_(destination),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination.width())),
        halves_(source_.same_size() && source.format() == PixelFormat::rgba16_float &&
                destination.format() == PixelFormat::rgba16_float) {}

  template <typename Map>
  void operator()(RowRange rows, const Map& map) const {
    if (columns_ == 0) return;
    if (halves_) {
      // Half floats both ways: eight texels at a time through registers (two eights to one map
      // where there are two), the rest as below.
      const std::size_t whole = columns_ - columns_ % block;
      for_each_row(rows, [&](std::size_t y, std::size_t z) {
        const auto* in = reinterpret_cast<const __m128i*>(source_.texture().row(y, z));
        auto* out = reinterpret_cast<__m128i*>(destination_.row(y, z));
        alignas(64) float4 texels[2 * block];
        for (std::size_t x0 = 0; x0 < whole;) {
          const std::size_t run = whole - x0 >= 2 * block ? 2 * block : block;
          for (std::size_t k = 0; k < run / 2; ++k) {
            _mm256_store_ps(&texels[2 * k].x, _mm256_cvtph_ps(_mm_loadu_si128(in + k)));
          }
          map(texels, run);
          for (std::size_t k = 0; k < run / 2; ++k) {
            _mm_storeu_si128(out + k, _mm256_cvtps_ph(_mm256_load_ps(&texels[2 * k].x), _MM_FROUND_TO_NEAREST_INT));
          }
          x0 += run, in += run / 2, out += run / 2;
        }
        if (whole < columns_) map_chunk(map, y, z, whole, columns_ - whole);
      });
      return;
    }
    if (source_.same_size()) {
      for_each_row(rows, [&](std::size_t y, std::size_t z) {
        for (std::size_t x0 = 0; x0 < columns_; x0 += chunk) map_chunk(map, y, z, x0, std::min(chunk, columns_ - x0));
      });
      return;
    }
    float4* row = scratch_texels(destination_.width() + source_.reader_scratch_size());
    ResampledInput::Reader reader(source_, row + destination_.width());
    for_each_row(rows, [&](std::size_t y, std::size_t z) {
      reader.row(y, z, row);
      map(row, columns_);
      destination_.write_row(row, columns_, 0, y, z);
    });
  }

private:
  static constexpr std::size_t chunk = 256;
  static constexpr std::size_t block = 8;

  // Texels [x0, x0 + count) of row (y, z), at most a chunk, through a buffer of float4.
  template <typename Map>
  void map_chunk(const Map& map, std::size_t y, std::size_t z, std::size_t x0, std::size_t count) const {
    alignas(32) float4 texels[chunk];
    source_.texture().read_row(texels, count, x0, y, z);
    map(texels, count);
    destination_.write_row(texels, count, x0, y, z);
  }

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
  bool halves_;
};

}  // namespace morvalen::shaders
