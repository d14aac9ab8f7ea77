#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shaders/abi/Formats.h"
#include "shaders/runtime/Half.h"
#include "shaders/runtime/Vector.h"
#include "shaders/runtime/VectorWidth.h"

// One texel of any pixel format as a float4 in red, green, blue, alpha order, the way a compute
// function sees it: normalised formats read in [0, 1] (sRGB formats decoded to linear light),
// integer formats read their integer values, and the BGRA layouts are swizzled back to RGBA.
// Writes convert the other way: normalised formats clamp to [0, 1] and round to nearest even,
// integer formats clamp to their range and round, NaN writes as 0.
namespace morvalen::shaders {

namespace detail {

inline const std::array<float, 256> srgb_to_linear_table = [] {
  std::array<float, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    table[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return table;
}();

inline float linear_to_srgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// NaN and values at or below zero give 0.
inline double clamp_to(double v, double high) { return v > 0.0 ? (v < high ? v : high) : 0.0; }
inline float clamp_to(float v, float high) { return v > 0.0f ? (v < high ? v : high) : 0.0f; }

// In single precision, so that the vector path of store_row gives the same bytes.
inline std::uint8_t to_unorm8(float v) { return static_cast<std::uint8_t>(std::nearbyint(clamp_to(v, 1.0f) * 255.0f)); }

template <typename T>
inline T to_uint(float v, double high) {
  return static_cast<T>(std::nearbyint(clamp_to(static_cast<double>(v), high)));
}

template <typename T>
inline float4 load4(const std::byte* p) {
  T c[4];
  std::memcpy(c, p, sizeof(c));
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3])};
}

template <typename T>
inline void store4(std::byte* p, T r, T g, T b, T a) {
  const T c[4] = {r, g, b, a};
  std::memcpy(p, c, sizeof(c));
}

}  // namespace detail

inline float4 load_texel(PixelFormat format, const std::byte* p) {
  switch (format) {
    case PixelFormat::rgba32_float: {
      float4 v;
      std::memcpy(&v, p, sizeof(v));
      return v;
    }
    case PixelFormat::rgba16_float:
      return load_half4(p);
    case PixelFormat::rgba8_unorm:
      return detail::load4<std::uint8_t>(p) / 255.0f;
    case PixelFormat::bgra8_unorm: {
      const float4 v = detail::load4<std::uint8_t>(p) / 255.0f;
      return {v.z, v.y, v.x, v.w};
    }
    case PixelFormat::rgba8_unorm_srgb: {
      const auto& table = detail::srgb_to_linear_table;
      const auto* b = reinterpret_cast<const std::uint8_t*>(p);
      return {table[b[0]], table[b[1]], table[b[2]], b[3] / 255.0f};
    }
    case PixelFormat::bgra8_unorm_srgb: {
      const auto& table = detail::srgb_to_linear_table;
      const auto* b = reinterpret_cast<const std::uint8_t*>(p);
      return {table[b[2]], table[b[1]], table[b[0]], b[3] / 255.0f};
    }
    case PixelFormat::rgba8_uint:
      return detail::load4<std::uint8_t>(p);
    case PixelFormat::rgba16_uint:
      return detail::load4<std::uint16_t>(p);
    case PixelFormat::rgba32_uint:
      return detail::load4<std::uint32_t>(p);
    case PixelFormat::invalid:
      break;
  }
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

inline void store_texel(PixelFormat format, std::byte* p, float4 v) {
  using detail::to_uint;
  using detail::to_unorm8;
  switch (format) {
    case PixelFormat::rgba32_float:
      std::memcpy(p, &v, sizeof(v));
      return;
    case PixelFormat::rgba16_float:
      store_half4(p, v);
      return;
    case PixelFormat::rgba8_unorm:
      detail::store4(p, to_unorm8(v.x), to_unorm8(v.y), to_unorm8(v.z), to_unorm8(v.w));
      return;
    case PixelFormat::bgra8_unorm:
      detail::store4(p, to_unorm8(v.z), to_unorm8(v.y), to_unorm8(v.x), to_unorm8(v.w));
      return;
    case PixelFormat::rgba8_unorm_srgb:
    case PixelFormat::bgra8_unorm_srgb: {
      const auto encode = [](float c) { return to_unorm8(detail::linear_to_srgb(c)); };
      if (format == PixelFormat::rgba8_unorm_srgb) {
        detail::store4(p, encode(v.x), encode(v.y), encode(v.z), to_unorm8(v.w));
      } else {
        detail::store4(p, encode(v.z), encode(v.y), encode(v.x), to_unorm8(v.w));
      }
      return;
    }
    case PixelFormat::rgba8_uint: {
      constexpr double high = 255.0;
      detail::store4(p, to_uint<std::uint8_t>(v.x, high), to_uint<std::uint8_t>(v.y, high),
                     to_uint<std::uint8_t>(v.z, high), to_uint<std::uint8_t>(v.w, high));
      return;
    }
    case PixelFormat::rgba16_uint: {
      constexpr double high = 65535.0;
      detail::store4(p, to_uint<std::uint16_t>(v.x, high), to_uint<std::uint16_t>(v.y, high),
                     to_uint<std::uint16_t>(v.z, high), to_uint<std::uint16_t>(v.w, high));
      return;
    }
    case PixelFormat::rgba32_uint: {
      constexpr double high = 4294967295.0;
      detail::store4(p, to_uint<std::uint32_t>(v.x, high), to_uint<std::uint32_t>(v.y, high),
                     to_uint<std::uint32_t>(v.z, high), to_uint<std::uint32_t>(v.w, high));
      return;
    }
    case PixelFormat::invalid:
      return;
  }
}

// A run of `count` texels converted to or from float4, with vector paths for the float and
// 8-bit formats. Equal to load_texel and store_texel texel by texel.
void load_row(PixelFormat format, const std::byte* source, float4* target, std::size_t count);
void store_row(PixelFormat format, std::byte* target, const float4* source, std::size_t count);

namespace detail {

// The half-float rows of load_row and store_row in a chosen width: four texels a step in AVX2
// (narrow) or in AVX-512 (wide, only where fast::wide_vectors() holds), with the same bits.
void load_half_row_as(VectorWidth width, const std::byte* source, float4* target, std::size_t count);
void store_half_row_as(VectorWidth width, std::byte* target, const float4* source, std::size_t count);

}  // namespace detail

}  // namespace morvalen::shaders
