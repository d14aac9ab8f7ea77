/*
 * Vector types here are plain structs, and their arithmetic is built in two layers. The map
 * overloads apply a function to each component of one vector or of a pair. Every operator and
 * helper after them is a one-line use of map, limited by FloatVector to float2, float3 and float4.
 * The int and uint vectors are data only, with no arithmetic. A scalar operand applies to every
 * component, and compound assignments rebuild the whole value.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>

// Small vectors of the compute functions, with component-wise arithmetic.
namespace morvalen::shaders {

struct float2 {
  float x, y;
};

struct float3 {
  float x, y, z;
};

// The alignment makes sizeof 16 and each element of an array 16-byte aligned, so an array is a
// packed run of x, y, z, w floats. load_texel copies one whole, and vector code reads two texels
// as eight floats.
struct alignas(16) float4 {
  float x, y, z, w;
};

struct int2 {
  std::int32_t x, y;
};

// A step of one texel along the rows, (±1, 0), or along the columns, (0, ±1). Compared rather than
// through std::abs, whose value for the lowest int is undefined.
constexpr bool is_row_step(int2 d) { return d.y == 0 && (d.x == 1 || d.x == -1); }
constexpr bool is_column_step(int2 d) { return d.x == 0 && (d.y == 1 || d.y == -1); }

struct int3 {
  std::int32_t x, y, z;
};

struct uint2 {
  std::uint32_t x, y;
};

struct uint3 {
  std::uint32_t x, y, z;
};

// Only these three types get the operators below; int2, int3, uint2 and uint3 match none of them.
template <typename V>
concept FloatVector = std::same_as<V, float2> || std::same_as<V, float3> || std::same_as<V, float4>;

// Applies f to each component (unary) or to each pair of components (binary).
template <typename F>
constexpr float2 map(float2 a, F f) {
  return {f(a.x), f(a.y)};
}
template <typename F>
constexpr float3 map(float3 a, F f) {
  return {f(a.x), f(a.y), f(a.z)};
}
template <typename F>
constexpr float4 map(float4 a, F f) {
  return {f(a.x), f(a.y), f(a.z), f(a.w)};
}
template <typename F>
constexpr float2 map(float2 a, float2 b, F f) {
  return {f(a.x, b.x), f(a.y, b.y)};
}
template <typename F>
constexpr float3 map(float3 a, float3 b, F f) {
  return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)};
}
template <typename F>
constexpr float4 map(float4 a, float4 b, F f) {
  return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w)};
}

template <FloatVector V>
constexpr V operator+(V a, V b) {
  return map(a, b, std::plus<>{});
}
template <FloatVector V>
constexpr V operator-(V a, V b) {
  return map(a, b, std::minus<>{});
}
template <FloatVector V>
constexpr V operator*(V a, V b) {
  return map(a, b, std::multiplies<>{});
}
template <FloatVector V>
constexpr V operator/(V a, V b) {
  return map(a, b, std::divides<>{});
}
template <FloatVector V>
constexpr V operator-(V a) {
  return map(a, std::negate<>{});
}
template <FloatVector V>
constexpr V operator*(V a, float s) {
  return map(a, [s](float v) { return v * s; });
}
// Forwards to the vector-first form, so both operand orders give the same bits.
template <FloatVector V>
constexpr V operator*(float s, V a) {
  return a * s;
}
template <FloatVector V>
constexpr V operator/(V a, float s) {
  return map(a, [s](float v) { return v / s; });
}
template <FloatVector V>
constexpr V& operator+=(V& a, V b) {
  return a = a + b;
}
template <FloatVector V>
constexpr V& operator-=(V& a, V b) {
  return a = a - b;
}
template <FloatVector V>
constexpr V& operator*=(V& a, V b) {
  return a = a * b;
}
template <FloatVector V>
constexpr V& operator*=(V& a, float s) {
  return a = a * s;
}

// std::min(p, q) returns p unless q < p, so a NaN in either component yields a's component; max
// behaves the same way.
template <FloatVector V>
constexpr V min(V a, V b) {
  return map(a, b, [](float p, float q) { return std::min(p, q); });
}
template <FloatVector V>
constexpr V max(V a, V b) {
  return map(a, b, [](float p, float q) { return std::max(p, q); });
}
// std::clamp needs low <= high. A NaN component fails both comparisons and passes through as NaN.
template <FloatVector V>
constexpr V clamp(V a, float low, float high) {
  return map(a, [=](float v) { return std::clamp(v, low, high); });
}
template <FloatVector V>
constexpr V saturate(V a) {
  return clamp(a, 0.0f, 1.0f);
}
// a * (1 - t) + b * t: exactly a at t = 0 and exactly b at t = 1.
template <FloatVector V>
constexpr V mix(V a, V b, float t) {
  // Example: a = 0, b = 4, t = 0.25 gives 0 * 0.75 + 4 * 0.25 = 1.
  return a * (1.0f - t) + b * t;
}
template <FloatVector V>
inline V floor(V a) {
  return map(a, [](float v) { return std::floor(v); });
}
template <FloatVector V>
inline V abs(V a) {
  return map(a, [](float v) { return std::fabs(v); });
}

// Defined for float3 only, summing x, y, z products left to right.
constexpr float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr float4 make_float4(float v) { return {v, v, v, v}; }
constexpr float4 make_float4(float3 v, float w) { return {v.x, v.y, v.z, w}; }
// Drops w, the alpha channel of a texel.
constexpr float3 rgb(float4 v) { return {v.x, v.y, v.z}; }

}  // namespace morvalen::shaders
