/*
 * Loads textures for the texture input. Encoded images are decoded into a matrix of the input's
 * pixel format and packed into bytes. Those bytes take the checked raw-data path, which validates
 * their length before a four-channel texture is built. Every path ends in replace_texture, which
 * turns an exception or a null result into an Error and swaps in the new texture only on success,
 * so a failed load keeps the old one. The size getters read the current texture and throw
 * std::runtime_error when none is loaded.
 */
#include "gpu/TextureInputImpl.h"

#include <exception>
#include <stdexcept>

#include "gpu/ImageDecoding.h"
#include "gpu/TextureHolder.h"

namespace morvalen::impl {

TextureInput::TextureInput(const void* command_queue, TextureDesc::PixelFormat format)
    : morvalen::Command(command_queue, true), pixel_format_(format) {}

TextureInput::~TextureInput() = default;

TextureDesc TextureInput::desc_for(std::size_t width, std::size_t height, std::size_t depth) const {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.channels = 4;
  desc.pixel_format = pixel_format_;
  // Depth 2 or more gives 3D; otherwise any height but 1 gives 2D. So 1 × 1 × 1 is 1D, and a 4 × 0
  // × 1 request is 2D.
  desc.type = depth >= 2 ? TextureDesc::type_3d : (height != 1 ? TextureDesc::type_2d : TextureDesc::type_1d);
  desc.mem_flags = MemoryDesc::read_write;
  return desc;
}

template <typename Make>
Error TextureInput::replace_texture(const Make& make) {
  std::shared_ptr<TextureHolder> texture;
  try {
    // An exception derived from std::exception becomes code exception_caught with its message, and
    // texture_ stays as it was.
    texture = make();
  } catch (const std::exception& e) {
    return Error(CommonError::exception_caught, e.what());
  }
  // A null result counts as a failure too, so texture_ is never replaced by an empty pointer here.
  if (!texture) {
    return Error(CommonError::unsupported_format, error_string("Texture could not be created from the image"));
  }
  texture_ = std::move(texture);
  return {};
}

Error TextureInput::load_from_image(const std::vector<std::uint8_t>& image) {
  if (pixel_format_ == TextureDesc::rgba32uint) {
    return Error(CommonError::unsupported_format, error_string("Images cannot be decoded into rgba32uint textures"));
  }
  cv::Mat mat;
  // Decoded against this device's limits for 2D textures.
  if (Error error = decode_image(image, pixel_format_, get_texture_info(TextureDesc::type_2d), mat)) return error;
  try {
    // Half-float textures hold the float values.
    if (pixel_format_ == TextureDesc::rgba16float) mat.convertTo(mat, CV_16FC4);
    if (!mat.isContinuous()) mat = mat.clone();
  } catch (const std::exception& e) {
    return Error(CommonError::exception_caught, e.what());
  }
  // The span borrows mat's buffer; mat stays alive until load_from_data has returned.
  const std::span<std::byte const> texels(reinterpret_cast<const std::byte*>(mat.data), mat.total() * mat.elemSize());
  return load_from_data(texels, static_cast<std::size_t>(mat.cols), static_cast<std::size_t>(mat.rows), 1);
}

Error TextureInput::load_from_data(std::span<std::byte const> texels, std::size_t width, std::size_t height,
                                   std::size_t depth) {
  // Multiplies the bytes per texel by width, height and depth, stopping at the first product that
  // overflows. An rgba8 texture of 640 × 480 × 1 needs 4·640·480 = 1 228 800 bytes.
  std::size_t needed = bytes_per_channel(pixel_format_) * 4;
  if (__builtin_mul_overflow(needed, width, &needed) || __builtin_mul_overflow(needed, height, &needed) ||
      __builtin_mul_overflow(needed, depth, &needed)) {
    return Error(CommonError::out_of_range,
                 error_string("Texture size %zu x %zu x %zu is out of range", width, height, depth));
  }
  // Only shorter data is refused here; longer data passes this check.
  if (texels.size() < needed) {
    return Error(CommonError::out_of_range,
                 error_string("Texture data of %zu bytes is shorter than the %zu bytes of a %zu x %zu x %zu texture",
                              texels.size(), needed, width, height, depth));
  }
  const TextureDesc desc = desc_for(width, height, depth);
  return replace_texture([&] { return TextureHolder::Make(get_command_queue(), desc, texels); });
}

Error TextureInput::load_from_data(const float* data, std::size_t width, std::size_t height, std::size_t depth) {
  // A null pointer is refused; a non-null one cannot be checked for length.
  if (!data) return Error(CommonError::out_of_range, error_string("No texture data"));
  const TextureDesc desc = desc_for(width, height, depth);
  return replace_texture([&] { return TextureHolder::Make(get_command_queue(), desc, data, false); });
}

Error TextureInput::load_from_native_image(const void*) {
  return Error(CommonError::unsupported_format, error_string("Native images are not supported on this platform"));
}

namespace {

// The getters return plain sizes and have no Error to report, so an input without a texture
// throws.
const TextureHolder& loaded(const std::shared_ptr<TextureHolder>& texture) {
  if (!texture) throw std::runtime_error("The texture input holds no texture");
  return *texture;
}

}  // namespace

std::size_t TextureInput::get_width() const { return loaded(texture_).get_width(); }
std::size_t TextureInput::get_height() const { return loaded(texture_).get_height(); }
std::size_t TextureInput::get_depth() const { return loaded(texture_).get_depth(); }
std::size_t TextureInput::get_channels() const { return loaded(texture_).get_channels(); }
std::size_t TextureInput::get_length() const { return loaded(texture_).get_length(); }

}  // namespace morvalen::impl
