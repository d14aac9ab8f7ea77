#pragma once

#include <cmath>
#include <vector>

#include "common/StreamSpace.h"

// Stream spaces for the tests: the usual curves with consistent parameters.
namespace morvalen::test {

inline _MVLN_StreamSpace_ function_space(const char* id) {
  _MVLN_StreamSpace_ space;
  space.id = id;
  space.transform_func.is_identity = false;
  return space;
}

// Rec.709 with its constants to full precision (as BT.2020 gives them), so that the two
// segments meet: V = 4.5 L below β = 0.0180540, else α L^0.45 − (α − 1) with α = 1.0992968.
inline _MVLN_StreamSpace_ rec709_space() {
  _MVLN_StreamSpace_ space = function_space("rec709_test");
  const float alpha = 1.09929682680944f, beta = 0.018053968510807f;
  space.transform_func.cs_params.gamma = {true, 1.0f / 0.45f, beta, alpha, alpha - 1.0f, 4.5f, 4.5f * beta};
  return space;
}

// sRGB: V = 12.92 L below 0.0031308, else 1.055 L^(1/2.4) − 0.055.
inline _MVLN_StreamSpace_ srgb_space() {
  _MVLN_StreamSpace_ space = function_space("srgb_test");
  space.transform_func.cs_params.gamma = {true, 2.4f, 0.0031308f, 1.055f, 0.055f, 12.92f, 0.04045f};
  return space;
}

// The built-in display gamma of the input list (base 10/9, no linear segment).
inline _MVLN_StreamSpace_ display_gamma_space() {
  _MVLN_StreamSpace_ space = function_space("display_gamma_test");
  space.transform_func.cs_params.gamma = ocio::MORVALEN_MLUT_FC::gamma_parameters;
  return space;
}

// A camera log of the LogC form: y = 0.247190 log10(5.555556 x + 0.052272) + 0.385537 above
// x = 0.010591, a line of slope 5.367655 and offset 0.092809 below it.
inline _MVLN_StreamSpace_ camera_log_space() {
  _MVLN_StreamSpace_ space = function_space("camera_log_test");
  const float lin_break = 0.010591f;
  const float slope = 0.247190f, offset = 0.385537f, a = 5.555556f, b = 0.052272f;
  const float log_break = slope * std::log10(a * lin_break + b) + offset;
  space.transform_func.cs_params.log = {true,
                                        10.0f,
                                        slope,
                                        offset,
                                        a,
                                        b,
                                        lin_break,
                                        log_break,
                                        5.367655f,
                                        log_break - 5.367655f * lin_break,
                                        std::log2(10.0f)};
  return space;
}

// Rec.709 primaries into Rec.2020 and back, on the display gamma.
inline _MVLN_StreamSpace_ wide_gamut_space() {
  _MVLN_StreamSpace_ space = display_gamma_space();
  space.id = "wide_gamut_test";
  const double m[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  const double offset[3] = {0.01, 0.0, -0.02};
  // The inverse by cofactors: (M, t)⁻¹ = (M⁻¹, −M⁻¹ t).
  double inv[3][3];
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  math::float4x4 forward(arma::fill::eye), inverse(arma::fill::eye);
  for (int r = 0; r < 3; ++r) {
    double back = 0;
    for (int c = 0; c < 3; ++c) {
      forward(r, c) = static_cast<float>(m[r][c]);
      inverse(r, c) = static_cast<float>(inv[r][c]);
      back -= inv[r][c] * offset[c];
    }
    forward(r, 3) = static_cast<float>(offset[r]);
    inverse(r, 3) = static_cast<float>(back);
  }
  space.transform_func.cs_forward_matrix = forward;
  space.transform_func.cs_inverse_matrix = inverse;
  return space;
}

}  // namespace morvalen::test
