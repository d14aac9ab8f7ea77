#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Texel.h"
#include "shaders/runtime/TexelSplit.h"
#include "shaders/runtime/Vector.h"

// The repaint of the false-colour function on a run of texels in place: each texel's level
//   Y' = 0.2126 (R' − G') + 0.0722 (B' − G') + G',   stop k = clamp(⌊n · Y'⌋, 0, n − 1) (NaN as 0)
// picks the colour of stop k of the n, alpha kept. Runs of sixteen texels (AVX-512, palettes of up
// to sixteen stops) or eight have their levels side by side in registers and, for palettes of up
// to sixteen stops, their colours picked by lane from the palette's channels in registers; the
// rest go one by one. Every form gives the same bits.
namespace morvalen::shaders {

class FalseColorPalette {
public:
  // The stops' colours (at least one), their alpha unused.
  explicit FalseColorPalette(std::vector<float4> colours)
      : colours_(std::move(colours)), stops_(static_cast<float>(colours_.size())), in_registers_(colours_.size() <= 16) {
    for (std::size_t k = 0; k < colours_.size() && k < 16; ++k) {
      channels_[0][k] = colours_[k].x, channels_[1][k] = colours_[k].y, channels_[2][k] = colours_[k].z;
      const __m128i halves =
          _mm_cvtps_ph(_mm_setr_ps(colours_[k].x, colours_[k].y, colours_[k].z, 0.0f), _MM_FROUND_TO_NEAREST_INT);
      half_colours_[k] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves));
    }
  }

  std::size_t stops() const { return colours_.size(); }

  // `wide`: runs of sixteen in AVX-512, only where fast::wide_vectors() holds.
  void repaint(float4* texels, std::size_t count, bool wide) const {
    std::size_t i = 0;
    if (wide && in_registers_) {
      for (; i + 16 <= count; i += 16) repaint_sixteen(texels + i);
    }
    for (; i + 8 <= count; i += 8) repaint_eight(texels + i);
    for (; i < count; ++i) {
      float4& t = texels[i];
      const float luma = ((t.x - t.y) * red_weight + (t.z - t.y) * blue_weight) + t.y;
      const float band = std::min(std::max(0.0f, luma * stops_), stops_ - 1.0f);  // NaN as 0
      const float4 colour = colours_[static_cast<std::size_t>(band)];
      t = {colour.x, colour.y, colour.z, t.w};
    }
  }

  // repaint() of `count` texels of half floats from `in` into `out` (which may be `in`), as if
  // converted to floats, repainted and converted back: sixteen at a time in AVX-512 straight on
  // the halves for palettes of up to sixteen stops (their colours converted once), the rest
  // through floats. Only where fast::wide_vectors() holds.
  [[MORVALEN_WIDE_VECTORS]] void repaint_halves(const std::byte* in, std::byte* out, std::size_t count) const {
    std::size_t i = 0;
    if (in_registers_) {
      for (; i + 16 <= count; i += 16) repaint_sixteen_halves(in + 8 * i, out + 8 * i);
    }
    alignas(64) float4 texels[16];
    for (; i < count; i += 16) {
      const std::size_t run = std::min<std::size_t>(16, count - i);
      load_row(PixelFormat::rgba16_float, in + 8 * i, texels, run);
      repaint(texels, run, true);
      store_row(PixelFormat::rgba16_float, out + 8 * i, texels, run);
    }
  }

