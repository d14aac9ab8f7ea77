#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace morvalen::shaders {

// The inverse of a 3 × 3 matrix stored column by column, returned row by row, computed in
// double through the adjugate; nullopt when the matrix is singular or not finite.
template <typename T>
std::optional<std::array<double, 9>> invert_column_major3(const T* m) {
  const auto at = [m](int r, int c) { return static_cast<double>(m[c * 3 + r]); };
  const double c00 = at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
  const double c01 = at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2);
  const double c02 = at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0);
  const double det = at(0, 0) * c00 + at(0, 1) * c01 + at(0, 2) * c02;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double inv = 1.0 / det;
  return std::array<double, 9>{
      c00 * inv, (at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2)) * inv, (at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1)) * inv,
      c01 * inv, (at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0)) * inv, (at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2)) * inv,
      c02 * inv, (at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1)) * inv, (at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0)) * inv};
}

}  // namespace morvalen::shaders
