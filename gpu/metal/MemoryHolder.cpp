/*
 * Makes or wraps a Metal buffer for the GPU layer's memory holder and copies its contents back to
 * the host. Storage mode comes from the flags and the device; reading back first runs a blit pass
 * on the holder's queue that synchronizes the buffer, and waits for it before copying.
 */
#include "gpu/metal/MemoryHolder.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/OutOfMemory.h"
#include "gpu/MemoryException.h"
#include "gpu/metal/Handles.h"
#include "mtl/CommandBuffer.h"

namespace morvalen::metal {

namespace {

std::uint32_t buffer_options(MemoryDesc::MemFlags flags, bool unified_memory) {
  // device_private wins over unified memory; such a buffer has no contents pointer, so
  // get_contents later reports it as not accessible.
  if (flags & MemoryDesc::device_private) return mtl::resource_options::storage_mode_private;
  return unified_memory ? mtl::resource_options::storage_mode_managed : mtl::resource_options::storage_mode_shared;
}

}  // namespace

MemoryHolder::MemoryHolder(const void* command_queue, const void* data, std::size_t length, MemoryDesc::MemFlags flags)
    : Context(command_queue) {
  const std::string failure = "Device memory could not be allocated with size: ";
  // Checked before any device call, so a zero length throws even without a device, with the
  // message ending "size: 0".
  if (length == 0) throw std::runtime_error(failure + "0");
  const std::uint32_t options = buffer_options(flags, has_unified_memory());
  mtl::Device* device = get_device();
  // Without a device owner_ stays empty and the refusal below applies.
  if (device) owner_ = data ? device->new_buffer(data, length, options) : device->new_buffer(length, options);
  if (!owner_) {
    const std::string refused = failure + std::to_string(length);
    // A refused length within the device's max_buffer_length is taken for lack of memory; a longer
    // one, or no device, is a plain runtime_error.
    if (device && length <= device->max_buffer_length()) throw texture::out_of_memory(for_want_of_memory(refused));
    throw std::runtime_error(refused);
  }
  buffer_ = owner_.get();
}

MemoryHolder::MemoryHolder(const void* command_queue, const void* device_buffer) : Context(command_queue) {
  if (!device_buffer) throw std::runtime_error("Device memory could not bind with device handler object");
  buffer_ = buffer_of(device_buffer);
}

std::size_t MemoryHolder::get_length() const { return buffer_ ? buffer_of(buffer_)->length() : 0; }

Error MemoryHolder::get_contents(std::vector<std::uint8_t>& out) const {
  out.resize(get_length());
  return get_contents(out.data(), out.size());
}

Error MemoryHolder::get_contents(void* out, std::size_t capacity) const {
  mtl::Buffer* buffer = buffer_of(buffer_);
  if (!buffer->contents()) return Error(CommonError::not_accessible, error_string("Device memory object is private"));
  // A capacity below the length is refused rather than truncated; the vector overload resizes
  // first, so it always passes here.
  if (capacity < get_length()) {
    return Error(CommonError::out_of_range, error_string("Device memory length greater then buffer allocated"));
  }
  if (!get_command_queue()) {
    return Error(CommonError::not_accessible, error_string("Device memory has no command queue"));
  }
  const auto command_buffer = queue_of(get_command_queue())->command_buffer();
  mtl::BlitCommandEncoder& encoder = command_buffer->blit_command_encoder();
  // The copy follows the wait, so writes made on the GPU are in contents before memcpy reads them.
  encoder.synchronize_resource(buffer);
  encoder.end_encoding();
  command_buffer->commit();
  command_buffer->wait_until_completed();
  std::memcpy(out, buffer->contents(), get_length());
  return {};
}

}  // namespace morvalen::metal
