#include "gpu/MemoryHolder.h"

#include "gpu/metal/MemoryHolder.h"

namespace morvalen {

MemoryHolder::~MemoryHolder() = default;

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void const* command_queue, void const* data, std::size_t length,
                                                 MemoryDesc::MemFlags flags) {
  return std::make_shared<metal::MemoryHolder>(command_queue, data, length, flags);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void const* command_queue, std::vector<std::uint8_t> const& bytes) {
  return Make(command_queue, bytes.data(), bytes.size(), MemoryDesc::read_write);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void const* command_queue, std::size_t length) {
  return Make(command_queue, nullptr, length, MemoryDesc::read_write);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void const* command_queue, void* device_buffer) {
  return std::make_shared<metal::MemoryHolder>(command_queue, static_cast<void const*>(device_buffer));
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void const* command_queue, void const* device_buffer) {
  return std::make_shared<metal::MemoryHolder>(command_queue, device_buffer);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void const* command_queue, void const* data, MemoryDesc const& desc) {
  if (desc.kind != 0) return Make(command_queue, data);
  return Make(command_queue, nullptr, desc.length, MemoryDesc::read_write);
}

std::shared_ptr<MemoryHolder> MemoryDesc::make(void const* command_queue, void const* data) const {
  if (kind != 0) return MemoryHolder::Make(command_queue, data);
  return MemoryHolder::Make(command_queue, data, length, mem_flags);
}

}  // namespace morvalen