private:
  static constexpr float red_weight = 0.2126f;
  static constexpr float blue_weight = 0.0722f;

  void repaint_eight(float4* texels) const {
    auto* values = &texels[0].x;
    const Channels texel = split_eight(values);
    const __m256 luma = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(texel.r, texel.g), _mm256_set1_ps(red_weight)),
                      _mm256_mul_ps(_mm256_sub_ps(texel.b, texel.g), _mm256_set1_ps(blue_weight))),
        texel.g);
    // maxps answers its second operand for NaN: NaN becomes stop 0.
    const __m256 band = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(luma, _mm256_set1_ps(stops_)), _mm256_setzero_ps()),
                                      _mm256_set1_ps(stops_ - 1.0f));
    const __m256i stop = _mm256_cvttps_epi32(band);
    if (!in_registers_) {
      alignas(32) std::int32_t at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), stop);
      for (int m = 0; m < 4; ++m) {
        float* pair = values + 8 * m;
        const __m256 both = _mm256_setr_m128(_mm_load_ps(&colours_[at[m]].x), _mm_load_ps(&colours_[at[m + 4]].x));
        _mm256_storeu_ps(pair, _mm256_blend_ps(both, _mm256_loadu_ps(pair), 0b10001000));
      }
      return;
    }
    // Stops 8 to 15 where bit 3 of the stop, moved into the sign, is set.
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(stop, 28));
    const auto channel = [&](int c) {
      return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(&channels_[c][0]), stop),
                              _mm256_permutevar8x32_ps(_mm256_load_ps(&channels_[c][8]), stop), upper);
    };
    join_eight({channel(0), channel(1), channel(2), texel.a}, values);
  }

  // The stops of sixteen colours.
  [[MORVALEN_WIDE_VECTORS]] __m512i stops_of(__m512 r, __m512 g, __m512 b) const {
    using fast::every_lane;
    const __m512 luma = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(r, g), _mm512_set1_ps(red_weight)),
                                                    _mm512_mul_ps(_mm512_sub_ps(b, g), _mm512_set1_ps(blue_weight))),
                                      g);
    // maxps answers its second operand for NaN: NaN becomes stop 0.
    const __m512 band = _mm512_maskz_min_ps(
        every_lane, _mm512_maskz_max_ps(every_lane, _mm512_mul_ps(luma, _mm512_set1_ps(stops_)), _mm512_setzero_ps()),
        _mm512_set1_ps(stops_ - 1.0f));
    return _mm512_maskz_cvttps_epi32(every_lane, band);
  }

  [[MORVALEN_WIDE_VECTORS]] void repaint_sixteen(float4* texels) const {
    using fast::every_lane;
    auto* values = &texels[0].x;
    const WideChannels texel = split_sixteen(values);
    const __m512i stop = stops_of(texel.r, texel.g, texel.b);
    // A lambda would not take this function's instruction set: each channel is picked in line.
    const __m512 r = _mm512_maskz_permutexvar_ps(every_lane, stop, _mm512_load_ps(channels_[0].data()));
    const __m512 g = _mm512_maskz_permutexvar_ps(every_lane, stop, _mm512_load_ps(channels_[1].data()));
    const __m512 b = _mm512_maskz_permutexvar_ps(every_lane, stop, _mm512_load_ps(channels_[2].data()));
    join_sixteen({r, g, b, texel.a}, values);
  }

  // Sixteen texels of halves: their channels gathered sixteen halves at a time, red and green into
  // one register and blue and alpha into another, the colours then picked as whole texels of halves
  // with the alpha put back. The alpha takes the bits the conversion to float and back gives it:
  // its own, a NaN made quiet.
  [[MORVALEN_WIDE_VECTORS]] void repaint_sixteen_halves(const std::byte* in, std::byte* out) const {
    using fast::every_lane;
    const __m512i first = _mm512_loadu_si512(in), second = _mm512_loadu_si512(in + 64);
    const __m512i red_green = _mm512_permutex2var_epi16(first, _mm512_loadu_si512(channel_words[0].data()), second);
    const __m512i blue_alpha = _mm512_permutex2var_epi16(first, _mm512_loadu_si512(channel_words[1].data()), second);
    const __m512 r = _mm512_maskz_cvtph_ps(every_lane, _mm512_maskz_extracti64x4_epi64(0xff, red_green, 0));
    const __m512 g = _mm512_maskz_cvtph_ps(every_lane, _mm512_maskz_extracti64x4_epi64(0xff, red_green, 1));
    const __m512 b = _mm512_maskz_cvtph_ps(every_lane, _mm512_maskz_extracti64x4_epi64(0xff, blue_alpha, 0));
    const __m512i stop = stops_of(r, g, b);
    const __m512i low_table = _mm512_load_si512(half_colours_.data());
    const __m512i high_table = _mm512_load_si512(half_colours_.data() + 8);
    const __m512i alpha_word = _mm512_set1_epi64(static_cast<long long>(0xffff000000000000ull));
    const __m512i magnitude = _mm512_set1_epi64(0x7fff000000000000ll);
    const __m512i infinity = _mm512_set1_epi64(0x7c00000000000000ll);
    const __m512i quiet = _mm512_set1_epi64(0x0200000000000000ll);
    const __m256i stops[2] = {_mm512_maskz_extracti64x4_epi64(0xff, stop, 0),
                              _mm512_maskz_extracti64x4_epi64(0xff, stop, 1)};
    const __m512i texels[2] = {first, second};
    for (int h = 0; h < 2; ++h) {
      const __m512i colour =
          _mm512_permutex2var_epi64(low_table, _mm512_maskz_cvtepu32_epi64(0xff, stops[h]), high_table);
      __m512i alpha = _mm512_and_si512(texels[h], alpha_word);
      const __mmask8 nan = _mm512_cmpgt_epu64_mask(_mm512_and_si512(alpha, magnitude), infinity);
      alpha = _mm512_mask_or_epi64(alpha, nan, alpha, quiet);
      _mm512_storeu_si512(out + 64 * h, _mm512_or_si512(colour, alpha));
    }
  }

  // The word of each of sixteen texels' halves (two registers of eight) that holds red and green,
  // and blue and alpha: lane j < 16 the first channel of texel j, lane 16 + j the second.
  static constexpr std::array<std::array<std::uint16_t, 32>, 2> channel_words = [] {
    std::array<std::array<std::uint16_t, 32>, 2> words{};
    for (int pair = 0; pair < 2; ++pair) {
      for (int j = 0; j < 32; ++j) {
        const int texel = j % 16, channel = 2 * pair + j / 16;
        words[pair][j] = static_cast<std::uint16_t>((texel / 8) * 32 + 4 * (texel % 8) + channel);
      }
    }
    return words;
  }();

  std::vector<float4> colours_;
  // The red, green and blue of the first sixteen stops.
  alignas(64) std::array<std::array<float, 16>, 3> channels_{};
  // The first sixteen stops' colours as four halves each (alpha 0).
  alignas(64) std::array<std::uint64_t, 16> half_colours_{};
  float stops_;
  bool in_registers_;
};

}  // namespace morvalen::shaders
