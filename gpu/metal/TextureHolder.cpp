/*
 * Builds Metal textures for GPU-layer texture descriptions, or wraps an existing host Metal
 * texture, and moves texel data between them and host memory or device buffers. Both constructors
 * fill desc_ and a shared TextureItem holding the texture and the description's hash, and every
 * later method reaches the texture through item_. Copies and synchronisation go through blit,
 * which records one blit pass on a new command buffer of the holder's queue. Host-side writes and
 * reads are paired with a waited synchronise pass. The storage mode chosen in descriptor_for
 * decides which paths are open: private storage refuses host writes and reads.
 */
#include "gpu/metal/TextureHolder.h"

#include <stdexcept>

#include "common/Log.h"
#include "common/OutOfMemory.h"
#include "gpu/metal/Handles.h"
#include "gpu/metal/TextureFormats.h"
#include "mtl/CommandBuffer.h"
#include "mtl/TextureDescriptor.h"

namespace morvalen::metal {

namespace {

// Storage follows the memory flags: device_private textures get private storage and are usable by
// shaders and as render targets. Any other texture is shared on a unified-memory device and
// managed otherwise, with its shader usage taken from the read/write flags. Exactly one mip level
// and one array slice are made.
mtl::TextureDescriptor descriptor_for(const TextureDesc& desc, bool unified_memory) {
  mtl::TextureDescriptor descriptor;
  descriptor.width = desc.width;
  descriptor.height = desc.height;
  descriptor.depth = desc.depth;
  descriptor.array_length = 1;
  descriptor.mipmap_level_count = 1;
  descriptor.cpu_cache_mode = mtl::CPUCacheMode::default_cache;
  if (desc.mem_flags & MemoryDesc::device_private) {
    descriptor.storage_mode = mtl::StorageMode::private_;
    descriptor.usage = mtl::usage::shader_read | mtl::usage::shader_write | mtl::usage::render_target;
  } else {
    // Managed storage keeps a host copy that only catches up with GPU writes after a synchronise
    // pass, which is why upload and get_contents run one.
    if (unified_memory) {
      descriptor.storage_mode = mtl::StorageMode::shared;
      descriptor.set_resource_options(mtl::resource_options::storage_mode_shared);
    } else {
      descriptor.storage_mode = mtl::StorageMode::managed;
    }
    // The usage bits accumulate, so several flags together give their union; with none of the
    // three set, the texture gets no shader usage.
    if (desc.mem_flags & MemoryDesc::read_only) descriptor.usage |= mtl::usage::shader_read;
    if (desc.mem_flags & MemoryDesc::write_only) descriptor.usage |= mtl::usage::shader_read;
    if (desc.mem_flags & MemoryDesc::read_write) descriptor.usage |= mtl::usage::shader_read | mtl::usage::shader_write;
  }
  descriptor.allow_gpu_optimized_contents = false;
  descriptor.pixel_format = metal_pixel_format(desc.pixel_format);
  descriptor.texture_type = metal_texture_type(desc.type);
  return descriptor;
}

// Gives the extent one pass copies. A 1D texture is one row and a 2D texture one image, whatever
// its height or depth fields hold: a 2D desc of 64x32x8 gives 64x32x1.
mtl::Size region_size(const TextureDesc& desc) {
  switch (desc.type) {
    case TextureDesc::type_1d:
      return {desc.width, 1, 1};
    case TextureDesc::type_2d:
      return {desc.width, desc.height, 1};
    case TextureDesc::type_3d:
      return {desc.width, desc.height, desc.depth};
  }
  // Reached only for a type value outside the three cases, which is then treated as 2D.
  return {desc.width, desc.height, 1};
}

// A holder wrapped on a null queue (the pool lends one when every queue is out) has nothing to
// synchronise or copy with.
Error no_queue_error() { return Error(CommonError::not_accessible, error_string("Texture has no command queue")); }

// One blit pass on a new command buffer of the queue, committed; waited for when asked.
template <typename Encode>
void blit(const void* command_queue, const Encode& encode, bool wait) {
  // Each call makes its own command buffer, so a copy and the synchronise after it are two
  // separately committed buffers on the same queue.
  const auto buffer = queue_of(command_queue)->command_buffer();
  mtl::BlitCommandEncoder& encoder = buffer->blit_command_encoder();
  // If encoding throws, the encoder is still ended before the exception propagates, and the buffer
  // is never committed.
  try {
    encode(encoder);
  } catch (...) {
    encoder.end_encoding();
    throw;
  }
  encoder.end_encoding();
  buffer->commit();
  // Without wait, the call returns once the work is committed, not once it is done.
  if (wait) buffer->wait_until_completed();
}

}  // namespace

// The hash is taken from the description before the texture exists and is stored with it in the
// item. A size over the per-type limits is refused before the device is asked.
TextureHolder::TextureHolder(const void* command_queue, const TextureDesc& desc, const void* data,
                             bool data_is_device_buffer, std::size_t data_length)
    : Context(command_queue), desc_(desc) {
  const std::size_t hash = desc_.get_hash();
  const TextureInfo limits = get_texture_info(desc_.type);
  if (desc_.width > limits.max_width || desc_.height > limits.max_height || desc_.depth > limits.max_depth) {
    const std::string text = texture_size_limit_message;
    log::error(true, "Metal make texture limit error: %s", text.c_str());
    throw texture::memory_exception(text);
  }
  mtl::Device* device = get_device();
  const mtl::TextureDescriptor descriptor = descriptor_for(desc_, has_unified_memory());
  // With no device there is nothing to ask, and the null texture leads to the plain runtime error
  // below.
  auto texture = device ? device->new_texture(descriptor) : nullptr;
  if (!texture) {
    constexpr const char* refused = "Unable to create texture";
    // A device that accepts the descriptor but still returns no texture is reported as out of
    // memory. A refused descriptor or a missing device gives a plain runtime error.
    if (device && device->valid(descriptor)) throw texture::out_of_memory(for_want_of_memory(refused));
    throw std::runtime_error(refused);
  }
  item_ = std::make_shared<TextureItem>(TextureItem{hash, std::move(texture)});
  // Data is optional; without it the texture keeps whatever contents the device gave it.
  if (data) upload(data, data_is_device_buffer, data_length);
}

// The host texture is shared, not copied: the item becomes another owner of it, so it stays alive
// while the holder lives.
TextureHolder::TextureHolder(const void* command_queue, const void* host_texture) : Context(command_queue) {
  if (!host_texture) throw std::runtime_error("Unable to wrap a null texture");
  mtl::Texture* texture = texture_of(host_texture);
  item_ = std::make_shared<TextureItem>(TextureItem{0, texture->shared_from_this()});
  // Type and format are checked after the item is made. A refusal throws, so no holder of an
  // unsupported texture is ever constructed.
  const auto type = wrapped_texture_type(texture->texture_type());
  if (!type) throw std::runtime_error("Unsupported texture type");
  const auto format = wrapped_pixel_format(texture->pixel_format());
  if (!format) throw std::runtime_error("Unsupported texture pixel format");
  desc_.type = *type;
  desc_.pixel_format = *format;
  desc_.width = texture->width();
  desc_.height = texture->height();
  desc_.depth = texture->depth();
  // Wrapped textures always count four channels, matching the rgba formats wrapped_pixel_format
  // returns.
  desc_.channels = 4;
  // The hash is set only now, since it depends on the description just filled in from the texture.
  item_->hash = desc_.get_hash();
}

std::size_t TextureHolder::bytes_per_row() const {
  // For example, with 4 bytes per channel, 4 channels and a width of 1920, this gives 30720 bytes.
  return bytes_per_channel(desc_.pixel_format) * desc_.channels * desc_.width;
}

std::size_t TextureHolder::bytes_per_image() const {
  // A 1D texture's image is one row; any other image has height rows, e.g. 30720 x 1080 = 33177600
  // bytes.
  return bytes_per_row() * (desc_.type == TextureDesc::type_1d ? 1 : desc_.height);
}

void TextureHolder::upload(const void* data, bool data_is_device_buffer, std::size_t data_length) {
  mtl::Texture* texture = item_->texture.get();
  const mtl::Size size = region_size(desc_);
  // The bytes one pass copies. The region depth is 1 except for 3D textures, so only for those is
  // the image size multiplied by the depth.
  const std::size_t needed = bytes_per_image() * size.depth;
  // For a device buffer, the caller's length is replaced by the buffer's own length before the
  // check.
  if (data_is_device_buffer) data_length = buffer_of(data)->length();
  if (data_length < needed) {
    throw std::runtime_error(
        message_string("Texture data of %zu bytes is shorter than the %zu bytes of the texture", data_length, needed));
  }
  // The copy from a device buffer is committed without waiting; the constructor then waits only on
  // the synchronise pass committed after it.
  if (data_is_device_buffer) {
    blit(
        get_command_queue(),
        [&](mtl::BlitCommandEncoder& encoder) {
          encoder.copy_from_buffer(buffer_of(data), 0, bytes_per_row(), bytes_per_image(), size, texture, 0, 0, {});
        },
        false);
  } else {
    // Host data is written straight into the texture's storage, which private storage does not
    // allow.
    if (texture->storage_mode() == mtl::StorageMode::private_) {
      throw std::runtime_error("Initial data cannot be written into device-private texture storage");
    }
    texture->replace_region(mtl::Region{{}, size}, 0, 0, data, bytes_per_row(), bytes_per_image());
  }
  // Runs after both paths and is waited for, so upload returns only when this pass has completed.
  blit(
      get_command_queue(), [&](mtl::BlitCommandEncoder& encoder) { encoder.synchronize_texture(texture, 0, 0); }, true);
}

// Returns the Metal texture itself; ownership stays with the item.
const void* TextureHolder::get_memory() const { return item_ ? item_->texture.get() : nullptr; }
void* TextureHolder::get_memory() { return item_ ? item_->texture.get() : nullptr; }

std::size_t TextureHolder::get_length() const {
  return desc_.width * desc_.height * desc_.depth * desc_.channels * bytes_per_channel(desc_.pixel_format);
}

Error TextureHolder::get_contents(std::vector<float>& out) const {
  // One float for each four bytes of texel data, so the vector holds exactly get_length() bytes.
  out.resize(get_length() / 4);
  return get_contents(out.data(), get_length());
}

Error TextureHolder::get_contents(void* out, std::size_t capacity) const {
  if (desc_.pixel_format != TextureDesc::rgba16float && desc_.pixel_format != TextureDesc::rgba32float) {
    return Error(CommonError::unsupported_format, "Texture should be rgba16float, rgba32float");
  }
  if (capacity < get_length()) return Error(CommonError::out_of_range, "Texture length greater then buffer length");
  mtl::Texture* texture = item_->texture.get();
  // Private storage has no host copy to read, and without a queue nothing can be synchronised, so
  // both return an error before any work.
  if (texture->storage_mode() == mtl::StorageMode::private_) {
    return Error(CommonError::not_accessible, error_string("Texture memory object is private"));
  }
  if (!get_command_queue()) return no_queue_error();
  // The synchronise pass is waited for before get_bytes, so the bytes read include the GPU's
  // writes to a managed texture.
  blit(
      get_command_queue(), [&](mtl::BlitCommandEncoder& encoder) { encoder.synchronize_texture(texture, 0, 0); }, true);
  const mtl::Size size = region_size(desc_);
  texture->get_bytes(out, bytes_per_row(), bytes_per_image(), mtl::Region{{}, size}, 0, 0);
  return {};
}

Error TextureHolder::copy_to_device(void* device_buffer) const {
  // Only rgba32float is copied, which is why the row size below counts a fixed 4 bytes per
  // channel.
  if (desc_.pixel_format != TextureDesc::rgba32float) {
    return Error(CommonError::unsupported_format, "Texture should be rgba32float");
  }
  if (!device_buffer) return Error(CommonError::out_of_range, "Target buffer isundefined");
  mtl::Buffer* buffer = buffer_of(device_buffer);
  if (buffer->length() < get_length())
    return Error(CommonError::out_of_range, "Target buffer is shorter than the texture");
  if (!get_command_queue()) return no_queue_error();
  // For example, a width of 1920 with 4 channels gives 1920 x 4 x 4 = 30720 bytes per row in the
  // buffer.
  const std::size_t row = desc_.width * desc_.channels * 4;
  const std::size_t image = row * (desc_.type == TextureDesc::type_1d ? 1 : desc_.height);
  mtl::Texture* texture = item_->texture.get();
  blit(
      get_command_queue(),
      [&](mtl::BlitCommandEncoder& encoder) {
        // Not waited for: the buffer holds the texels only once the committed blit has run on the
        // queue.
        encoder.copy_from_texture(texture, 0, 0, {}, {desc_.width, desc_.height, desc_.depth}, buffer, 0, row, image);
      },
      false);
  return {};
}

}  // namespace morvalen::metal
