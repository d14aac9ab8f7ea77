#pragma once

#include <immintrin.h>

#include <cstddef>

#include "shaders/kernels/common/WorkingSpacePowers.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"

// 16·N lanes as N AVX-512 registers, with the operations a per-texel step needs, each one applied
// to every register in turn. A step made of powers and encodes is one long chain of dependent
// operations per texel, longer than the processor looks ahead; run on a group, its independent
// chains sit side by side in the instruction stream, so that one register's operations fill the
// others' waits. Each lane gives the bits of the sixteen-lane form.
namespace morvalen::shaders::lanes {

template <std::size_t N>
struct Group {
  __m512 v[N];
};

// The lanes of a comparison, a bit mask per register.
template <std::size_t N>
struct GroupMask {
  __mmask16 v[N];
};

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> operator+(Group<N> a, Group<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = a.v[k] + b.v[k];
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> operator-(Group<N> a, Group<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = a.v[k] - b.v[k];
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> operator*(Group<N> a, Group<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = a.v[k] * b.v[k];
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> operator/(Group<N> a, Group<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = a.v[k] / b.v[k];
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> filled(__m512 v) {
  Group<N> g;
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) g.v[k] = v;
  return g;
}

template <>
[[MORVALEN_WIDE_VECTORS]] inline Group<2> splat<Group<2>>(float value) {
  return filled<2>(_mm512_set1_ps(value));
}

template <>
[[MORVALEN_WIDE_VECTORS]] inline Group<4> splat<Group<4>>(float value) {
  return filled<4>(_mm512_set1_ps(value));
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> max(Group<N> a, Group<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = max(a.v[k], b.v[k]);
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> min(Group<N> a, Group<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = min(a.v[k], b.v[k]);
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline GroupMask<N> greater(Group<N> a, Group<N> b) {
  GroupMask<N> m;
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) m.v[k] = greater(a.v[k], b.v[k]);
  return m;
}

template <std::size_t N>
inline GroupMask<N> both(GroupMask<N> a, GroupMask<N> b) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) a.v[k] = both(a.v[k], b.v[k]);
  return a;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> select(GroupMask<N> mask, Group<N> chosen, Group<N> otherwise) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) chosen.v[k] = select(mask.v[k], chosen.v[k], otherwise.v[k]);
  return chosen;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline Group<N> keep(GroupMask<N> mask, Group<N> value) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) value.v[k] = keep(mask.v[k], value.v[k]);
  return value;
}

}  // namespace morvalen::shaders::lanes

namespace morvalen::shaders::fast {

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline lanes::Group<N> log2(lanes::Group<N> x) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) x.v[k] = log2(x.v[k]);
  return x;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline lanes::Group<N> exp2(lanes::Group<N> y) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) y.v[k] = exp2(y.v[k]);
  return y;
}

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline lanes::Group<N> signed_pow(lanes::Group<N> x, lanes::Group<N> a) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) x.v[k] = signed_pow(x.v[k], a.v[k]);
  return x;
}

}  // namespace morvalen::shaders::fast

namespace morvalen::shaders::working_space {

template <std::size_t N>
[[MORVALEN_WIDE_VECTORS]] inline lanes::Group<N> encode(lanes::Group<N> light) {
#pragma GCC unroll 16
  for (std::size_t k = 0; k < N; ++k) light.v[k] = encode(light.v[k]);
  return light;
}

}  // namespace morvalen::shaders::working_space
