/*
 * Forwards each TextureIO call to a shared implementation object that owns the queue, the pixel
 * format and the current texture. Vector inputs are viewed as byte spans so their length can be
 * checked, pointer inputs go through unchecked, and the single-size forms are refused. The static
 * image_to_data decodes without any device, using the largest side any device allows as its limit.
 * The stream operator reads a whole stream as one encoded image.
 */
#include "gpu/TextureInput.h"

#include <ios>
#include <iterator>
#include <span>

#include "gpu/ImageDecoding.h"
#include "gpu/TextureInputImpl.h"

namespace morvalen {

TextureInput::TextureInput(const void* command_queue, TextureDesc::PixelFormat format)
    : impl_(std::make_shared<impl::TextureInput>(command_queue, format)) {}

TextureInput::~TextureInput() = default;

// Returns a reference into the implementation, so a texture assigned through it is the one later
// loads replace.
std::shared_ptr<TextureHolder>& TextureInput::get_texture() { return impl_->texture_; }
const std::shared_ptr<TextureHolder>& TextureInput::get_texture() const { return impl_->texture_; }

Error TextureInput::load_from_image(const std::vector<std::uint8_t>& image) { return impl_->load_from_image(image); }

Error TextureInput::image_to_data(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& out,
                                  std::size_t& width, std::size_t& height, std::size_t& channels) {
  return image_to_data(image, impl_->pixel_format_, out, width, height, channels);
}

Error TextureInput::load_from_image(const std::uint8_t* bytes, std::size_t length) {
  // A null pointer is passed on as an empty vector rather than dereferenced; otherwise `length`
  // bytes are copied.
  return load_from_image(bytes ? std::vector<std::uint8_t>(bytes, bytes + length) : std::vector<std::uint8_t>());
}

Error TextureInput::load_from_native_image(const void* image) { return impl_->load_from_native_image(image); }

Error TextureInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height,
                                   std::size_t depth) {
  // The span length is in bytes: 100 floats give 400 bytes, exactly enough for a 5 × 5 × 1
  // rgba32float texture (5·5·4 channels·4 bytes = 400).
  return impl_->load_from_data(std::as_bytes(std::span(data)), width, height, depth);
}

Error TextureInput::load_from_data(const std::vector<float>& data, std::size_t width, std::size_t height) {
  return load_from_data(data, width, height, 1);
}

Error TextureInput::load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height) {
  // The bytes are passed as they are, so for an rgba32float input this vector needs four bytes per
  // channel, not one.
  return impl_->load_from_data(std::as_bytes(std::span(data)), width, height, 1);
}

Error TextureInput::load_from_data(const std::vector<float>&, std::size_t) {
  return Error(CommonError::unsupported_format);
}

Error TextureInput::load_from_data(float* data, std::size_t width, std::size_t height, std::size_t depth) {
  return impl_->load_from_data(data, width, height, depth);
}

Error TextureInput::load_from_data(float* data, std::size_t width, std::size_t height) {
  return load_from_data(data, width, height, 1);
}

Error TextureInput::load_from_data(float*, std::size_t) { return Error(CommonError::unsupported_format); }

Error TextureInput::image_to_data(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat format,
                                  std::vector<std::uint8_t>& out, std::size_t& width, std::size_t& height,
                                  std::size_t& channels) {
  // Zeroed first, so that every early return leaves them 0.
  width = 0;
  height = 0;
  channels = 0;
  cv::Mat mat;
  // Without a device, the limits of the largest texture any device makes.
  constexpr TextureInfo limits{max_texture_side, max_texture_side, max_texture_side};
  if (Error error = impl::decode_image(image, format, limits, mat)) return error;
  // A non-continuous matrix has gaps between its rows; cloning packs it, so the single copy below
  // covers exactly rows × cols pixels.
  if (!mat.isContinuous()) mat = mat.clone();
  // total() counts pixels and elemSize() the bytes of one pixel: a 2 × 3 image of four floats
  // copies 6 × 16 = 96 bytes.
  out.assign(mat.data, mat.data + mat.total() * mat.elemSize());
  width = static_cast<std::size_t>(mat.cols);
  height = static_cast<std::size_t>(mat.rows);
  channels = static_cast<std::size_t>(mat.channels());
  return {};
}

std::istream& operator>>(std::istream& stream, TextureInput& input) {
  // An input without an implementation leaves the stream unread.
  if (!input.impl_) return stream;
  // Consumes the stream to its end whether or not the decoding then succeeds.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  if (Error error = input.impl_->load_from_image(bytes))
    throw std::ios_base::failure(error.message(), std::io_errc::stream);
  return stream;
}

}  // namespace morvalen
