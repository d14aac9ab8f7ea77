#pragma once

#include <immintrin.h>

#include "shaders/kernels/common/WorkingSpacePowers.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Lanes.h"

// Thirty-two lanes as two AVX-512 registers, with the operations a per-texel step needs, each one
// applied to both registers back to back. A step made of powers and encodes is one long chain of
// dependent operations per texel, longer than the processor looks ahead; run on a pair, its two
// independent halves sit side by side in the instruction stream, so that one half's operations
// fill the other's waits. Each lane gives the bits of the sixteen-lane form.
namespace morvalen::shaders::lanes {

struct Pair {
  __m512 low, high;
};

// The lanes of a comparison, a bit mask per register.
struct PairMask {
  __mmask16 low, high;
};

[[MORVALEN_WIDE_VECTORS]] inline Pair operator+(Pair a, Pair b) { return {a.low + b.low, a.high + b.high}; }
[[MORVALEN_WIDE_VECTORS]] inline Pair operator-(Pair a, Pair b) { return {a.low - b.low, a.high - b.high}; }
[[MORVALEN_WIDE_VECTORS]] inline Pair operator*(Pair a, Pair b) { return {a.low * b.low, a.high * b.high}; }
[[MORVALEN_WIDE_VECTORS]] inline Pair operator/(Pair a, Pair b) { return {a.low / b.low, a.high / b.high}; }

template <>
[[MORVALEN_WIDE_VECTORS]] inline Pair splat<Pair>(float value) {
  const __m512 v = _mm512_set1_ps(value);
  return {v, v};
}

[[MORVALEN_WIDE_VECTORS]] inline Pair max(Pair a, Pair b) { return {max(a.low, b.low), max(a.high, b.high)}; }
[[MORVALEN_WIDE_VECTORS]] inline Pair min(Pair a, Pair b) { return {min(a.low, b.low), min(a.high, b.high)}; }

[[MORVALEN_WIDE_VECTORS]] inline PairMask greater(Pair a, Pair b) {
  return {greater(a.low, b.low), greater(a.high, b.high)};
}

inline PairMask both(PairMask a, PairMask b) { return {both(a.low, b.low), both(a.high, b.high)}; }

[[MORVALEN_WIDE_VECTORS]] inline Pair select(PairMask mask, Pair chosen, Pair otherwise) {
  return {select(mask.low, chosen.low, otherwise.low), select(mask.high, chosen.high, otherwise.high)};
}

[[MORVALEN_WIDE_VECTORS]] inline Pair keep(PairMask mask, Pair value) {
  return {keep(mask.low, value.low), keep(mask.high, value.high)};
}

}  // namespace morvalen::shaders::lanes

namespace morvalen::shaders::fast {

[[MORVALEN_WIDE_VECTORS]] inline lanes::Pair log2(lanes::Pair x) { return {log2(x.low), log2(x.high)}; }
[[MORVALEN_WIDE_VECTORS]] inline lanes::Pair exp2(lanes::Pair y) { return {exp2(y.low), exp2(y.high)}; }

[[MORVALEN_WIDE_VECTORS]] inline lanes::Pair signed_pow(lanes::Pair x, lanes::Pair a) {
  return {signed_pow(x.low, a.low), signed_pow(x.high, a.high)};
}

}  // namespace morvalen::shaders::fast

namespace morvalen::shaders::working_space {

[[MORVALEN_WIDE_VECTORS]] inline lanes::Pair encode(lanes::Pair light) {
  return {encode(light.low), encode(light.high)};
}

}  // namespace morvalen::shaders::working_space
