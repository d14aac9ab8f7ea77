#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The area average of a source under each texel of a smaller (or otherwise sized) plane:
//   plane(i, j) = Σ_s a(i, j, s) · value(s),
// a(i, j, s) the share of plane texel (i, j)'s area that source texel s covers, fractional
// coverage included. A row is reduced as the weighted sum of the source rows under it (in row
// order), then each plane column as the weighted sum of the summed columns under it (in column
// order). `Lanes` values stand side by side for each texel (1 for a single channel, 4 for
// float4 texels); each lane gets exactly what a reduction of that lane alone gives.
namespace morvalen::shaders {

class AreaReduction {
public:
  AreaReduction(std::size_t source_width, std::size_t source_height, std::size_t width, std::size_t height,
                std::size_t columns)
      : source_width_(source_width),
        source_height_(source_height),
        x_ratio_(static_cast<double>(source_width) / static_cast<double>(std::max<std::size_t>(width, 1))),
        y_ratio_(static_cast<double>(source_height) / static_cast<double>(std::max<std::size_t>(height, 1))) {
    // Each plane column's source columns and their shares of its area, laid out one after another.
    for (std::size_t px = 0; px < columns; ++px) {
      const Span span = span_of(px, x_ratio_, source_width);
      column_first_.push_back(static_cast<std::uint32_t>(span.first));
      column_start_.push_back(static_cast<std::uint32_t>(column_weights_.size()));
      for (std::size_t sx = span.first; sx < span.last; ++sx) {
        column_weights_.push_back(static_cast<float>(span.coverage(sx) / span.length()));
      }
    }
    column_start_.push_back(static_cast<std::uint32_t>(column_weights_.size()));
  }

  // Plane row y into `target` (`columns` plane texels of `Lanes` values): read_row(sy, line)
  // fills `line` with source row sy (source width texels); `sums` has room for as many.
  template <std::size_t Lanes, typename ReadRow>
  void reduce_row(float* target, std::size_t columns, std::size_t y, float* sums, float* line,
                  const ReadRow& read_row) const {
    const std::size_t values = Lanes * source_width_;
    std::fill(sums, sums + values, 0.0f);
    const Span rows = span_of(y, y_ratio_, source_height_);
    for (std::size_t sy = rows.first; sy < rows.last; ++sy) {
      const auto weight = static_cast<float>(rows.coverage(sy) / rows.length());
      if (weight <= 0.0f) continue;
      read_row(sy, line);
      for (std::size_t i = 0; i < values; ++i) sums[i] += weight * line[i];
    }
    for (std::size_t px = 0; px < columns; ++px) {
      const float* from = sums + Lanes * column_first_[px];
      const float* weights = column_weights_.data() + column_start_[px];
      const std::size_t count = column_start_[px + 1] - column_start_[px];
      float sum[Lanes] = {};
      for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t l = 0; l < Lanes; ++l) sum[l] += weights[k] * from[Lanes * k + l];
      }
      std::copy_n(sum, Lanes, target + Lanes * px);
    }
  }

private:
  // The source texels under plane texel i: [i·ratio, (i + 1)·ratio), clipped to the source.
  struct Span {
    double begin;
    double end;
    std::size_t first;
    std::size_t last;  // one past
    double coverage(std::size_t s) const {
      return std::min(end, static_cast<double>(s + 1)) - std::max(begin, static_cast<double>(s));
    }
    double length() const { return end - begin; }
  };

  static Span span_of(std::size_t i, double ratio, std::size_t extent) {
    const double limit = static_cast<double>(extent);
    const double begin = std::min(static_cast<double>(i) * ratio, limit);
    const double end = std::min(static_cast<double>(i + 1) * ratio, limit);
    return {begin, end, static_cast<std::size_t>(std::floor(begin)),
            std::min(extent, static_cast<std::size_t>(std::ceil(end)))};
  }

  std::size_t source_width_;
  std::size_t source_height_;
  double x_ratio_;
  double y_ratio_;
  std::vector<std::uint32_t> column_first_;  // per plane column: its first source column
  std::vector<std::uint32_t> column_start_;  // per plane column: its first share; one more at the end
  std::vector<float> column_weights_;
};

}  // namespace morvalen::shaders
