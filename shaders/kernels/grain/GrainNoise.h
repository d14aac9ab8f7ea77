#pragma once

#include <immintrin.h>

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
    const std::size_t floats = 3 * (width + 2 * static_cast<std::size_t>(reach_)) +
                               3 * static_cast<std::size_t>(taps() + 1) * width + 4 * width;
    return (floats + 3) / 4;
  }

  // The fewest rows a task of a function that draws rows of this noise should take: each row
  // range starts with 2 · reach rows of lead-in, which this spreads thin.
  static constexpr std::size_t rows_per_task = 32;

  // The noise of rows of `width` texels from column 0, one row at a time. Asked in increasing
  // order, each row costs one new row filtered along x and one sum down the column. The three
  // channels are held as planes (all red, then all green, then all blue), so that no work is
  // spent on alpha and the hash runs eight texels at a time; each value is the same sum of the
  // same products as texel by texel.
  class Rows {
  public:
    Rows(const ClumpedNoise& noise, std::size_t width, float4* scratch)
        : noise_(noise),
          width_(width),
          padded_(width + 2 * static_cast<std::size_t>(noise.reach())),
          out_(scratch),
          white_(&out_[width].x),
          filtered_(white_ + 3 * padded_),
          planes_(filtered_ + 3 * static_cast<std::size_t>(noise.taps()) * width) {}

    // Red, green and blue noise of row y as three planes of width values each, one after the
    // other. They stay in the scratch, for the caller to change, until the next call.
    float* planes(std::size_t y) {
      const auto row = static_cast<std::int64_t>(y);
      const int reach = noise_.reach();
      const std::int64_t first = row - reach;
      if (first > next_ || first < next_ - noise_.taps()) next_ = first;  // not the next row: start over
      for (; next_ <= row + reach; ++next_) filter_along_x(next_);
      const float* sources[2 * max_reach + 1];
      for (std::size_t c = 0; c < 3; ++c) {
        for (int k = 0; k < noise_.taps(); ++k) sources[k] = slot(first + k) + c * width_;
        float* plane = planes_ + c * width_;
        weighted_sum(sources, noise_.weights_.data(), static_cast<std::size_t>(noise_.taps()), plane, width_);
        bound(plane, width_);
      }
      return planes_;
    }

    // Red, green and blue noise of row y in x, y, z; w is 0. The row stays in the scratch, for
    // the caller to change, until the next call.
    float4* operator()(std::size_t y) {
      const float* red = planes(y);
      const float* green = red + width_;
      const float* blue = green + width_;
      for (std::size_t i = 0; i < width_; ++i) out_[i] = {red[i], green[i], blue[i], 0.0f};
      return out_;
    }

  private:
    float* slot(std::int64_t row) const {
      const std::int64_t taps = noise_.taps();
      return filtered_ + static_cast<std::size_t>(((row % taps) + taps) % taps) * 3 * width_;
    }

    // Each value held within ±noise_limit, as bounded() does (NaN cannot arise here).
    static void bound(float* values, std::size_t count) {
      const __m256 low = _mm256_set1_ps(-noise_limit);
      const __m256 high = _mm256_set1_ps(noise_limit);
      std::size_t i = 0;
      for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(values + i, _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(values + i), low), high));
      }
      for (; i < count; ++i) values[i] = bounded(values[i], -noise_limit, noise_limit);
    }

    // The white noise of padded columns [0, padded_) of a row (column i − reach of the texture),
    // into the three planes of white_, then each plane filtered along x into the row's slot.
    void filter_along_x(std::int64_t row) {
      const auto reach = static_cast<std::uint32_t>(noise_.reach());
      const std::uint32_t key = noise_.plane_.row(static_cast<std::uint32_t>(row));
      float* red = white_;
      float* green = red + padded_;
      float* blue = green + padded_;
      const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      const __m256i keys = _mm256_set1_epi32(static_cast<std::int32_t>(key));
      const __m256 shared_scale = _mm256_set1_ps(noise_.shared_);
      const __m256 own_scale = _mm256_set1_ps(noise_.own_);
      const __m256 middle = _mm256_set1_ps(127.5f);
      const __m256i level = _mm256_set1_epi32(0xFF);
      const auto centred = [&](__m256i h, int shift) {
        return _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(h, shift), level)), middle);
      };
      std::size_t i = 0;
      for (; i + 8 <= padded_; i += 8) {
        const __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i - reach)), lanes);
        const __m256i h = pcg_hash(_mm256_xor_si256(column, keys));
        const __m256 shared = _mm256_mul_ps(shared_scale, centred(h, 0));
        _mm256_storeu_ps(red + i, _mm256_add_ps(shared, _mm256_mul_ps(own_scale, centred(h, 8))));
        _mm256_storeu_ps(green + i, _mm256_add_ps(shared, _mm256_mul_ps(own_scale, centred(h, 16))));
        _mm256_storeu_ps(blue + i, _mm256_add_ps(shared, _mm256_mul_ps(own_scale, centred(h, 24))));
      }
      for (; i < padded_; ++i) {
        const std::uint32_t h = pcg_hash(static_cast<std::uint32_t>(i - reach) ^ key);
        const float shared = noise_.shared_ * (static_cast<float>(h & 0xFFu) - 127.5f);
        const auto own = [this, h](unsigned shift) {
          return noise_.own_ * (static_cast<float>((h >> shift) & 0xFFu) - 127.5f);
        };
        red[i] = shared + own(8);
        green[i] = shared + own(16);
        blue[i] = shared + own(24);
      }
      const float* sources[2 * max_reach + 1];
      float* filtered = slot(row);
      for (std::size_t c = 0; c < 3; ++c) {
        for (int k = 0; k < noise_.taps(); ++k) sources[k] = white_ + c * padded_ + static_cast<std::size_t>(k);
        weighted_sum(sources, noise_.weights_.data(), static_cast<std::size_t>(noise_.taps()), filtered + c * width_,
                     width_);
      }
    }

    const ClumpedNoise& noise_;
    std::size_t width_;
    std::size_t padded_;             // width + 2 · reach
    float4* out_;                    // width texels
    float* white_;                   // three planes of padded_ values of white noise
    float* filtered_;                // taps rows filtered along x (three planes each), row r in slot r mod taps
    float* planes_;                  // three planes of width values: the row asked for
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
