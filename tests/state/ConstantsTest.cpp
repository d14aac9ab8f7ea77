/*
 * Recomputes the AP1-to-BT.709 colour matrices in double precision and checks the stored float
 * matrices against the result. The derivation starts from chromaticity coordinates and uses
 * Bradford white-point adaptation. rgb_to_xyz and bradford are both built from xyz, inverse and
 * multiply. The forward matrix maps AP1 RGB to XYZ, adapts from the AP1 white point to the BT.709
 * one, then maps XYZ to BT.709 RGB. A second test checks that the menu name lists line up with
 * their stored numbers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "state/ColorMatrices.h"
#include "state/Names.h"

namespace morvalen {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Plain 3x3 product; m starts value-initialised to zeros, so each += sum accumulates from zero.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

// Inverts by dividing the adjugate by the determinant.
Matrix inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The cyclic indices take the minor of element [j][i] with the correct cofactor sign, so r
      // comes out already transposed and needs no (-1)^(i+j) factor.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return r;
}

// Converts a chromaticity to XYZ with Y = 1; for example, (0.3127, 0.3290) gives X ≈ 0.9505 and Z
// ≈ 1.0891.
std::array<double, 3> xyz(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

struct Primaries {
  double rx, ry, gx, gy, bx, by, wx, wy;
};

// RGB to XYZ: the primaries' XYZ columns scaled so that RGB (1, 1, 1) is the white point.
Matrix rgb_to_xyz(const Primaries& p) {
  const auto r = xyz(p.rx, p.ry), g = xyz(p.gx, p.gy), b = xyz(p.bx, p.by), w = xyz(p.wx, p.wy);
  const Matrix columns{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
  const Matrix inv = inverse(columns);
  std::array<double, 3> s{};
  // Solves columns * s = w, giving the weight of each primary that makes RGB (1, 1, 1) land on the
  // white point.
  for (int i = 0; i < 3; ++i) s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
  Matrix m = columns;
  for (int r_ = 0; r_ < 3; ++r_)
    for (int c = 0; c < 3; ++c) m[r_][c] *= s[c];
  return m;
}

Matrix bradford(double sx, double sy, double dx, double dy) {
  // The Bradford cone-response matrix, taking XYZ into cone space.
  const Matrix cone{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
  const auto ws = xyz(sx, sy), wd = xyz(dx, dy);
  Matrix scale{};
  for (int i = 0; i < 3; ++i) {
    const double s = cone[i][0] * ws[0] + cone[i][1] * ws[1] + cone[i][2] * ws[2];
    const double d = cone[i][0] * wd[0] + cone[i][1] * wd[1] + cone[i][2] * wd[2];
    // Diagonal scaling in cone space: each cone's destination-white response divided by its
    // source-white response.
    scale[i][i] = d / s;
  }
  // Returns cone^-1 * scale * cone, which maps XYZ under the source white to XYZ under the
  // destination white.
  return multiply(inverse(cone), multiply(scale, cone));
}

// Each element is the double-precision result rounded to float, within one unit in the last
// place; the fourth row and column are those of an affine identity.
void expect_matrix(const std::array<float, 16>& actual, const Matrix& expected) {
  // The stored arrays are row-major 4x4, with element [r][c] at index 4r + c.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float value = actual[4 * r + c];
      if (r == 3 || c == 3) {
        EXPECT_EQ(value, r == c ? 1.0f : 0.0f) << r << "," << c;
        continue;
      }
      const float rounded = static_cast<float>(expected[r][c]);
      // The gap from |rounded| to the next float up, so the stored value may differ from the
      // rounded one by one step.
      const float ulp = std::nextafter(std::abs(rounded), INFINITY) - std::abs(rounded);
      EXPECT_LE(std::abs(value - rounded), ulp) << r << "," << c << ": " << expected[r][c];
    }
  }
}

TEST(ColorMatrices, AcesAp1AndBt709WithBradfordAdaptation) {
  const Primaries ap1{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
  const Primaries bt709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  const Matrix forward =
      multiply(inverse(rgb_to_xyz(bt709)), multiply(bradford(0.32168, 0.33767, 0.3127, 0.3290), rgb_to_xyz(ap1)));
  const Matrix back =
      multiply(inverse(rgb_to_xyz(ap1)), multiply(bradford(0.3127, 0.3290, 0.32168, 0.33767), rgb_to_xyz(bt709)));

  namespace aces = ocio::ACEScct::ACESAP1_MVL2020;
  expect_matrix(aces::forward_ccm_matrix_bfd, forward);
  expect_matrix(aces::inverse_ccm_matrix_bfd, back);
  // Pins a few elements to fixed decimals that do not depend on the derivation above.
  EXPECT_NEAR(aces::forward_ccm_matrix_bfd[0], 1.705051, 1e-6);
  EXPECT_NEAR(aces::forward_ccm_matrix_bfd[1], -0.621792, 1e-6);
  EXPECT_NEAR(aces::inverse_ccm_matrix_bfd[0], 0.613097, 1e-6);
}

TEST(Names, ListsAreAlignedWithTheStoredNumbers) {
  namespace names = Settings::Main;
  // names[i] is the label for list[i], so both arrays must keep the same order.
  EXPECT_EQ(names::Expand::colorMode::list, (std::array{MVLN_BlendingMode_Normal, MVLN_BlendingMode_Luma}));
  EXPECT_EQ(names::Expand::colorMode::list[0], 0);
  EXPECT_EQ(names::Expand::colorMode::names[0], "Normal");
  EXPECT_EQ(names::Expand::colorMode::names[1], "Luma");
  EXPECT_EQ(names::Export::list[0], 0);
  EXPECT_EQ(names::Export::list[1], 1);
  EXPECT_EQ(names::Export::names[0], "Small (17x17x17)");
  EXPECT_EQ(names::Export::names[1], "Normal (33x33x33)");
  // Compares the whole array, which fixes both its length of three and its order.
  EXPECT_EQ(names::ColorChecker::names,
            (std::array<std::string_view, 3>{"SG140, R0 (Vatro Lab)", "SG96, R0 (Vatro Lab)", "CC24 Passport"}));
}

}  // namespace
}  // namespace morvalen
