#pragma once

#include <armadillo>
#include <cstdint>

// Small fixed-size vectors and matrices passed to kernels: armadillo fixed-size types with
// their elements inline, matrices stored column by column.
namespace morvalen::math {

using float2 = arma::Col<float>::fixed<2>;
using float3 = arma::Col<float>::fixed<3>;
using float4 = arma::Col<float>::fixed<4>;
using int2 = arma::Col<std::int32_t>::fixed<2>;
using int3 = arma::Col<std::int32_t>::fixed<3>;
using int4 = arma::Col<std::int32_t>::fixed<4>;
using uint2 = arma::Col<std::uint32_t>::fixed<2>;
using uint3 = arma::Col<std::uint32_t>::fixed<3>;
using uint4 = arma::Col<std::uint32_t>::fixed<4>;
using bool2 = arma::Col<std::uint8_t>::fixed<2>;
using bool3 = arma::Col<std::uint8_t>::fixed<3>;
using bool4 = arma::Col<std::uint8_t>::fixed<4>;
using float2x2 = arma::Mat<float>::fixed<2, 2>;
using float3x3 = arma::Mat<float>::fixed<3, 3>;
using float4x4 = arma::Mat<float>::fixed<4, 4>;

}  // namespace morvalen::math
