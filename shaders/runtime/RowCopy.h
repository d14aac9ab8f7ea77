#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/Texture.h"

// Writes rows of a destination from a source, as the pass function does: of equal size each
// texel is copied (bytes as they are when the formats agree, else through float4 into the
// destination's format); of other sizes each destination texel takes the linear sample of the
// source at its centre in normalised coordinates. A source that is the destination itself
// (same storage, size and format) needs no copy.
namespace morvalen::shaders {

class RowCopy {
public:
  RowCopy(const Texture& source, const Texture& destination, std::size_t columns)
      : source_(source),
        destination_(destination),
        same_size_(source.same_size(destination)),
        same_bytes_(same_size_ && source.format() == destination.format()),
        in_place_(same_bytes_ && source.data() == destination.data()),
        columns_(std::min<std::size_t>(columns, destination.width())) {
    if (same_size_) return;
    column_taps_.resize(columns_);
    for (std::size_t x = 0; x < columns_; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(destination_.width());
      column_taps_[x] = detail::taps(Filter::linear, u, source_.width());
    }
  }

  bool in_place() const { return in_place_; }
  std::size_t columns() const { return columns_; }
  // The texels a destination row reads and writes.
  std::size_t texels_per_row() const {
    if (same_size_) return columns_;
    const std::size_t rows = (source_.height() > 1 ? 2 : 1) * (source_.depth() > 1 ? 2 : 1);
    return rows * source_.width() + columns_;
  }

  // Row y of slice z; the caller keeps y and z inside the destination.
  void operator()(std::size_t y, std::size_t z) const {
    if (in_place_ || columns_ == 0) return;
    if (same_bytes_) {
      std::memcpy(destination_.row(y, z), source_.row(y, z), columns_ * destination_.bytes_per_texel());
    } else {
      convert(y, z);
    }
  }

private:
  static constexpr std::size_t chunk = 256;

  void convert(std::size_t y, std::size_t z) const {
    if (!same_size_) return resample(y, z);
    // A side that holds float4 texels is converted from or into directly.
    if (source_.format() == PixelFormat::rgba32_float) {
      destination_.write_row(reinterpret_cast<const float4*>(source_.row(y, z)), columns_, 0, y, z);
      return;
    }
    if (destination_.format() == PixelFormat::rgba32_float) {
      source_.read_row(reinterpret_cast<float4*>(destination_.row(y, z)), columns_, 0, y, z);
      return;
    }
    alignas(32) float4 texels[chunk];
    for (std::size_t x0 = 0; x0 < columns_; x0 += chunk) {
      const std::size_t count = std::min(chunk, columns_ - x0);
      source_.read_row(texels, count, x0, y, z);
      destination_.write_row(texels, count, x0, y, z);
    }
  }

  // The linear sample of each texel, as sample() takes it, from the source rows it falls
  // between, each converted once.
  void resample(std::size_t y, std::size_t z) const {
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(destination_.height());
    const float w = (static_cast<float>(z) + 0.5f) / static_cast<float>(destination_.depth());
    const detail::Taps tv = detail::taps(Filter::linear, v, source_.height());
    const detail::Taps tw = detail::taps(Filter::linear, w, source_.depth());
    const std::size_t width = source_.width();
    float4* rows = scratch_texels((tv.count * tw.count) * width + chunk);
    float4* texels = rows + (tv.count * tw.count) * width;
    const float4* lines[4];
    float weights[4];
    std::size_t n = 0;
    for (int k = 0; k < tw.count; ++k) {
      for (int j = 0; j < tv.count; ++j, ++n) {
        lines[n] = rows + n * width;
        weights[n] = tw.weight[k] * tv.weight[j];
        source_.read_row(rows + n * width, width, 0, tv.index[j], tw.index[k]);
      }
    }
    for (std::size_t x0 = 0; x0 < columns_; x0 += chunk) {
      const std::size_t count = std::min(chunk, columns_ - x0);
      std::size_t i = 0;
      for (; i + 2 <= count; i += 2) {
        const detail::Taps& a = column_taps_[x0 + i];
        const detail::Taps& b = column_taps_[x0 + i + 1];
        if (adjacent(a) && adjacent(b)) {
          sample_pair(lines, weights, n, a, b, &texels[i]);
        } else {
          texels[i] = sample(lines, weights, n, a);
          texels[i + 1] = sample(lines, weights, n, b);
        }
      }
      if (i < count) texels[i] = sample(lines, weights, n, column_taps_[x0 + i]);
      destination_.write_row(texels, count, x0, y, z);
    }
  }

  // The sum of the products of the rows' texels and the row and column weights, row by row and
  // tap by tap from +0.
  static float4 sample(const float4* const* lines, const float* weights, std::size_t rows, const detail::Taps& tu) {
    float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t r = 0; r < rows; ++r) {
      for (int t = 0; t < tu.count; ++t) sum += lines[r][tu.index[t]] * (weights[r] * tu.weight[t]);
    }
    return sum;
  }

  // Two taps on neighbouring texels, as a linear sample inside the row has them.
  static bool adjacent(const detail::Taps& tu) { return tu.count == 2 && tu.index[1] == tu.index[0] + 1; }

  // sample() of two texels whose taps are adjacent, one in each half of an eight-lane register:
  // each tap pair is one load of two texels, the products and sums lane for lane the same.
  static void sample_pair(const float4* const* lines, const float* weights, std::size_t rows, const detail::Taps& a,
                          const detail::Taps& b, float4* target) {
    const __m256 first_weights = _mm256_setr_ps(a.weight[0], a.weight[0], a.weight[0], a.weight[0], b.weight[0],
                                                b.weight[0], b.weight[0], b.weight[0]);
    const __m256 second_weights = _mm256_setr_ps(a.weight[1], a.weight[1], a.weight[1], a.weight[1], b.weight[1],
                                                 b.weight[1], b.weight[1], b.weight[1]);
    __m256 sum = _mm256_setzero_ps();
    for (std::size_t r = 0; r < rows; ++r) {
      const __m256 at_a = _mm256_loadu_ps(&lines[r][a.index[0]].x);
      const __m256 at_b = _mm256_loadu_ps(&lines[r][b.index[0]].x);
      const __m256 row_weight = _mm256_set1_ps(weights[r]);
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_permute2f128_ps(at_a, at_b, 0x20),
                                             _mm256_mul_ps(row_weight, first_weights)));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_permute2f128_ps(at_a, at_b, 0x31),
                                             _mm256_mul_ps(row_weight, second_weights)));
    }
    _mm256_storeu_ps(&target->x, sum);
  }

  Texture source_;
  Texture destination_;
  bool same_size_;
  bool same_bytes_;
  bool in_place_;
  std::size_t columns_;
  // The taps of each destination column in the source's row, when the sizes differ.
  std::vector<detail::Taps> column_taps_;
};

}  // namespace morvalen::shaders
