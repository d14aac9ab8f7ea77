#pragma once

#include <cstdint>

#include "shaders/abi/Formats.h"
#include "shaders/abi/color/LutLayout.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Texture.h"

// A LUT texture as the LUT functions read it: its layout told by its type (a row of texels is a
// 1D LUT, a 2D image a square LUT, a 3D texture a 3D LUT; shaders/abi/color/LutLayout.h), the
// identity colour of each of its texels, and the look-up of a colour in it.
namespace morvalen::shaders {

class LutShape {
public:
  enum class Kind { row, square, cube };

  explicit LutShape(const Texture& texture)
      : texture_(texture),
        kind_(texture.type() == TextureType::type_3d   ? Kind::cube
              : texture.type() == TextureType::type_1d ? Kind::row
                                                       : Kind::square),
        square_points_(abi::lut_layout::square_points(texture.width())),
        square_entries_(std::uint64_t{square_points_} * square_points_ * square_points_) {}

  Kind kind() const { return kind_; }

  // Whether every node of the lattice has its texel: a square image must have rows enough for
  // the N³ entries that its width implies (a 1D row and a 3D texture always do).
  bool holds_lattice() const {
    return kind_ != Kind::square || square_entries_ <= std::uint64_t{texture_.width()} * texture_.height();
  }

  // The identity colour of texel (x, y, z): the inputs of the lattice node it holds; the pixels
  // of a square image past its entries hold black.
  float3 identity(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    using abi::lut_layout::node_value;
    switch (kind_) {
      case Kind::row: {
        const float v = node_value(x, texture_.width());
        return {v, v, v};
      }
      case Kind::square: {
        const std::uint64_t k = std::uint64_t{y} * texture_.width() + x;
        if (k >= square_entries_) return {0.0f, 0.0f, 0.0f};
        const auto node = abi::lut_layout::node_of_entry(k, square_points_);
        return {node_value(node.r, square_points_), node_value(node.g, square_points_),
                node_value(node.b, square_points_)};
      }
      case Kind::cube:
        break;
    }
    return {node_value(x, texture_.width()), node_value(y, texture_.height()), node_value(z, texture_.depth())};
  }

  // The LUT's output for a colour: each channel through its curve (1D), or the tetrahedral
  // look-up of the colour in the lattice (square and 3D). Only for a LUT that holds its lattice.
  float3 lookup(float3 colour) const {
    switch (kind_) {
      case Kind::row: {
        const auto channel = [this](float c, int i) {
          const detail::LatticeAxis a = detail::lattice_axis(c, texture_.width());
          const float low = component(texture_.read(a.low), i);
          return low + (component(texture_.read(a.high), i) - low) * a.t;
        };
        return {channel(colour.x, 0), channel(colour.y, 1), channel(colour.z, 2)};
      }
      case Kind::square: {
        if (square_points_ == 0) return colour;
        const std::uint32_t n = square_points_;
        const std::uint32_t width = texture_.width();
        return rgb(tetrahedral(colour, uint3{n, n, n}, [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
          const std::uint64_t k = abi::lut_layout::entry_of_node({r, g, b}, n);
          return texture_.read(k % width, k / width);
        }));
      }
      case Kind::cube:
        break;
    }
    return rgb(sample_lut3d_tetrahedral(texture_, colour));
  }

private:
  static float component(float4 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

  Texture texture_;
  Kind kind_;
  std::uint32_t square_points_;
  std::uint64_t square_entries_;
};

}  // namespace morvalen::shaders
