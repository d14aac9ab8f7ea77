#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvalen {

class TextureHolder;

// A LUT: a texture that maps an RGB colour to an RGB colour, with its size (entries per colour
// axis) and its layout kind (shaders/abi/color/LutLayout.h). Profiles, caches and kernels pass
// LUTs around through this interface and bind their textures.
class CLut {
public:
  enum Type : std::int32_t {
    type_1d = 0,    // a row of N texels, one curve per channel
    type_2d = 1,    // a square image in the Hald layout
    type_3d = 2,    // an N × N × N texture
    type_hald = 3,  // a texture whose texels, in storage order, are the N³ entries in 3D order
  };

  virtual std::shared_ptr<TextureHolder>& get_texture() = 0;
  virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
  virtual std::size_t get_lut_size() const = 0;
  virtual Type get_lut_type() const = 0;
  // The texture's channel count; 0 without a texture.
  virtual std::size_t get_channels();
  virtual ~CLut();
};

}  // namespace morvalen
