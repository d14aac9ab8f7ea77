#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A plane's values for the rows of a destination of another size (or of its own): the plane
// stretched over the whole destination by linear interpolation between plane texel centres,
// clamped at the border,
//   value(x, y) = (1 − s)·((1 − t)·p(u0, v0) + t·p(u0, v1)) + s·((1 − t)·p(u1, v0) + t·p(u1, v1)),
// the rows blended first, then the columns; a plane of the destination's size gives its texels.
namespace morvalen::shaders {

class PlaneStretch {
public:
  PlaneStretch(std::size_t width, std::size_t height, std::size_t plane_width, std::size_t plane_height,
               std::size_t columns)
      : height_(height),
        plane_width_(plane_width),
        plane_height_(plane_height),
        columns_(columns),
        same_size_(width == plane_width && height == plane_height) {
    if (same_size_ || plane_width == 0 || plane_height == 0) return;
    for (std::size_t x = 0; x < columns_; ++x) {
      const Axis u = axis(x, width, plane_width);
      stretch_.push_back({static_cast<std::uint32_t>(u.low), 1.0f - u.t, u.t});
      low_weights_.push_back(1.0f - u.t);
      high_weights_.push_back(u.t);
    }
    make_runs();
  }

  // Floats of room `line` needs.
  std::size_t line_size() const { return same_size_ ? 0 : plane_width_ + 8; }

  // The plane's values for destination row y into `target` (`columns` of them): the plane row
  // itself, or the two plane rows around it blended into `line` and stretched across.
  void row(const float* plane, float* target, std::size_t y, float* line) const {
    if (same_size_) {
      std::copy_n(plane + y * plane_width_, columns_, target);
      return;
    }
    const Axis v = axis(y, height_, plane_height_);
    const float* low = plane + v.low * plane_width_;
    const float* high = plane + v.high * plane_width_;
    for (std::size_t i = 0; i < plane_width_; ++i) line[i] = low[i] * (1.0f - v.t) + high[i] * v.t;
    line[plane_width_] = line[plane_width_ - 1];  // the border texel repeats
    const __m256i next = _mm256_set1_epi32(1);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const StretchRun& run = runs_[r];
      const __m256 window = _mm256_loadu_ps(line + run.base);
      const __m256i offset = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.offset.data()));
      const __m256 at_low = _mm256_mul_ps(_mm256_permutevar8x32_ps(window, offset), _mm256_loadu_ps(&low_weights_[8 * r]));
      const __m256 at_high = _mm256_mul_ps(_mm256_permutevar8x32_ps(window, _mm256_add_epi32(offset, next)),
                                           _mm256_loadu_ps(&high_weights_[8 * r]));
      _mm256_storeu_ps(target + 8 * r, _mm256_add_ps(at_low, at_high));
    }
    for (std::size_t x = 8 * runs_.size(); x < columns_; ++x) {
      const Stretch& u = stretch_[x];
      target[x] = line[u.low] * u.low_weight + line[u.low + 1] * u.high_weight;
    }
  }

private:
  // The two plane texels around the centre of destination texel i, and the weight of the second.
  struct Axis {
    std::size_t low;
    std::size_t high;
    float t;
  };

  static Axis axis(std::size_t i, std::size_t extent, std::size_t plane) {
    const double p = (static_cast<double>(i) + 0.5) * static_cast<double>(plane) / static_cast<double>(extent) - 0.5;
    const double clamped = std::clamp(p, 0.0, static_cast<double>(plane - 1));
    const auto low = static_cast<std::size_t>(clamped);
    const std::size_t high = std::min(low + 1, plane - 1);
    return {low, high, static_cast<float>(clamped - static_cast<double>(low))};
  }

  // Runs from the first column on, as long as their texels fit eight (as when the plane is
  // stretched wider); the columns after the last run take their texels one by one.
  void make_runs() {
    for (std::size_t x = 0; x + 8 <= columns_; x += 8) {
      StretchRun run{stretch_[x].low, {}};
      for (std::size_t i = 0; i < 8; ++i) {
        const std::uint32_t low = stretch_[x + i].low;
        if (low < run.base || low + 1 - run.base > 7) return;
        run.offset[i] = static_cast<std::int32_t>(low - run.base);
      }
      runs_.push_back(run);
    }
  }

  std::size_t height_;
  std::size_t plane_width_;
  std::size_t plane_height_;
  std::size_t columns_;
  bool same_size_;
  // Per destination column, when the plane is stretched: the plane column left of its centre
  // and the weights of that column and the next.
  struct Stretch {
    std::uint32_t low;
    float low_weight;
    float high_weight;
  };
  std::vector<Stretch> stretch_;
  // The same weights as two rows, for eight columns at a time.
  std::vector<float> low_weights_;
  std::vector<float> high_weights_;
  // Columns 8r to 8r + 7 of run r read plane texels base + offset and the ones after them, all
  // within eight of base: one load of eight and two permutes give them.
  struct StretchRun {
    std::uint32_t base;
    std::array<std::int32_t, 8> offset;
  };
  std::vector<StretchRun> runs_;
};

}  // namespace morvalen::shaders
