#pragma once

#include <cstddef>
#include <cstdint>

#include "shaders/abi/Formats.h"
#include "shaders/abi/ShaderAbi.h"
#include "shaders/runtime/Texel.h"

// A texture as a compute function sees it: its size, its format and its texels by position.
// Positions must lie inside the texture; functions skip the grid's threads beyond it.
namespace morvalen::shaders {

class Texture {
public:
  explicit Texture(const TextureArgument& argument)
      : data_(argument.data),
        format_(static_cast<PixelFormat>(argument.pixel_format)),
        type_(static_cast<TextureType>(argument.type)),
        width_(argument.width),
        height_(argument.height),
        depth_(argument.depth),
        bytes_per_texel_(shaders::bytes_per_texel(format_)),
        bytes_per_row_(argument.bytes_per_row),
        bytes_per_image_(argument.bytes_per_image) {}

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t depth() const { return depth_; }
  PixelFormat format() const { return format_; }
  TextureType type() const { return type_; }
  std::size_t bytes_per_texel() const { return bytes_per_texel_; }
  std::size_t bytes_per_row() const { return bytes_per_row_; }
  std::size_t bytes_per_image() const { return bytes_per_image_; }
  // The first byte of the texture's storage: two views of one texture share it.
  const std::byte* data() const { return data_; }

  bool contains(std::size_t x, std::size_t y, std::size_t z = 0) const {
    return x < width_ && y < height_ && z < depth_;
  }
  bool same_size(const Texture& other) const {
    return width_ == other.width_ && height_ == other.height_ && depth_ == other.depth_;
  }

  // The first width × height texels of each slice, as a texture of that size (width and height
  // at most the texture's own).
  Texture region(std::uint32_t width, std::uint32_t height) const {
    Texture view = *this;
    view.width_ = width;
    view.height_ = height;
    return view;
  }

  std::byte* row(std::size_t y, std::size_t z = 0) const { return data_ + z * bytes_per_image_ + y * bytes_per_row_; }
  std::byte* texel(std::size_t x, std::size_t y = 0, std::size_t z = 0) const {
    return row(y, z) + x * bytes_per_texel_;
  }

  float4 read(std::size_t x, std::size_t y = 0, std::size_t z = 0) const { return load_texel(format_, texel(x, y, z)); }
  void write(float4 value, std::size_t x, std::size_t y = 0, std::size_t z = 0) const {
    store_texel(format_, texel(x, y, z), value);
  }

  // `count` texels of row (y, z) from column x, to or from float4.
  void read_row(float4* target, std::size_t count, std::size_t x, std::size_t y, std::size_t z = 0) const {
    load_row(format_, texel(x, y, z), target, count);
  }
  void write_row(const float4* source, std::size_t count, std::size_t x, std::size_t y, std::size_t z = 0) const {
    store_row(format_, texel(x, y, z), source, count);
  }

private:
  std::byte* data_;
  PixelFormat format_;
  TextureType type_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t depth_;
  std::size_t bytes_per_texel_;
  std::size_t bytes_per_row_;
  std::size_t bytes_per_image_;
};

}  // namespace morvalen::shaders
