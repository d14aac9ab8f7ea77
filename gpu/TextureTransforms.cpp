// Crop, flip and quarter turn of a texture into a new texture.
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Error.h"
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"

namespace morvalen {

namespace {

TextureDesc desc_of(const std::shared_ptr<TextureHolder>& source, TextureDesc::PixelFormat format, const char* what) {
  if (!source) throw std::invalid_argument(std::string(what) + " needs a source texture");
  TextureDesc desc = source->get_desc();
  desc.pixel_format = format;
  return desc;
}

// Runs `kernel_name` from the source into a new texture of `desc`, binding the function's own
// arguments from index 2 with `bind`.
template <typename Bind>
std::shared_ptr<TextureHolder> transformed(const std::shared_ptr<TextureHolder>& source, const TextureDesc& desc,
                                           const std::string& kernel_name, const Bind& bind) {
  Function function(source->get_command_queue(), kernel_name, Command::WAIT_UNTIL_COMPLETED, "");
  std::shared_ptr<TextureHolder> destination = TextureHolder::Make(source->get_command_queue(), desc, nullptr, false);
  function.execute([&](CommandEncoder& encoder) {
    encoder.set(source, 0);
    encoder.set(destination, 1);
    bind(encoder);
    return destination
               ? CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()}
               : CommandEncoder::Size{0, 0, 0};
  });
  return destination;
}

bool is_fraction(float f) { return f >= 0.0f && f <= 1.0f; }

}  // namespace

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source, float left,
                                                   float right, float top, float bottom,
                                                   TextureDesc::PixelFormat format) {
  TextureDesc desc = desc_of(source, format, "Crop");
  if (!is_fraction(left) || !is_fraction(right) || !is_fraction(top) || !is_fraction(bottom)) {
    throw std::invalid_argument(
        error_string("Crop fractions %g, %g, %g, %g are not all in [0, 1]", left, right, top, bottom));
  }
  const float w = static_cast<float>(desc.width);
  const float h = static_cast<float>(desc.height);
  const float width = (1.0f - left - right) * w;
  const float height = (1.0f - top - bottom) * h;
  // Less than one texel, a negative size among them.
  if (!(width >= 1.0f) || !(height >= 1.0f)) return nullptr;
  desc.width = static_cast<std::size_t>(width);
  desc.height = static_cast<std::size_t>(height);
  const int x = static_cast<int>(w * left);
  const int y = static_cast<int>(h * top);
  return transformed(source, desc, "kernel_crop", [&](CommandEncoder& encoder) {
    encoder.set(x, 2);
    encoder.set(y, 3);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source, float left,
                                                   float right, float top, float bottom) {
  return Crop(source, left, right, top, bottom, source ? source->get_pixel_format() : TextureDesc::rgba32float);
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode,
                                                   TextureDesc::PixelFormat format) {
  const TextureDesc desc = desc_of(source, format, "Flip");
  return transformed(source, desc, "kernel_flip", [&](CommandEncoder& encoder) {
    encoder.set(static_cast<bool>(mode & 1u), 2);
    encoder.set(static_cast<bool>((mode >> 1) & 1u), 3);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode) {
  return Flip(source, mode, source ? source->get_pixel_format() : TextureDesc::rgba32float);
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode,
                                                       TextureDesc::PixelFormat format) {
  if (mode != rotate_none && mode != rotate_clockwise && mode != rotate_counterclockwise) {
    throw std::invalid_argument(error_string("Rotation mode %d is not 0, 1 or 2", static_cast<int>(mode)));
  }
  TextureDesc desc = desc_of(source, format, "Rotate90");
  if (mode != rotate_none) {
    std::swap(desc.width, desc.height);
    if (desc.type == TextureDesc::type_1d && desc.height != 1) desc.type = TextureDesc::type_2d;
  }
  return transformed(source, desc, "kernel_rotate90",
                     [&](CommandEncoder& encoder) { encoder.set(static_cast<int>(mode), 2); });
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source,
                                                       Rotate90Mode mode) {
  return Rotate90(source, mode, source ? source->get_pixel_format() : TextureDesc::rgba32float);
}

}  // namespace morvalen
