/*
 * Loads a square LUT image into a texture through the TextureInput loaders and keeps the result
 * only when its shape fits the square layout. Each load first takes the current texture and lets
 * the base loader replace it. It then hands both to accept, which puts the old texture back on a
 * bad shape and otherwise recomputes the LUT size from the new width. The three-argument and
 * pointer-with-length forms only forward to the fuller ones.
 */
#include "color/lut/CLutSquareInput.h"

#include <cmath>

#include "gpu/TextureHolder.h"
#include "shaders/abi/color/LutLayout.h"

namespace morvalen {

CLutSquareInput::CLutSquareInput(const void* command_queue) : TextureInput(command_queue, TextureDesc::rgba32float) {}

CLutSquareInput::~CLutSquareInput() = default;

Error CLutSquareInput::load_from_data(float* data, std::size_t width, std::size_t height, std::size_t depth) {
  std::shared_ptr<TextureHolder> previous = get_texture();
  return accept(TextureInput::load_from_data(data, width, height, depth), std::move(previous));
}

Error CLutSquareInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                                      std::size_t depth) {
  std::shared_ptr<TextureHolder> previous = get_texture();
  return accept(TextureInput::load_from_data(data, width, height, depth), std::move(previous));
}

Error CLutSquareInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height) {
  return load_from_data(data, width, height, 1);
}

Error CLutSquareInput::load_from_data(float* data, std::size_t width, std::size_t height) {
  return load_from_data(data, width, height, 1);
}

Error CLutSquareInput::load_from_image(const std::vector<std::uint8_t>& image) {
  std::shared_ptr<TextureHolder> previous = get_texture();
  return accept(TextureInput::load_from_image(image), std::move(previous));
}

Error CLutSquareInput::load_from_image(const std::uint8_t* bytes, std::size_t length) {
  // A null pointer becomes an empty image and the length is not read; a non-null one is copied
  // into a vector of exactly length bytes.
  return load_from_image(bytes ? std::vector<std::uint8_t>(bytes, bytes + length) : std::vector<std::uint8_t>());
}

Error CLutSquareInput::accept(Error loaded, std::shared_ptr<TextureHolder> previous) {
  // A failed base load is returned as it is, with no shape check and no restore done here.
  if (loaded) return loaded;
  const std::size_t width = get_texture()->get_width();
  const std::size_t height = get_texture()->get_height();
  const std::size_t depth = get_texture()->get_depth();
  if (width != height || depth != 1 || !shaders::abi::lut_layout::is_square_side(width)) {
    get_texture() = std::move(previous);
    return Error(CommonError::unsupported_format,
                 error_string("A square LUT image must be square with a side of L^3 pixels, not %zu x %zu x %zu", width,
                              height, depth));
  }
  update_lut_size();
  return {};
}

void CLutSquareInput::update_lut_size() {
  const std::shared_ptr<TextureHolder>& texture = get_texture();
  if (!texture) {
    lut_size_ = 0;
    return;
  }
  // Cube root of the side, rounded: a side of 512 gives 8 and so lut_size_ 64; lround absorbs the
  // single-precision error of pow with the float exponent.
  const auto n =
      static_cast<std::uint32_t>(std::lround(std::pow(static_cast<float>(texture->get_width()), 0.333333343f)));
  lut_size_ = n * n;
}

}  // namespace morvalen
