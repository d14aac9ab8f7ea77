/*
 * Implements a texture over one flat byte store: a row holds width times texel-size bytes, an
 * image holds height rows, and images follow each other by z. The CPU copies replace_region and
 * get_bytes first pass check_cpu_access, which throws ValidationError on the first broken rule.
 * They then copy one row per memcpy, stepping the caller's buffer by the caller's pitches and the
 * texture by its own packed pitches. argument() hands the same store and pitches to shader code.
 */
#include "mtl/Texture.h"

#include <cstring>
#include <string>

#include "mtl/Validation.h"

namespace morvalen::mtl {

Texture::Texture(std::shared_ptr<Device> device, const TextureDescriptor& descriptor, Storage storage)
    : device_(std::move(device)),
      descriptor_(descriptor),
      storage_(std::move(storage)),
      bytes_per_row_(descriptor.width * bytes_per_texel(descriptor.pixel_format)),
      bytes_per_image_(bytes_per_row_ * descriptor.height) {}

bool Texture::contains(const Origin& origin, const Size& size) const {
  const auto fits = [](std::size_t start, std::size_t extent, std::size_t limit) {
    // Written as extent <= limit - start rather than start + extent <= limit, so a huge origin or
    // size cannot wrap around; start <= limit keeps the subtraction from going below zero.
    // Example: start 2, extent 3, limit 4 gives 3 <= 2, which is false.
    return start <= limit && extent <= limit - start;
  };
  return fits(origin.x, size.width, width()) && fits(origin.y, size.height, height()) &&
         fits(origin.z, size.depth, depth());
}

// replace_region uses this to decide whether the pending clear may be skipped.
bool Texture::is_whole(const Origin& origin, const Size& size) const {
  return origin.x == 0 && origin.y == 0 && origin.z == 0 && size.width == width() && size.height == height() &&
         size.depth == depth();
}

void Texture::check_cpu_access(const Region& region, std::size_t level, std::size_t slice, const void* bytes,
                               std::size_t bytes_per_row, std::size_t bytes_per_image, const char* call) const {
  const std::string where = std::string(call) + ": ";
  // The checks run in this order, and the first one that fails throws, so its message is the one
  // reported.
  if (storage_mode() == StorageMode::private_) validation_failure(where + "the texture has private storage");
  if (!bytes) validation_failure(where + "no bytes");
  if (level != 0 || slice != 0) validation_failure(where + "level and slice must be 0");
  if (!contains(region.origin, region.size)) validation_failure(where + "region outside the texture");
  const std::size_t row = region.size.width * bytes_per_texel(pixel_format());
  // The row pitch is checked only when more than one row is copied. Example: width 4 with 4-byte
  // texels needs 16 bytes per row, so a pitch of 12 with height 2 fails.
  if (region.size.height > 1 && bytes_per_row < row) validation_failure(where + "bytes per row shorter than a row");
  // The image pitch is checked only when more than one image is copied; it must hold height rows
  // of the caller's pitch.
  if (region.size.depth > 1 && bytes_per_image < bytes_per_row * region.size.height) {
    validation_failure(where + "bytes per image shorter than an image");
  }
}

void Texture::replace_region(const Region& region, std::size_t level, std::size_t slice, const void* bytes,
                             std::size_t bytes_per_row, std::size_t bytes_per_image) {
  check_cpu_access(region, level, slice, bytes, bytes_per_row, bytes_per_image, "replace_region");
  // Only a copy covering every texel skips the pending clear; a partial region leaves the clear
  // pending, so the texels it does not cover still read as zeros.
  if (is_whole(region.origin, region.size)) skip_pending_clear();
  const std::size_t step = bytes_per_texel(pixel_format());
  const std::size_t row = region.size.width * step;
  const auto* source = static_cast<const std::byte*>(bytes);
  for (std::size_t z = 0; z < region.size.depth; ++z) {
    for (std::size_t y = 0; y < region.size.height; ++y) {
      // Example: origin (1,2,0), a 4-byte texel and a 16-byte row give offset 2*16 + 1*4 = 36.
      std::byte* target = gpu_contents() + (region.origin.z + z) * bytes_per_image_ +
                          (region.origin.y + y) * bytes_per_row_ + region.origin.x * step;
      // The source side advances by the caller's pitches, which may be wider than the packed row
      // that is copied.
      std::memcpy(target, source + z * bytes_per_image + y * bytes_per_row, row);
    }
  }
}

void Texture::replace_region(const Region& region, std::size_t level, const void* bytes, std::size_t bytes_per_row) {
  // The derived image pitch of bytes_per_row times height exactly meets the minimum that
  // check_cpu_access demands.
  replace_region(region, level, 0, bytes, bytes_per_row, bytes_per_row * region.size.height);
}

void Texture::get_bytes(void* bytes, std::size_t bytes_per_row, std::size_t bytes_per_image, const Region& region,
                        std::size_t level, std::size_t slice) const {
  check_cpu_access(region, level, slice, bytes, bytes_per_row, bytes_per_image, "get_bytes");
  const std::size_t step = bytes_per_texel(pixel_format());
  const std::size_t row = region.size.width * step;
  auto* target = static_cast<std::byte*>(bytes);
  for (std::size_t z = 0; z < region.size.depth; ++z) {
    for (std::size_t y = 0; y < region.size.height; ++y) {
      const std::byte* source = gpu_contents() + (region.origin.z + z) * bytes_per_image_ +
                                (region.origin.y + y) * bytes_per_row_ + region.origin.x * step;
      std::memcpy(target + z * bytes_per_image + y * bytes_per_row, source, row);
    }
  }
}

void Texture::get_bytes(void* bytes, std::size_t bytes_per_row, const Region& region, std::size_t level) const {
  // Same derivation as the 2D replace_region: slice 0 and an image pitch of rows times height.
  get_bytes(bytes, bytes_per_row, bytes_per_row * region.size.height, region, level, 0);
}

shaders::TextureArgument Texture::argument() const {
  // The sizes are cast to 32 bits, the width of these fields in the shader argument.
  return shaders::TextureArgument{gpu_contents(),
                                  static_cast<std::uint32_t>(pixel_format()),
                                  static_cast<std::uint32_t>(texture_type()),
                                  usage(),
                                  static_cast<std::uint32_t>(width()),
                                  static_cast<std::uint32_t>(height()),
                                  static_cast<std::uint32_t>(depth()),
                                  bytes_per_row_,
                                  bytes_per_image_};
}

}  // namespace morvalen::mtl
