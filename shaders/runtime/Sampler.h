#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shaders/runtime/Texture.h"
#include "shaders/runtime/Vector.h"

// Sampling in normalised coordinates ([0, 1] spans the texture, texel centres at (i + 0.5) / n)
// with clamp-to-edge addressing, for 1D, 2D and 3D textures alike: an axis of size 1 takes one
// texel, so a 2D texture ignores w and a 1D texture ignores v and w.
//   nearest   the texel that holds the coordinate;
//   linear    linear interpolation between the two nearest texel centres on each axis;
//   bicubic   Catmull-Rom cubic through the four nearest texel centres on each axis
//             (interpolating, may overshoot at hard edges).
namespace morvalen::shaders {

enum class Filter { nearest, linear, bicubic };

namespace detail {

struct Taps {
  std::uint32_t index[4];
  float weight[4];
  int count;
};

// The texel position of a normalised coordinate, with NaN and far-out values pinned near the
// edge so that the index arithmetic below stays defined.
inline float texel_position(float u, std::uint32_t size, float offset) {
  const float x = u * static_cast<float>(size) - offset;
  const float low = -2.0f;
  const float high = static_cast<float>(size) + 2.0f;
  return x > low ? (x < high ? x : high) : low;
}

inline std::uint32_t clamp_index(std::int64_t i, std::uint32_t size) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(size) - 1));
}

// The Catmull-Rom weights of the texel centres i − 1, i, i + 1, i + 2 for a position t in [0, 1)
// past centre i.
inline void catmull_rom_weights(float t, float weight[4]) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  weight[0] = 0.5f * (-t + 2.0f * t2 - t3);
  weight[1] = 0.5f * (2.0f - 5.0f * t2 + 3.0f * t3);
  weight[2] = 0.5f * (t + 4.0f * t2 - 3.0f * t3);
  weight[3] = 0.5f * (-t2 + t3);
}

inline Taps taps(Filter filter, float u, std::uint32_t size) {
  Taps taps{};
  if (size <= 1) {
    taps.index[0] = 0;
    taps.weight[0] = 1.0f;
    taps.count = 1;
    return taps;
  }
  if (filter == Filter::nearest) {
    taps.index[0] = clamp_index(static_cast<std::int64_t>(std::floor(texel_position(u, size, 0.0f))), size);
    taps.weight[0] = 1.0f;
    taps.count = 1;
    return taps;
  }
  const float x = texel_position(u, size, 0.5f);
  const float base = std::floor(x);
  const float t = x - base;
  const auto i = static_cast<std::int64_t>(base);
  if (filter == Filter::linear) {
    taps.index[0] = clamp_index(i, size);
    taps.index[1] = clamp_index(i + 1, size);
    taps.weight[0] = 1.0f - t;
    taps.weight[1] = t;
    taps.count = 2;
    return taps;
  }
  for (int k = 0; k < 4; ++k) taps.index[k] = clamp_index(i - 1 + k, size);
  catmull_rom_weights(t, taps.weight);
  taps.count = 4;
  return taps;
}

}  // namespace detail

inline float4 sample(const Texture& texture, Filter filter, float3 uvw) {
  const detail::Taps tu = detail::taps(filter, uvw.x, texture.width());
  const detail::Taps tv = detail::taps(filter, uvw.y, texture.height());
  const detail::Taps tw = detail::taps(filter, uvw.z, texture.depth());
  float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < tw.count; ++k) {
    for (int j = 0; j < tv.count; ++j) {
      const float weight = tw.weight[k] * tv.weight[j];
      for (int i = 0; i < tu.count; ++i) {
        sum += texture.read(tu.index[i], tv.index[j], tw.index[k]) * (weight * tu.weight[i]);
      }
    }
  }
  return sum;
}

inline float4 sample(const Texture& texture, Filter filter, float2 uv) {
  return sample(texture, filter, float3{uv.x, uv.y, 0.5f});
}

inline float4 sample(const Texture& texture, Filter filter, float u) {
  return sample(texture, filter, float3{u, 0.5f, 0.5f});
}

// A 3D LUT look-up: the colour's components in [0, 1] (clamped; NaN as 0) address the LUT's
// nodes, 0 the first node and 1 the last, and the eight surrounding nodes are interpolated
// trilinearly. Red runs along the width, green along the height, blue along the depth.
inline float4 sample_lut3d(const Texture& lut, float3 colour) {
  struct Axis {
    std::uint32_t low, high;
    float t;
  };
  const auto axis = [](float c, std::uint32_t size) {
    const float x = detail::clamp_to(c, 1.0f) * static_cast<float>(size - 1);
    const std::uint32_t low = std::min(static_cast<std::uint32_t>(x), size > 1 ? size - 2 : 0u);
    return Axis{low, std::min(low + 1, size - 1), x - static_cast<float>(low)};
  };
  const Axis r = axis(colour.x, lut.width());
  const Axis g = axis(colour.y, lut.height());
  const Axis b = axis(colour.z, lut.depth());
  const auto along_r = [&](std::uint32_t y, std::uint32_t z) {
    return mix(lut.read(r.low, y, z), lut.read(r.high, y, z), r.t);
  };
  const float4 near_b = mix(along_r(g.low, b.low), along_r(g.high, b.low), g.t);
  const float4 far_b = mix(along_r(g.low, b.high), along_r(g.high, b.high), g.t);
  return mix(near_b, far_b, b.t);
}

}  // namespace morvalen::shaders
