#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvalen {

class MemoryHolder;

// The description of a GPU buffer, and the storage and usage bits shared with textures.
struct MemoryDesc {
  // Bits of storage and usage. On a texture: 8 selects device-private storage (usage read,
  // write and render target; the other bits are then ignored); 1 adds shader read and write;
  // 2 and 4 add shader read. On a buffer only 8 has an effect.
  enum MemFlags : std::uint32_t {
    read_write = 1,
    write_only = 2,
    read_only = 4,
    device_private = 8,
  };

  std::size_t length = 0;  // bytes
  std::uint32_t kind = 0;  // 0: a new buffer; otherwise the data handed to make is a device buffer to wrap
  MemFlags mem_flags = read_write;

  // kind 0: a new buffer of `length` bytes filled from `data` when it is not null, with
  // `mem_flags`; otherwise wraps `data` as a device buffer.
  std::shared_ptr<MemoryHolder> make(const void* command_queue, const void* data) const;
};

constexpr MemoryDesc::MemFlags operator|(MemoryDesc::MemFlags a, MemoryDesc::MemFlags b) {
  return static_cast<MemoryDesc::MemFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

}  // namespace morvalen
