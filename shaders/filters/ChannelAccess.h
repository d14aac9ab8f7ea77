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
}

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
      alignas(16) std::uint16_t halves[8];
      for (; i + 8 <= count; i += 8) {
        for (std::size_t l = 0; l < 8; ++l) std::memcpy(halves + l, first + 8 * (i + l) + 2 * c, 2);
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(halves))));
      }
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
// channels are those of `image` (which is `target` when a channel is replaced in place).
inline void write_channel(const Texture& image, const Texture& target, int c, std::size_t x, std::size_t y,
                          std::size_t z, const float* values, std::size_t count) {
  std::byte* first = target.texel(x, y, z);
  if (image.data() == target.data() && image.format() == target.format()) {
    switch (target.format()) {
      case PixelFormat::rgba32_float: {
        for (std::size_t i = 0; i < count; ++i) std::memcpy(first + 16 * i + 4 * c, values + i, 4);
        return;
      }
      case PixelFormat::rgba16_float: {
        std::size_t i = 0;
        alignas(16) std::uint16_t halves[8];
        for (; i + 8 <= count; i += 8) {
          _mm_store_si128(reinterpret_cast<__m128i*>(halves),
                          _mm256_cvtps_ph(_mm256_loadu_ps(values + i), _MM_FROUND_TO_NEAREST_INT));
          for (std::size_t l = 0; l < 8; ++l) std::memcpy(first + 8 * (i + l) + 2 * c, halves + l, 2);
        }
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
