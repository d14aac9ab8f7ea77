#pragma once

#include <array>

// Colour matrices between linear ACES AP1 and linear BT.709, as 4×4 matrices stored row after
// row (element (r, c) at 4r + c) for a column vector (R, G, B, 1). Each element is the
// single-precision value of the standard construction: RGB to XYZ from the primaries and white
// point, Bradford chromatic adaptation between the ACES white (0.32168, 0.33767) and D65.
namespace morvalen::ocio::ACEScct::ACESAP1_MVL2020 {

// Linear AP1 (ACES white) to linear BT.709 (D65).
inline constexpr std::array<float, 16> forward_ccm_matrix_bfd{
    1.70505095f,    -0.621792138f, -0.0832588747f, 0.0f,  //
    -0.130256414f,  1.14080477f,   -0.0105483187f, 0.0f,  //
    -0.0240033567f, -0.128968969f, 1.15297234f,    0.0f,  //
    0.0f,           0.0f,          0.0f,           1.0f,
};

// Linear BT.709 (D65) to linear AP1 (ACES white).
inline constexpr std::array<float, 16> inverse_ccm_matrix_bfd{
    0.613097429f,  0.339523137f, 0.0473794527f, 0.0f,  //
    0.0701937228f, 0.916353881f, 0.0134523986f, 0.0f,  //
    0.0206155926f, 0.109569773f, 0.869814634f,  0.0f,  //
    0.0f,          0.0f,         0.0f,          1.0f,
};

}  // namespace morvalen::ocio::ACEScct::ACESAP1_MVL2020
