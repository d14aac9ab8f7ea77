#pragma once

#include <cstddef>

#include "shaders/runtime/Vector.h"
#include "shaders/runtime/VectorWidth.h"

// Weighted sums of whole rows, texel by texel:
//   target[x] = ((+0 + rows[0][x] · weights[0]) + rows[1][x] · weights[1]) + …  for x in [begin, end),
// per component, every row's product added in row order whichever vector step makes the texel.
// The rows are float4 texels, or half-float RGBA texels converted as they are read (a half
// converts to float exactly, so both give the same bits for the same values).
namespace morvalen::shaders {

void sum_rows(const float4* const* rows, const float* weights, std::size_t count, float4* target, std::size_t begin,
              std::size_t end);
void sum_half_rows(const std::byte* const* rows, const float* weights, std::size_t count, float4* target,
                   std::size_t begin, std::size_t end);

namespace detail {

// The half-row sum in a chosen width: eight texels a step in AVX2 (narrow), or sixteen in
// AVX-512 (wide); both give the same bits.
void sum_half_rows_as(VectorWidth width, const std::byte* const* rows, const float* weights, std::size_t count,
                      float4* target, std::size_t begin, std::size_t end);

}  // namespace detail

}  // namespace morvalen::shaders
