/*
 * Declares the interface through which encoded images, native images and raw texel data are loaded
 * into a texture held by an implementation. Every load reports through an Error value, and the
 * loaded texture is reached through get_texture.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Error.h"

namespace morvalen {

class TextureHolder;

// What loads images and texel data into a texture.
class TextureIO {
public:
  // A reference to the held pointer itself, so assigning through it replaces the texture that the
  // object holds.
  virtual std::shared_ptr<TextureHolder>& get_texture() = 0;
  virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
  virtual Error load_from_image(const std::vector<std::uint8_t>& image) = 0;
  virtual Error image_to_data(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& out,
                              std::size_t& width, std::size_t& height, std::size_t& channels) = 0;
  virtual Error load_from_image(const std::uint8_t* bytes, std::size_t length) = 0;
  virtual Error load_from_native_image(const void* image) = 0;
  virtual Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                               std::size_t depth) = 0;
  virtual Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height) = 0;
  virtual Error load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height) = 0;
  // These single-size forms carry no width, height or depth, only an element count.
  virtual Error load_from_data(const std::vector<float>& data, std::size_t size) = 0;
  virtual Error load_from_data(float* data, std::size_t width, std::size_t height, std::size_t depth) = 0;
  virtual Error load_from_data(float* data, std::size_t width, std::size_t height) = 0;
  virtual Error load_from_data(float* data, std::size_t size) = 0;
  virtual ~TextureIO() = default;
};

}  // namespace morvalen
