#pragma once

#include <cmath>
#include <cstdint>

// Where the entries of a LUT of N points per axis sit in its texture. The entries are the N³
// colours of the lattice in the 3D order: entry k = r + N·g + N²·b for the node (r, g, b), red
// fastest, then green, then blue; node i of an axis stands for the input i / (N − 1).
//   3D LUT      an N × N × N texture, node (r, g, b) at texel (r, g, b).
//   1D LUT      a row of N texels, texel i holding the red, green and blue curves at input
//               i / (N − 1).
//   square LUT  the Hald layout that ordinary colour tools write: an image of side L³ (L is the
//               level) holds a LUT of N = L² points, entry k of the 3D order at pixel k of the
//               image in row-major order, that is at (k mod L³, k div L³). Level 8 is a
//               512 × 512 image of a 64-point LUT.
// The identity functions, the conversions and the square LUT images of the profile files all
// use this one layout.
namespace morvalen::shaders::abi::lut_layout {

// The input that node `i` of `points` stands for; a single node stands for 0.
constexpr float node_value(std::uint32_t i, std::uint32_t points) {
  return points > 1 ? static_cast<float>(i) / static_cast<float>(points - 1) : 0.0f;
}

// The level of a square LUT asked for with `points` per axis: the single-precision square root
// truncated toward zero, so 64 gives 8 and 33 gives 5.
inline std::uint32_t square_level(std::uint64_t points) {
  return static_cast<std::uint32_t>(std::sqrt(static_cast<float>(points)));
}

// The side of the image of a square LUT of that level: L³.
constexpr std::uint64_t square_side(std::uint64_t level) { return level * level * level; }

// The largest L with L³ ≤ side.
constexpr std::uint32_t cube_root(std::uint64_t side) {
  std::uint64_t level = 0;
  while ((level + 1) * (level + 1) * (level + 1) <= side) ++level;
  return static_cast<std::uint32_t>(level);
}

// Whether `side` is L³ for a whole L ≥ 1.
constexpr bool is_square_side(std::uint64_t side) {
  const std::uint64_t level = cube_root(side);
  return level > 0 && square_side(level) == side;
}

// The points per axis that a square image of width `side` holds: L² for the largest L with
// L³ ≤ side (exactly the Hald level when the side is a cube).
constexpr std::uint32_t square_points(std::uint64_t side) {
  const std::uint32_t level = cube_root(side);
  return level * level;
}

// The node of entry k of a lattice of `points` per axis.
struct Node {
  std::uint32_t r, g, b;
};

constexpr Node node_of_entry(std::uint64_t k, std::uint32_t points) {
  return {static_cast<std::uint32_t>(k % points), static_cast<std::uint32_t>((k / points) % points),
          static_cast<std::uint32_t>(k / (std::uint64_t{points} * points))};
}

constexpr std::uint64_t entry_of_node(Node node, std::uint32_t points) {
  return node.r + std::uint64_t{points} * (node.g + std::uint64_t{points} * node.b);
}

}  // namespace morvalen::shaders::abi::lut_layout
