#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "shaders/runtime/Random.h"
#include "shaders/runtime/Vector.h"
#include "shaders/runtime/WeightedSum.h"

// The random field the grain functions share, and the bounds they read their values in.
namespace morvalen::shaders::grain {

// NaN and values below `low` give `low`, values above `high` give `high`.
constexpr float bounded(float value, float low, float high) {
  return value > low ? (value < high ? value : high) : low;
}

// Grain values are in standard deviations of the noise, held within ±noise_limit (a 4σ bound
// that the noise all but never reaches, so that a strength cannot turn a pixel negative).
inline constexpr float noise_limit = 4.0f;

// The RGBA8 form of a grain value: 0.5 + n / (2 · noise_limit), so [−limit, limit] fills [0, 1].
constexpr float encode_8bit(float n) { return 0.5f + n * (0.5f / noise_limit); }
constexpr float decode_8bit(float e) { return (e - 0.5f) * (2.0f * noise_limit); }

// Clump sizes, in texels, that the noise accepts; others are taken to the nearest bound.
inline constexpr float max_clump_size = 8.0f;

// Clumped noise of unit variance for each of the three channels, correlated between channels:
//   n = clamp(G ∗ W, ±noise_limit),  W_c(p) = √ρ · U_0(p) + √(1 − ρ) · U_c(p),  c = 1, 2, 3,
// where U_0..U_3 are four independent values of unit variance per texel, uniform over 256
// levels, from the bytes of random_uint(p, 0, seed), and G is a Gaussian of σ = clump size / 2
// (taps to 2.5σ), separable, with its weights scaled so that Σ G² = 1 and the filtered noise keeps
// unit variance. U_0 is the part the channels share, so ρ = 1 gives mono grain and ρ = 0 three
// independent layers. The noise is defined at every integer position, so a texture's edges need
// no special case. The seed is the bit pattern of the frame's random draw.
class ClumpedNoise {
public:
  static constexpr int max_reach = 10;  // 2.5σ at the largest clump size

  ClumpedNoise(float clump_size, float correlation, float seed) : plane_(0, std::bit_cast<std::uint32_t>(seed)) {
    const float sigma = 0.5f * bounded(clump_size, 0.0f, max_clump_size);
    reach_ = static_cast<int>(std::ceil(2.5f * sigma));
    float sum_of_squares = 0.0f;
    for (int k = -reach_; k <= reach_; ++k) {
      const float w = k == 0 ? 1.0f : std::exp(-0.5f * static_cast<float>(k * k) / (sigma * sigma));
      weights_[static_cast<std::size_t>(k + reach_)] = w;
      sum_of_squares += w * w;
    }
    for (int k = 0; k < taps(); ++k) weights_[static_cast<std::size_t>(k)] /= std::sqrt(sum_of_squares);
    const float rho = bounded(correlation, 0.0f, 1.0f);
    shared_ = std::sqrt(rho) * level_scale;
    own_ = std::sqrt(1.0f - rho) * level_scale;
  }

  int reach() const { return reach_; }
  int taps() const { return 2 * reach_ + 1; }

  // Scratch texels that rows of `width` texels need.
  std::size_t scratch_size(std::size_t width) const {
    return width + 2 * static_cast<std::size_t>(reach_) + static_cast<std::size_t>(taps() + 1) * width;
  }

  // The fewest rows a task of a function that draws rows of this noise should take: each row
  // range starts with 2 · reach rows of lead-in, which this spreads thin.
  static constexpr std::size_t rows_per_task = 32;

  // The noise of rows of `width` texels from column 0, one row at a time. Asked in increasing
  // order, each row costs one new row filtered along x and one sum down the column.
  class Rows {
  public:
    Rows(const ClumpedNoise& noise, std::size_t width, float4* scratch)
        : noise_(noise),
          width_(width),
          white_(scratch),
          filtered_(white_ + width + 2 * static_cast<std::size_t>(noise.reach())),
          out_(filtered_ + static_cast<std::size_t>(noise.taps()) * width) {}

    // Red, green and blue noise of row y in x, y, z; w is 0. The row stays in the scratch, for
    // the caller to change, until the next call.
    float4* operator()(std::size_t y) {
      const auto row = static_cast<std::int64_t>(y);
      const int reach = noise_.reach();
      const std::int64_t first = row - reach;
      if (first > next_ || first < next_ - noise_.taps()) next_ = first;  // not the next row: start over
      for (; next_ <= row + reach; ++next_) filter_along_x(next_);
      const float* sources[2 * max_reach + 1];
      for (int k = 0; k < noise_.taps(); ++k) sources[k] = &slot(first + k)->x;
      weighted_sum(sources, noise_.weights_.data(), static_cast<std::size_t>(noise_.taps()), &out_->x, 4 * width_);
      for (std::size_t i = 0; i < width_; ++i) {
        const float4 n = out_[i];
        out_[i] = {bounded(n.x, -noise_limit, noise_limit), bounded(n.y, -noise_limit, noise_limit),
                   bounded(n.z, -noise_limit, noise_limit), 0.0f};
      }
      return out_;
    }

  private:
    float4* slot(std::int64_t row) const {
      const std::int64_t taps = noise_.taps();
      return filtered_ + static_cast<std::size_t>(((row % taps) + taps) % taps) * width_;
    }

    void filter_along_x(std::int64_t row) {
      const int reach = noise_.reach();
      const std::uint32_t key = noise_.plane_.row(static_cast<std::uint32_t>(row));
      const std::size_t count = width_ + 2 * static_cast<std::size_t>(reach);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t h = pcg_hash(static_cast<std::uint32_t>(i - static_cast<std::size_t>(reach)) ^ key);
        const float shared = noise_.shared_ * (static_cast<float>(h & 0xFFu) - 127.5f);
        const auto own = [this, h](unsigned shift) {
          return noise_.own_ * (static_cast<float>((h >> shift) & 0xFFu) - 127.5f);
        };
        white_[i] = {shared + own(8), shared + own(16), shared + own(24), 0.0f};
      }
      const float* sources[2 * max_reach + 1];
      for (int k = 0; k < noise_.taps(); ++k) sources[k] = &white_[k].x;
      weighted_sum(sources, noise_.weights_.data(), static_cast<std::size_t>(noise_.taps()), &slot(row)->x, 4 * width_);
    }

    const ClumpedNoise& noise_;
    std::size_t width_;
    float4* white_;                  // width + 2 · reach texels of white noise
    float4* filtered_;               // taps rows filtered along x, row r in slot r mod taps
    float4* out_;                    // width texels
    std::int64_t next_ = INT64_MIN;  // the next row to filter along x
  };

private:
  // √12 per level: a uniform variable over 256 levels has variance (256² − 1) / 12, very nearly
  // (256 / √12)².
  static constexpr float level_scale = 3.4641016f / 256.0f;

  RandomPlane plane_;
  std::array<float, 2 * max_reach + 1> weights_{};
  int reach_ = 0;
  float shared_ = 0.0f;
  float own_ = 0.0f;
};

}  // namespace morvalen::shaders::grain
