#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shaders/runtime/Half.h"
#include "shaders/runtime/Texture.h"
#include "shaders/runtime/Vector.h"
#include "shaders/runtime/VectorWidth.h"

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

namespace detail {

// One axis of a lattice look-up: the lower node and the fraction towards the next one.
struct LatticeAxis {
  std::uint32_t low;
  std::uint32_t high;
  float t;
};

inline LatticeAxis lattice_axis(float c, std::uint32_t size) {
  if (size <= 1) return {0, 0, 0.0f};
  const float x = clamp_to(c, 1.0f) * static_cast<float>(size - 1);
  const std::uint32_t low = std::min(static_cast<std::uint32_t>(x), size - 2);
  return {low, low + 1, x - static_cast<float>(low)};
}

}  // namespace detail

// The six tetrahedra of a lattice cube, told apart by the order of the fractions (t_r, t_g, t_b):
// `first` and `second` are the axes of the largest and the middle fraction, `third` that of the
// smallest; the corners walked are c000, c000 + first, c000 + first + second, c111.
struct Tetrahedron {
  int first, second, third;
};

// Chosen without branches, by the three comparisons of the fractions (two of the eight
// patterns cannot occur for numbers).
inline Tetrahedron tetrahedron_of(float tr, float tg, float tb) {
  static constexpr Tetrahedron by_pattern[8] = {
      {2, 1, 0},  // b > g > r
      {2, 0, 1},  // b > r ≥ g
      {1, 2, 0},  // g ≥ b > r
      {0, 1, 2},  // (none)
      {2, 1, 0},  // (none)
      {0, 2, 1},  // r ≥ b > g
      {1, 0, 2},  // g > r ≥ b
      {0, 1, 2},  // r ≥ g ≥ b
  };
  const int pattern = int{tr >= tg} | int{tg >= tb} << 1 | int{tr >= tb} << 2;
  return by_pattern[pattern];
}

// Tetrahedral interpolation in a lattice of size.x × size.y × size.z nodes: the colour's
// components in [0, 1] (clamped; NaN as 0) address the nodes, 0 the first and 1 the last; the
// cube around the colour is cut into six tetrahedra along its neutral diagonal, and the four
// corners of the one that holds the colour are weighted by its barycentric coordinates:
//   f1 ≥ f2 ≥ f3 the sorted fractions, A and B the corners reached by stepping the axes in that
//   order, result = (1 − f1)·c000 + (f1 − f2)·A + (f2 − f3)·B + f3·c111.
// Exact at the nodes and along the neutral diagonal, and four reads per look-up.
// `node(r, g, b)` returns the lattice's node as a float4.
template <typename Node>
inline float4 tetrahedral(float3 colour, uint3 size, const Node& node) {
  const detail::LatticeAxis axes[3] = {detail::lattice_axis(colour.x, size.x), detail::lattice_axis(colour.y, size.y),
                                       detail::lattice_axis(colour.z, size.z)};
  const Tetrahedron order = tetrahedron_of(axes[0].t, axes[1].t, axes[2].t);
  std::uint32_t at[3] = {axes[0].low, axes[1].low, axes[2].low};
  const float4 c000 = node(at[0], at[1], at[2]);
  at[order.first] = axes[order.first].high;
  const float4 a = node(at[0], at[1], at[2]);
  at[order.second] = axes[order.second].high;
  const float4 b = node(at[0], at[1], at[2]);
  at[order.third] = axes[order.third].high;
  const float4 c111 = node(at[0], at[1], at[2]);
  const float f1 = axes[order.first].t, f2 = axes[order.second].t, f3 = axes[order.third].t;
  return c000 * (1.0f - f1) + a * (f1 - f2) + b * (f2 - f3) + c111 * f3;
}

// The look-up of a colour in a 3D LUT texture (red along the width, green along the height,
// blue along the depth) by tetrahedral interpolation. Every stage that looks a frame or a
// lattice up in a 3D LUT uses this, or its row form below.
inline float4 sample_lut3d_tetrahedral(const Texture& lut, float3 colour) {
  return tetrahedral(colour, uint3{lut.width(), lut.height(), lut.depth()},
                     [&lut](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return lut.read(x, y, z); });
}

