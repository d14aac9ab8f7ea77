// Crop, flip and quarter turn of a texture into a new texture.
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Error.h"
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/Crop.h"
#include "shaders/abi/filters/Flip.h"
#include "shaders/abi/filters/Rotate90.h"

namespace morvalen {

namespace {

using Texture = std::shared_ptr<TextureHolder>;

// Copies the source's whole description, label included, and changes only the pixel format. A null
// source throws std::invalid_argument naming the operation.
TextureDesc desc_of(const std::shared_ptr<TextureHolder>& source, TextureDesc::PixelFormat format, const char* what) {
  if (!source) throw std::invalid_argument(std::string(what) + " needs a source texture");
  TextureDesc desc = source->get_desc();
  desc.pixel_format = format;
  return desc;
}

// Runs `kernel_name` from the source into a new texture of `desc`; `bind(encoder, source,
// destination)` binds the function's arguments.
template <typename Bind>
std::shared_ptr<TextureHolder> transformed(const std::shared_ptr<TextureHolder>& source, const TextureDesc& desc,
                                           const std::string& kernel_name, const Bind& bind) {
  // Runs on the source's queue with WAIT_UNTIL_COMPLETED, so the destination has been written when
  // transformed returns.
  Function function(source->get_command_queue(), kernel_name, Command::WAIT_UNTIL_COMPLETED, "");
  std::shared_ptr<TextureHolder> destination = TextureHolder::Make(source->get_command_queue(), desc, nullptr, false);
  // The size returned to execute is the destination's width, height and depth, or all zeros for a
  // null destination.
  function.execute([&](CommandEncoder& encoder) {
    bind(encoder, source, destination);
    return destination
               ? CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()}
               : CommandEncoder::Size{0, 0, 0};
  });
  return destination;
}

// NaN fails both comparisons, so it is refused as well.
bool is_fraction(float f) { return f >= 0.0f && f <= 1.0f; }

}  // namespace

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source, float left,
                                                   float right, float top, float bottom,
                                                   TextureDesc::PixelFormat format) {
  TextureDesc desc = desc_of(source, format, "Crop");
  // Checked after desc_of, so a null source throws before the fractions are looked at.
  if (!is_fraction(left) || !is_fraction(right) || !is_fraction(top) || !is_fraction(bottom)) {
    throw std::invalid_argument(
        error_string("Crop fractions %g, %g, %g, %g are not all in [0, 1]", left, right, top, bottom));
  }
  const float w = static_cast<float>(desc.width);
  const float h = static_cast<float>(desc.height);
  // A 1000 × 800 source with left 0.1, right 0.2, top 0 and bottom 0.25 gives a width of about
  // 0.7·1000 = 700 and a height of 0.75·800 = 600.
  const float width = (1.0f - left - right) * w;
  const float height = (1.0f - top - bottom) * h;
  // Less than one texel, a negative size among them.
  if (!(width >= 1.0f) || !(height >= 1.0f)) return nullptr;
  // Truncates toward zero: 700.9 texels give 700.
  desc.width = static_cast<std::size_t>(width);
  desc.height = static_cast<std::size_t>(height);
  // The corner of the kept rectangle in source texels, truncated: left 0.1 of a width of 1000
  // gives x = 100.
  const int x = static_cast<int>(w * left);
  const int y = static_cast<int>(h * top);
  namespace crop = shaders::abi::crop;
  return transformed(source, desc, crop::name, [&](CommandEncoder& encoder, const Texture& from, const Texture& to) {
    encoder.set(from, crop::source);
    encoder.set(to, crop::destination);
    encoder.set(x, crop::x);
    encoder.set(y, crop::y);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source, float left,
                                                   float right, float top, float bottom) {
  // Keeps the source's format. A null source goes on with rgba32float only to reach desc_of, which
  // throws.
  return Crop(source, left, right, top, bottom, source ? source->get_pixel_format() : TextureDesc::rgba32float);
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode,
                                                   TextureDesc::PixelFormat format) {
  const TextureDesc desc = desc_of(source, format, "Flip");
  namespace flip = shaders::abi::flip;
  return transformed(source, desc, flip::name, [&](CommandEncoder& encoder, const Texture& from, const Texture& to) {
    encoder.set(from, flip::source);
    encoder.set(to, flip::destination);
    // Each bit of the mode becomes its own flag: flip_both (3) sets both, and flip_none sets
    // neither.
    encoder.set(static_cast<bool>(mode & flip_horizontal), flip::horizontal);
    encoder.set(static_cast<bool>(mode & flip_vertical), flip::vertical);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source, FlipMode mode) {
  return Flip(source, mode, source ? source->get_pixel_format() : TextureDesc::rgba32float);
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode,
                                                       TextureDesc::PixelFormat format) {
  // Checked before the source, so an invalid mode throws even when the source is null.
  shaders::abi::checked_mode<std::invalid_argument>(shaders::abi::rotate90::modes, mode, error_string("Rotation mode"));
  TextureDesc desc = desc_of(source, format, "Rotate90");
  if (mode != rotate_none) {
    // A 1D texture of width 256 becomes 1 × 256 when turned, and is retyped as 2D because its
    // height is no longer 1.
    std::swap(desc.width, desc.height);
    if (desc.type == TextureDesc::type_1d && desc.height != 1) desc.type = TextureDesc::type_2d;
  }
  namespace rotate90 = shaders::abi::rotate90;
  return transformed(source, desc, rotate90::name,
                     [&](CommandEncoder& encoder, const Texture& from, const Texture& to) {
                       encoder.set(from, rotate90::source);
                       encoder.set(to, rotate90::destination);
                       encoder.set(static_cast<int>(mode), rotate90::mode);
                     });
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source,
                                                       Rotate90Mode mode) {
  return Rotate90(source, mode, source ? source->get_pixel_format() : TextureDesc::rgba32float);
}

}  // namespace morvalen
