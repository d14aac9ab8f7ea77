/*
 * Checks blit requests and records them as commands in the owning command buffer; nothing is
 * copied until that buffer is committed and runs them. Every call first requires the encoder to be
 * open, between the command buffer's begin and end_encoding, then reports bad arguments through
 * validation_failure, naming the call. Recorded commands hold the texture and buffer through
 * shared_from_this, so both stay alive until the command buffer is gone, and both must already be
 * owned by a shared_ptr.
 */
#include "mtl/BlitCommandEncoder.h"

#include <string>

#include "mtl/Buffer.h"
#include "mtl/CommandBuffer.h"
#include "mtl/Texture.h"
#include "mtl/Validation.h"

namespace morvalen::mtl {

namespace {

// The bytes a region of `size` texels spans in a buffer laid out with these strides.
std::size_t span_in_buffer(const Size& size, std::size_t bytes_per_texel, std::size_t bytes_per_row,
                           std::size_t bytes_per_image) {
  if (size.width == 0 || size.height == 0 || size.depth == 0) return 0;
  // The last row takes only its texels, not a full row stride, and the last image only its rows:
  // 4x2x1 texels of 4 bytes with 32 bytes per row span 1*32 + 4*4 = 48 bytes, not 64.
  return (size.depth - 1) * bytes_per_image + (size.height - 1) * bytes_per_row + size.width * bytes_per_texel;
}

void check_copy(const Texture* texture, std::size_t slice, std::size_t level, const Origin& origin, const Size& size,
                const Buffer* buffer, std::size_t offset, std::size_t bytes_per_row, std::size_t bytes_per_image,
                const char* call) {
  const std::string where = std::string(call) + ": ";
  if (!texture || !buffer) validation_failure(where + "missing texture or buffer");
  if (slice != 0 || level != 0) validation_failure(where + "level and slice must be 0");
  if (!texture->contains(origin, size)) validation_failure(where + "region outside the texture");
  const std::size_t step = bytes_per_texel(texture->pixel_format());
  // A stride is only used to step to the next row or image, so a single-row or single-image copy
  // may pass any stride, even 0.
  if (size.height > 1 && bytes_per_row < size.width * step)
    validation_failure(where + "bytes per row shorter than a row");
  if (size.depth > 1 && bytes_per_image < bytes_per_row * size.height) {
    validation_failure(where + "bytes per image shorter than an image");
  }
  const std::size_t span = span_in_buffer(size, step, bytes_per_row, bytes_per_image);
  // The offset is tested first so that length minus offset cannot wrap, and the span is compared
  // with the room left rather than added to the offset, which could overflow.
  if (offset > buffer->length() || span > buffer->length() - offset) {
    validation_failure(where + "the copy needs " + std::to_string(span) + " bytes from offset " +
                       std::to_string(offset) + " of a buffer of " + std::to_string(buffer->length()));
  }
}

}  // namespace

void BlitCommandEncoder::check_open(const char* call) const {
  if (!open_) validation_failure(std::string(call) + " on an ended blit encoder");
}

void BlitCommandEncoder::copy_from_buffer(Buffer* source, std::size_t source_offset, std::size_t source_bytes_per_row,
                                          std::size_t source_bytes_per_image, const Size& source_size,
                                          Texture* destination, std::size_t destination_slice,
                                          std::size_t destination_level, const Origin& destination_origin) {
  check_open("copy_from_buffer");
  check_copy(destination, destination_slice, destination_level, destination_origin, source_size, source, source_offset,
             source_bytes_per_row, source_bytes_per_image, "copy_from_buffer");
  // Here the buffer is the source and source_size is the region written into the texture at
  // destination_origin; check_copy takes the texture first in both directions.
  owner_.record(CopyBufferToTexture{source->shared_from_this(), source_offset, source_bytes_per_row,
                                    source_bytes_per_image, source_size, destination->shared_from_this(),
                                    destination_origin});
}

void BlitCommandEncoder::copy_from_texture(Texture* source, std::size_t source_slice, std::size_t source_level,
                                           const Origin& source_origin, const Size& source_size, Buffer* destination,
                                           std::size_t destination_offset, std::size_t destination_bytes_per_row,
                                           std::size_t destination_bytes_per_image) {
  check_open("copy_from_texture");
  check_copy(source, source_slice, source_level, source_origin, source_size, destination, destination_offset,
             destination_bytes_per_row, destination_bytes_per_image, "copy_from_texture");
  owner_.record(CopyTextureToBuffer{source->shared_from_this(), source_origin, source_size,
                                    destination->shared_from_this(), destination_offset, destination_bytes_per_row,
                                    destination_bytes_per_image});
}

void BlitCommandEncoder::synchronize_texture(Texture* texture, std::size_t slice, std::size_t level) {
  check_open("synchronize_texture");
  if (!texture) validation_failure("synchronize_texture: no texture");
  if (slice != 0 || level != 0) validation_failure("synchronize_texture: level and slice must be 0");
  // Only its place in the order matters: the texture is retained, but running the command does
  // nothing.
  owner_.record(Synchronize{texture->shared_from_this()});
}

void BlitCommandEncoder::synchronize_resource(Buffer* buffer) {
  check_open("synchronize_resource");
  if (!buffer) validation_failure("synchronize_resource: no resource");
  owner_.record(Synchronize{buffer->shared_from_this()});
}

void BlitCommandEncoder::end_encoding() {
  check_open("end_encoding");
  // Clearing the owner's encoding flag lets the command buffer open another encoder or be
  // committed; a second end_encoding is reported by check_open.
  open_ = false;
  owner_.encoder_ended();
}

}  // namespace morvalen::mtl
