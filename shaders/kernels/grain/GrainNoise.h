#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Half.h"
#include "shaders/runtime/Random.h"
#include "shaders/runtime/Vector.h"
#include "shaders/runtime/VectorWidth.h"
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
                               3 * static_cast<std::size_t>(taps() + 2) * width + 4 * width;
    return (floats + 3) / 4;
  }

  // The fewest rows a task of a function that draws rows of this noise should take: each row
  // range starts with 2 · reach rows of lead-in, which this spreads thin.
  static constexpr std::size_t rows_per_task = 32;

  // The noise of rows of `width` texels from column 0, one row at a time. Asked in increasing
  // order, each row costs one new row filtered along x and one sum down the column. The three
  // channels are held as planes (all red, then all green, then all blue), so that no work is
  // spent on alpha and the hash runs eight texels at a time (sixteen in the wide form, which
  // also sums down the column, bounds and stores a texel's three channels in one step); each
  // value is the same sum of the same products as texel by texel, in either form.
  class Rows {
  public:
    Rows(const ClumpedNoise& noise, std::size_t width, float4* scratch,
         detail::VectorWidth vectors = fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow)
        : noise_(noise),
          width_(width),
          padded_(width + 2 * static_cast<std::size_t>(noise.reach())),
          wide_(vectors == detail::VectorWidth::wide),
          out_(scratch),
          white_(&out_[width].x),
          filtered_(white_ + 3 * padded_),
          planes_(filtered_ + 3 * static_cast<std::size_t>(noise.taps() + 1) * width) {}

    // Red, green and blue noise of row y as three planes of width values each, one after the
    // other. They stay in the scratch, for the caller to change, until the next call.
    float* planes(std::size_t y) {
      const std::int64_t first = filter_rows_of(y);
      if (wide_) {
        sum_down_wide<false>(first, planes_);
        return planes_;
      }
      const float* sources[2 * max_reach + 1];
      for (std::size_t c = 0; c < 3; ++c) {
        for (int k = 0; k < noise_.taps(); ++k) sources[k] = slot(first + k) + c * width_;
        float* plane = planes_ + c * width_;
        weighted_sum(sources, noise_.weights_.data(), static_cast<std::size_t>(noise_.taps()), plane, width_);
        bound(plane, width_);
      }
      return planes_;
    }

    // Row y as RGBA16F texels (red, green, blue, alpha 0) into `texels`.
    void halves(std::size_t y, std::byte* texels) {
      if (!wide_) return write_halves(planes(y), texels);
      sum_down_wide<true>(filter_rows_of(y), texels);
    }

    // Rows y and y + 1 the same way, into `texels` and `next_texels`. The wide form sums both
    // down their columns in one pass over the filtered rows, which they share all but one of.
    void halves(std::size_t y, std::byte* texels, std::byte* next_texels) {
      if (!wide_) {
        halves(y, texels);
        halves(y + 1, next_texels);
        return;
      }
      sum_down_pair_wide(filter_rows_of(y, 2), texels, next_texels);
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
    // Filters along x the rows that row y sums down its column, those not filtered yet; returns
    // the first of them.
    // With `rows` 2, also those of row y + 1 (the ring holds one filtered row more than a row sums).
    std::int64_t filter_rows_of(std::size_t y, std::int64_t rows = 1) {
      const auto row = static_cast<std::int64_t>(y);
      const int reach = noise_.reach();
      const std::int64_t first = row - reach;
      if (first > next_ || first < next_ - noise_.taps()) next_ = first;  // not the next row: start over
      for (; next_ < row + rows + reach; ++next_) filter_along_x(next_);
      return first;
    }

    // The red, green and blue planes of a row as RGBA16F texels with alpha 0, eight at a time.
    void write_halves(const float* red, std::byte* row) const {
      const float* green = red + width_;
      const float* blue = green + width_;
      const auto half8 = [](const float* values) {
        return _mm256_cvtps_ph(_mm256_loadu_ps(values), _MM_FROUND_TO_NEAREST_INT);
      };
      std::size_t x = 0;
      for (; x + 8 <= width_; x += 8) {
        const __m128i r = half8(red + x);
        const __m128i g = half8(green + x);
        const __m128i b = half8(blue + x);
        const __m128i zero = _mm_setzero_si128();
        const __m128i rg_low = _mm_unpacklo_epi16(r, g);
        const __m128i rg_high = _mm_unpackhi_epi16(r, g);
        const __m128i b_low = _mm_unpacklo_epi16(b, zero);
        const __m128i b_high = _mm_unpackhi_epi16(b, zero);
        auto* out = reinterpret_cast<__m128i*>(row + 8 * x);
        _mm_storeu_si128(out, _mm_unpacklo_epi32(rg_low, b_low));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(rg_low, b_low));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(rg_high, b_high));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(rg_high, b_high));
      }
      for (; x < width_; ++x) store_half4(row + 8 * x, float4{red[x], green[x], blue[x], 0.0f});
    }

    // Eight RGBA16F texels of the red, green and blue halves given, alpha 0.
    [[MORVALEN_WIDE_VECTORS]] static __m512i eight_texels(__m128i red, __m128i green, __m128i blue) {
      const __m512i rg = _mm512_or_si512(_mm512_maskz_cvtepu16_epi64(0xff, red),
                                         _mm512_maskz_slli_epi64(0xff, _mm512_maskz_cvtepu16_epi64(0xff, green), 16));
      return _mm512_or_si512(rg, _mm512_maskz_slli_epi64(0xff, _mm512_maskz_cvtepu16_epi64(0xff, blue), 32));
    }

    // Sixteen texels (those of `lanes`) of three planes as RGBA16F texels with alpha 0 at `row`.
    [[MORVALEN_WIDE_VECTORS]] static void store_halves_wide(std::byte* row, __mmask16 lanes, __m512 red, __m512 green,
                                                            __m512 blue) {
      const __m256i r = _mm512_maskz_cvtps_ph(fast::every_lane, red, _MM_FROUND_TO_NEAREST_INT);
      const __m256i g = _mm512_maskz_cvtps_ph(fast::every_lane, green, _MM_FROUND_TO_NEAREST_INT);
      const __m256i b = _mm512_maskz_cvtps_ph(fast::every_lane, blue, _MM_FROUND_TO_NEAREST_INT);
      const __m512i first =
          eight_texels(_mm256_castsi256_si128(r), _mm256_castsi256_si128(g), _mm256_castsi256_si128(b));
      const __m512i second =
          eight_texels(_mm256_extracti128_si256(r, 1), _mm256_extracti128_si256(g, 1), _mm256_extracti128_si256(b, 1));
      _mm512_mask_storeu_epi64(row, static_cast<__mmask8>(lanes), first);
      _mm512_mask_storeu_epi64(row + 64, static_cast<__mmask8>(lanes >> 8), second);
    }

    // The lanes of the sixteen texels from x on that lie inside a row of `count`.
    static __mmask16 lanes_from(std::size_t x, std::size_t count) {
      return count - x >= 16 ? __mmask16{0xffff} : static_cast<__mmask16>((1u << (count - x)) - 1u);
    }

    // The three channels of thirty-two texels from x on (the lanes of `low` and `high` in the two
    // halves) summed down the filtered rows and bounded: red, green and blue of the first sixteen
    // texels, then of the next; six independent sums, so that the adds do not wait on each other.
    [[MORVALEN_WIDE_VECTORS]] void column_sums_wide(const float* const* rows, std::size_t x, __mmask16 low,
                                                    __mmask16 high, __m512 (&sums)[6]) const {
      const std::size_t offsets[6] = {x, width_ + x, 2 * width_ + x, x + 16, width_ + x + 16, 2 * width_ + x + 16};
      const int taps = noise_.taps();
      for (__m512& sum : sums) sum = _mm512_setzero_ps();
      for (int k = 0; k < taps; ++k) {
        const __m512 w = _mm512_set1_ps(noise_.weights_[static_cast<std::size_t>(k)]);
        for (std::size_t v = 0; v < 6; ++v) {
          sums[v] = _mm512_fmadd_ps(w, _mm512_maskz_loadu_ps(v < 3 ? low : high, rows[k] + offsets[v]), sums[v]);
        }
      }
      for (__m512& sum : sums) {
        const __m512 above = _mm512_maskz_max_ps(fast::every_lane, sum, _mm512_set1_ps(-noise_limit));
        sum = _mm512_maskz_min_ps(fast::every_lane, above, _mm512_set1_ps(noise_limit));
      }
    }

    // Sixteen texels (those of `lanes`) of three channels into RGBA16F texels or three planes of
    // floats at column x.
    template <bool Halves>
    [[MORVALEN_WIDE_VECTORS]] void store_wide(void* target, std::size_t x, __mmask16 lanes, __m512 red, __m512 green,
                                              __m512 blue) const {
      if constexpr (Halves) {
        store_halves_wide(static_cast<std::byte*>(target) + 8 * x, lanes, red, green, blue);
      } else {
        float* planes = static_cast<float*>(target);
        _mm512_mask_storeu_ps(planes + x, lanes, red);
        _mm512_mask_storeu_ps(planes + width_ + x, lanes, green);
        _mm512_mask_storeu_ps(planes + 2 * width_ + x, lanes, blue);
      }
    }

    // The filtered rows from `first` on summed down each column, thirty-two texels at a time,
    // each channel's sum bounded as bound() does, into RGBA16F texels or into three planes of
    // floats.
    template <bool Halves>
    [[MORVALEN_WIDE_VECTORS]] void sum_down_wide(std::int64_t first, void* target) const {
      const float* rows[2 * max_reach + 1];
      for (int k = 0; k < noise_.taps(); ++k) rows[k] = slot(first + k);
      __m512 sums[6];
      for (std::size_t x = 0; x < width_; x += 32) {
        const __mmask16 low = lanes_from(x, width_);
        const __mmask16 high = x + 16 < width_ ? lanes_from(x + 16, width_) : __mmask16{0};
        column_sums_wide(rows, x, low, high, sums);
        store_wide<Halves>(target, x, low, sums[0], sums[1], sums[2]);
        if (high != 0) store_wide<Halves>(target, x + 16, high, sums[3], sums[4], sums[5]);
      }
    }

    // Two rows from `first` on, each summed down its columns as sum_down_wide sums one, sixteen
    // texels at a time: each of the taps + 1 filtered rows is read once and added, in tap order,
    // to the sums of the rows whose taps it is.
    [[MORVALEN_WIDE_VECTORS]] void sum_down_pair_wide(std::int64_t first, std::byte* texels,
                                                      std::byte* next_texels) const {
      const int taps = noise_.taps();
      const float* rows[2 * max_reach + 2];
      for (int k = 0; k <= taps; ++k) rows[k] = slot(first + k);
      const __m512 low = _mm512_set1_ps(-noise_limit);
      const __m512 high = _mm512_set1_ps(noise_limit);
      for (std::size_t x = 0; x < width_; x += 16) {
        const __mmask16 lanes = lanes_from(x, width_);
        __m512 sums[2][3];
        for (auto& row : sums) {
          for (__m512& sum : row) sum = _mm512_setzero_ps();
        }
        // Filtered row 0 is a tap of the first row alone, row `taps` of the second alone.
        const float* weights = noise_.weights_.data();
        for (std::size_t c = 0; c < 3; ++c) {
          const __m512 value = _mm512_maskz_loadu_ps(lanes, rows[0] + c * width_ + x);
          sums[0][c] = _mm512_fmadd_ps(_mm512_set1_ps(weights[0]), value, sums[0][c]);
        }
        for (int k = 1; k < taps; ++k) {
          const __m512 weight = _mm512_set1_ps(weights[k]);
          const __m512 previous_weight = _mm512_set1_ps(weights[k - 1]);
          for (std::size_t c = 0; c < 3; ++c) {
            const __m512 value = _mm512_maskz_loadu_ps(lanes, rows[k] + c * width_ + x);
            sums[0][c] = _mm512_fmadd_ps(weight, value, sums[0][c]);
            sums[1][c] = _mm512_fmadd_ps(previous_weight, value, sums[1][c]);
          }
        }
        for (std::size_t c = 0; c < 3; ++c) {
          const __m512 value = _mm512_maskz_loadu_ps(lanes, rows[taps] + c * width_ + x);
          sums[1][c] = _mm512_fmadd_ps(_mm512_set1_ps(weights[taps - 1]), value, sums[1][c]);
        }
        for (auto& row : sums) {
          for (__m512& sum : row) {
            sum = _mm512_maskz_min_ps(fast::every_lane, _mm512_maskz_max_ps(fast::every_lane, sum, low), high);
          }
        }
        store_halves_wide(texels + 8 * x, lanes, sums[0][0], sums[0][1], sums[0][2]);
        store_halves_wide(next_texels + 8 * x, lanes, sums[1][0], sums[1][1], sums[1][2]);
      }
    }

    // pcg_hash of sixteen words at once.
    [[MORVALEN_WIDE_VECTORS]] static __m512i pcg_hash_wide(__m512i value) {
      const __m512i state =
          _mm512_add_epi32(_mm512_mullo_epi32(value, _mm512_set1_epi32(747796405)), _mm512_set1_epi32(-1403630843));
      const __m512i shift =
          _mm512_add_epi32(_mm512_maskz_srli_epi32(fast::every_lane, state, 28), _mm512_set1_epi32(4));
      const __m512i word =
          _mm512_mullo_epi32(_mm512_xor_si512(_mm512_maskz_srlv_epi32(fast::every_lane, state, shift), state),
                             _mm512_set1_epi32(277803737));
      return _mm512_xor_si512(_mm512_maskz_srli_epi32(fast::every_lane, word, 22), word);
    }

    // Byte `shift` / 8 of each of sixteen words, less 127.5.
    [[MORVALEN_WIDE_VECTORS]] static __m512 centred_level(__m512i words, unsigned shift) {
      const __m512i level =
          _mm512_and_si512(_mm512_maskz_srli_epi32(fast::every_lane, words, shift), _mm512_set1_epi32(0xFF));
      return _mm512_sub_ps(_mm512_maskz_cvtepi32_ps(fast::every_lane, level), _mm512_set1_ps(127.5f));
    }

    // The white noise of `count` padded columns from `begin` on (column begin + i − reach of the
    // texture at index i) of the row of `key`, sixteen at a time, with the steps of the
    // eight-lane loop of filter_along_x.
    [[MORVALEN_WIDE_VECTORS]] void white_wide(std::uint32_t key, std::size_t begin, std::size_t count, float* red,
                                              float* green, float* blue) const {
      const auto first = static_cast<std::int32_t>(begin) - static_cast<std::int32_t>(noise_.reach());
      const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m512i keys = _mm512_set1_epi32(static_cast<std::int32_t>(key));
      const __m512 shared_scale = _mm512_set1_ps(noise_.shared_);
      const __m512 own_scale = _mm512_set1_ps(noise_.own_);
      for (std::size_t i = 0; i < count; i += 16) {
        const __mmask16 in = lanes_from(i, count);
        const __m512i column = _mm512_add_epi32(_mm512_set1_epi32(first + static_cast<std::int32_t>(i)), lanes);
        const __m512i h = pcg_hash_wide(_mm512_xor_si512(column, keys));
        const __m512 shared = _mm512_mul_ps(shared_scale, centred_level(h, 0));
        _mm512_mask_storeu_ps(red + i, in, _mm512_add_ps(shared, _mm512_mul_ps(own_scale, centred_level(h, 8))));
        _mm512_mask_storeu_ps(green + i, in, _mm512_add_ps(shared, _mm512_mul_ps(own_scale, centred_level(h, 16))));
        _mm512_mask_storeu_ps(blue + i, in, _mm512_add_ps(shared, _mm512_mul_ps(own_scale, centred_level(h, 24))));
      }
    }

    // `count` texels of one plane of white noise filtered along x into `filtered`, sixteen at a
    // time in four independent registers, as weighted_sum adds the taps.
    [[MORVALEN_WIDE_VECTORS]] void filter_plane_wide(const float* white, float* filtered, std::size_t count) const {
      const auto taps = static_cast<std::size_t>(noise_.taps());
      std::size_t x = 0;
      for (; x + 64 <= count; x += 64) {
        __m512 a[4];
        for (__m512& v : a) v = _mm512_setzero_ps();
        for (std::size_t k = 0; k < taps; ++k) {
          const __m512 w = _mm512_set1_ps(noise_.weights_[k]);
          for (std::size_t v = 0; v < 4; ++v) a[v] = _mm512_fmadd_ps(w, _mm512_loadu_ps(white + x + k + 16 * v), a[v]);
        }
        for (std::size_t v = 0; v < 4; ++v) _mm512_storeu_ps(filtered + x + 16 * v, a[v]);
      }
      for (; x < count; x += 16) {
        const __mmask16 lanes = lanes_from(x, count);
        __m512 a = _mm512_setzero_ps();
        for (std::size_t k = 0; k < taps; ++k) {
          a = _mm512_fmadd_ps(_mm512_set1_ps(noise_.weights_[k]), _mm512_maskz_loadu_ps(lanes, white + x + k), a);
        }
        _mm512_mask_storeu_ps(filtered + x, lanes, a);
      }
    }

    float* slot(std::int64_t row) const {
      const std::int64_t slots = noise_.taps() + 1;
      return filtered_ + static_cast<std::size_t>(((row % slots) + slots) % slots) * 3 * width_;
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
      if (wide_) {
        // A piece of the row at a time, so that its white noise stays in the first-level cache
        // while the filter reads each value once per tap.
        constexpr std::size_t piece = 512;
        for (std::size_t begin = 0; begin < width_; begin += piece) {
          const std::size_t count = std::min(piece, width_ - begin);
          white_wide(key, begin, count + 2 * reach, red, green, blue);
          for (std::size_t c = 0; c < 3; ++c) {
            filter_plane_wide(white_ + c * padded_, slot(row) + c * width_ + begin, count);
          }
        }
        return;
      }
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
    bool wide_;                      // the AVX-512 form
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
