#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Error.h"
#include "gpu/MemoryDesc.h"

namespace morvalen {

// A GPU buffer. Made only through Make, which always builds the Metal implementation.
class MemoryHolder : public std::enable_shared_from_this<MemoryHolder> {
public:
  // The buffer's own length in bytes.
  virtual std::size_t get_length() const = 0;
  // The Metal buffer handle.
  virtual const void* get_memory() const = 0;
  virtual void* get_memory() = 0;
  // The address of the holder's handle member when a buffer is held, else null.
  virtual const void* get_pointer() const = 0;
  virtual void* get_pointer() = 0;
  // Copies the bytes into a vector of get_length() bytes. Waits for the GPU.
  virtual Error get_contents(std::vector<std::uint8_t>& out) const = 0;
  virtual Error get_contents(void* out, std::size_t capacity) const = 0;
  virtual ~MemoryHolder();

  // A new buffer of `length` bytes, filled from `data` when it is not null; storage by `flags`.
  static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const void* data, std::size_t length,
                                            MemoryDesc::MemFlags flags);
  // A new buffer holding the bytes; flags 1.
  static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const std::vector<std::uint8_t>& bytes);
  // A new zero-filled buffer of `length` bytes; flags 1.
  static std::shared_ptr<MemoryHolder> Make(const void* command_queue, std::size_t length);
  // Wraps an existing Metal buffer, neither retained nor released.
  static std::shared_ptr<MemoryHolder> Make(const void* command_queue, void* device_buffer);
  static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const void* device_buffer);
  // kind not 0: wraps `data` as a Metal buffer; kind 0: a new buffer of desc.length bytes
  // without initial data and with flags 1.
  static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const void* data, const MemoryDesc& desc);
};

}  // namespace morvalen
