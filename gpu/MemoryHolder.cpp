/*
 * Builds every buffer holder as the Metal implementation. The convenience overloads reduce either
 * to the data, length and flags form or to the wrapping form.
 */
#include "gpu/MemoryHolder.h"

#include "gpu/metal/MemoryHolder.h"

namespace morvalen {

MemoryHolder::~MemoryHolder() = default;

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const void* data, std::size_t length,
                                                 MemoryDesc::MemFlags flags) {
  return std::make_shared<metal::MemoryHolder>(command_queue, data, length, flags);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const std::vector<std::uint8_t>& bytes) {
  return Make(command_queue, bytes.data(), bytes.size(), MemoryDesc::read_write);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, std::size_t length) {
  return Make(command_queue, nullptr, length, MemoryDesc::read_write);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, void* device_buffer) {
  // The non-const handle is converted, so both wrapping overloads reach the same Metal
  // constructor.
  return std::make_shared<metal::MemoryHolder>(command_queue, static_cast<const void*>(device_buffer));
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const void* device_buffer) {
  return std::make_shared<metal::MemoryHolder>(command_queue, device_buffer);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const void* data, const MemoryDesc& desc) {
  // Any non-zero kind wraps `data`, and desc.length and desc.mem_flags then play no part.
  if (desc.kind != 0) return Make(command_queue, data);
  return Make(command_queue, nullptr, desc.length, MemoryDesc::read_write);
}

std::shared_ptr<MemoryHolder> MemoryDesc::make(const void* command_queue, const void* data) const {
  if (kind != 0) return MemoryHolder::Make(command_queue, data);
  // For kind 0, data and mem_flags pass straight through, so a non-null data pointer fills the new
  // buffer.
  return MemoryHolder::Make(command_queue, data, length, mem_flags);
}

}  // namespace morvalen
