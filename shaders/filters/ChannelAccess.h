#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shaders/runtime/Texture.h"

// One channel of a run of texels, read into floats or written from floats while the texel's
// other channels keep their values. Float and half-float textures are touched in place, channel
// only; other formats go through whole float4 texels.
namespace morvalen::shaders {

namespace detail {
inline constexpr std::size_t channel_chunk = 256;

// Channel C of RGBA16F texels, eight texels at a time: the texels converted whole, then the
// channel picked out of them; returns how many values were written (a multiple of eight).
template <int C>
std::size_t read_half_channel(const std::byte* texels, float* out, std::size_t count) {
  constexpr int pick = _MM_SHUFFLE(C, C, C, C);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const auto two_texels = [texels](std::size_t i) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 8 * i)));
  };
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // [t0 t0 t2 t2 | t1 t1 t3 t3] and [t4 t4 t6 t6 | t5 t5 t7 t7], then [t0 t2 t4 t6 | t1 t3 t5 t7].
    const __m256 low = _mm256_shuffle_ps(two_texels(i), two_texels(i + 2), pick);
    const __m256 high = _mm256_shuffle_ps(two_texels(i + 4), two_texels(i + 6), pick);
    const __m256 spread = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    _mm256_storeu_ps(out + i, _mm256_permutevar8x32_ps(spread, order));
  }
  return i;
}

// Writes `count` values into channel C of RGBA16F texels, eight texels at a time: the values
// converted to halves (rounded to nearest), each moved into its texel's slot for C and blended
// into the `image` texels (which may be the written ones), whose other channels are written with
// their bits; returns how many were written (a multiple of eight).
template <int C>
std::size_t write_half_channel(const std::byte* image, std::byte* texels, const float* values, std::size_t count) {
  constexpr int slots = (1 << C) | (1 << (C + 4));  // channel C of both texels in each 128-bit lane
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i halves = _mm256_cvtps_ph(_mm256_loadu_ps(values + i), _MM_FROUND_TO_NEAREST_INT);
    // Each half widened to its texel's 64 bits and shifted to the channel's place.
    const __m256i low = _mm256_slli_epi64(_mm256_cvtepu16_epi64(halves), 16 * C);
    const __m256i high = _mm256_slli_epi64(_mm256_cvtepu16_epi64(_mm_srli_si128(halves, 8)), 16 * C);
    const auto* first_in = reinterpret_cast<const __m256i*>(image + 8 * i);
    const auto* second_in = reinterpret_cast<const __m256i*>(image + 8 * i + 32);
    auto* first = reinterpret_cast<__m256i*>(texels + 8 * i);
    auto* second = reinterpret_cast<__m256i*>(texels + 8 * i + 32);
    _mm256_storeu_si256(first, _mm256_blend_epi16(_mm256_loadu_si256(first_in), low, slots));
    _mm256_storeu_si256(second, _mm256_blend_epi16(_mm256_loadu_si256(second_in), high, slots));
  }
  return i;
}
// Calls f.template operator()<C>() for the channel C = c: 0, 1, 2, or 3 for any other c.
template <class F>
std::size_t with_channel(int c, F&& f) {
  switch (c) {
    case 0:
      return f.template operator()<0>();
    case 1:
      return f.template operator()<1>();
    case 2:
      return f.template operator()<2>();
    default:
      return f.template operator()<3>();
  }
}

}  // namespace detail

// `count` values of channel c from texel (x, y, z) on.
inline void read_channel(const Texture& texture, int c, std::size_t x, std::size_t y, std::size_t z, float* out,
                         std::size_t count) {
  const std::byte* first = texture.texel(x, y, z);
  switch (texture.format()) {
    case PixelFormat::rgba32_float: {
      for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i, first + 16 * i + 4 * c, 4);
      return;
    }
    case PixelFormat::rgba16_float: {
      std::size_t i = 0;
      i = detail::with_channel(c, [&]<int C>() { return detail::read_half_channel<C>(first, out, count); });
      for (; i < count; ++i) {
        std::uint16_t half;
        std::memcpy(&half, first + 8 * i + 2 * c, 2);
        out[i] = _cvtsh_ss(half);
      }
      return;
    }
    default:
      break;
  }
  alignas(32) float4 texels[detail::channel_chunk];
  for (std::size_t done = 0; done < count; done += detail::channel_chunk) {
    const std::size_t n = std::min(detail::channel_chunk, count - done);
    texture.read_row(texels, n, x + done, y, z);
    const float* values = &texels[0].x + c;
    for (std::size_t i = 0; i < n; ++i) out[done + i] = values[4 * i];
  }
}

// Writes `count` values into channel c of texture `target` from texel (x, y, z) on; the other
// channels are those of `image` (which is `target` when a channel is replaced in place). Of one
// float format, the other channels keep their bits.
inline void write_channel(const Texture& image, const Texture& target, int c, std::size_t x, std::size_t y,
                          std::size_t z, const float* values, std::size_t count) {
  std::byte* first = target.texel(x, y, z);
  if (image.format() == target.format()) {
    const std::byte* from = image.texel(x, y, z);
    switch (target.format()) {
      case PixelFormat::rgba32_float: {
        if (from != first) std::memcpy(first, from, 16 * count);
        for (std::size_t i = 0; i < count; ++i) std::memcpy(first + 16 * i + 4 * c, values + i, 4);
        return;
      }
      case PixelFormat::rgba16_float: {
        std::size_t i = 0;
        i = detail::with_channel(c,
                                 [&]<int C>() { return detail::write_half_channel<C>(from, first, values, count); });
        if (from != first) std::memcpy(first + 8 * i, from + 8 * i, 8 * (count - i));
        for (; i < count; ++i) {
          const auto half = static_cast<std::uint16_t>(_cvtss_sh(values[i], _MM_FROUND_TO_NEAREST_INT));
          std::memcpy(first + 8 * i + 2 * c, &half, 2);
        }
        return;
      }
      default:
        break;
    }
  }
  alignas(32) float4 texels[detail::channel_chunk];
  for (std::size_t done = 0; done < count; done += detail::channel_chunk) {
    const std::size_t n = std::min(detail::channel_chunk, count - done);
    image.read_row(texels, n, x + done, y, z);
    float* channel = &texels[0].x + c;
    for (std::size_t i = 0; i < n; ++i) channel[4 * i] = values[done + i];
    target.write_row(texels, n, x + done, y, z);
  }
}

}  // namespace morvalen::shaders
