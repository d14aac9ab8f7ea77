#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/MemoryHolder.h"
#include "gpu/metal/Context.h"

namespace morvalen::mtl {
class Buffer;
}

namespace morvalen::metal {

class MemoryHolder final : public morvalen::MemoryHolder, public Context {
public:
  // A new buffer. Throws std::runtime_error for a length of 0 or when the device refuses it, and
  // texture::out_of_memory when the machine has no memory for it within the device's limit.
  MemoryHolder(const void* command_queue, const void* data, std::size_t length, MemoryDesc::MemFlags flags);
  // Wraps a device buffer without retaining it. Throws for a null handle.
  MemoryHolder(const void* command_queue, const void* device_buffer);

  std::size_t get_length() const override;
  const void* get_memory() const override { return buffer_; }
  void* get_memory() override { return buffer_; }
  const void* get_pointer() const override { return buffer_ ? &buffer_ : nullptr; }
  void* get_pointer() override { return buffer_ ? &buffer_ : nullptr; }
  Error get_contents(std::vector<std::uint8_t>& out) const override;
  Error get_contents(void* out, std::size_t capacity) const override;

private:
  void* buffer_ = nullptr;              // the Metal buffer handle
  std::shared_ptr<mtl::Buffer> owner_;  // holds a buffer this holder made; empty for a wrapped one
};

}  // namespace morvalen::metal
