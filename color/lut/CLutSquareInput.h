#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "color/lut/CLut.h"
#include "gpu/TextureInput.h"

namespace morvalen {

// A square LUT decoded from an encoded image or uploaded from float data: an image of side L³
// in the Hald layout (shaders/abi/color/LutLayout.h) holding N = L² entries per axis, as an
// rgba32float 2D texture. An image that is not square, or whose side is not a perfect cube, is
// refused (code 300) and leaves the input as it was.
class CLutSquareInput : public CLut, public TextureInput {
public:
  explicit CLutSquareInput(const void* command_queue);
  ~CLutSquareInput() override;

  std::shared_ptr<TextureHolder>& get_texture() override { return TextureInput::get_texture(); }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return TextureInput::get_texture(); }
  std::size_t get_lut_size() const override { return lut_size_; }
  Type get_lut_type() const override { return type_2d; }

  Error load_from_data(float* data, std::size_t width, std::size_t height, std::size_t depth) override;
  Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                       std::size_t depth) override;
  Error load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height) override;
  Error load_from_data(float* data, std::size_t width, std::size_t height) override;
  Error load_from_image(const std::vector<std::uint8_t>& image) override;
  Error load_from_image(const std::uint8_t* bytes, std::size_t length) override;

  // The size from the texture's width w: round(w^(1/3))², 0 without a texture.
  void update_lut_size();

private:
  // Keeps a loaded texture only when it is a square LUT image; else puts `previous` back.
  Error accept(Error loaded, std::shared_ptr<TextureHolder> previous);

  std::uint64_t lut_size_ = 0;
};

}  // namespace morvalen