namespace detail {

// The row form for one texel format: `load` reads a texel's float4 from its bytes.
template <typename Load>
void lut3d_row(const Texture& lut, float4* texels, std::size_t count, const Load& load) {
  const std::byte* data = lut.data();
  const std::size_t stride[3] = {lut.bytes_per_texel(), lut.bytes_per_row(), lut.bytes_per_image()};
  const std::uint32_t size[3] = {lut.width(), lut.height(), lut.depth()};
  for (std::size_t i = 0; i < count; ++i) {
    const float c[3] = {texels[i].x, texels[i].y, texels[i].z};
    LatticeAxis axes[3];
    std::size_t offset = 0;
    for (int k = 0; k < 3; ++k) {
      axes[k] = lattice_axis(c[k], size[k]);
      offset += axes[k].low * stride[k];
    }
    const Tetrahedron order = tetrahedron_of(axes[0].t, axes[1].t, axes[2].t);
    const auto step = [&](int k) { return (axes[k].high - axes[k].low) * stride[k]; };
    const std::byte* p = data + offset;
    const float4 c000 = load(p);
    p += step(order.first);
    const float4 a = load(p);
    p += step(order.second);
    const float4 b = load(p);
    p += step(order.third);
    const float4 c111 = load(p);
    const float f1 = axes[order.first].t, f2 = axes[order.second].t, f3 = axes[order.third].t;
    const float4 result = c000 * (1.0f - f1) + a * (f1 - f2) + b * (f2 - f3) + c111 * f3;
    texels[i] = float4{result.x, result.y, result.z, texels[i].w};
  }
}

}  // namespace detail

// Each texel's colour looked up in the 3D LUT as sample_lut3d_tetrahedral does, alpha kept; the
// LUT's format is resolved once for the row, and LUTs of float or half texels are looked up eight
// texels at a time (shaders/runtime/Lut3dRow.cpp).
void lookup_lut3d_row(const Texture& lut, float4* texels, std::size_t count);
// The same look-up into `out`, the texels left as they are.
void lookup_lut3d_row(const Texture& lut, const float4* texels, float4* out, std::size_t count);

// The colours of `texels` looked up in two LUTs, into `first_out` and `second_out` (either may be
// `texels` itself), as lookup_lut3d_row does; for two LUTs of one shape (size, format and layout)
// each colour's lattice cell and weights are found once.
void lookup_lut3d_rows(const Texture& first, const Texture& second, const float4* texels, float4* first_out,
                       float4* second_out, std::size_t count);

// lookup_lut3d_rows() with the nodes of both LUTs read from `pair`, a lattice that holds them node
// by node: node (r, g, b) of `first` at texel (2r, g, b), that of `second` at (2r + 1, g, b), so
// that one corner's two nodes share a cache line. The same bits; a `pair` that does not hold
// LUTs of their shape and format is passed over for the two LUTs themselves.
void lookup_lut3d_pair(const Texture& pair, const Texture& first, const Texture& second, const float4* texels,
                       float4* first_out, float4* second_out, std::size_t count);

namespace detail {

// The vector loop of the row look-ups in a chosen width, which the look-ups above pick by the
// processor: eight texels at a time in AVX2 (narrow), or sixteen in AVX-512 (wide, only where
// fast::wide_vectors() holds); both give the same bits. The LUT (and `second`, when not null, of
// the same shape) holds half or float texels.
void lookup_lut3d_rows_as(VectorWidth width, const Texture& first, const Texture* second, const float4* texels,
                          float4* first_out, float4* second_out, std::size_t count);
// lookup_lut3d_pair() in a chosen width, for a `pair` that holds `first` and `second`.
void lookup_lut3d_pair_as(VectorWidth width, const Texture& pair, const Texture& first, const Texture& second,
                          const float4* texels, float4* first_out, float4* second_out, std::size_t count);

}  // namespace detail

}  // namespace morvalen::shaders
