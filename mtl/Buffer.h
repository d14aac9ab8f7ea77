#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mtl/Storage.h"
#include "mtl/Types.h"

namespace morvalen::mtl {

class Device;

// A buffer of bytes, zero-filled when made without data. Private storage has no CPU address.
class Buffer : public std::enable_shared_from_this<Buffer> {
public:
  Buffer(std::shared_ptr<Device> device, std::uint32_t options, Storage storage)
      : device_(std::move(device)), options_(options), storage_(std::move(storage)) {}

  Device* device() const { return device_.get(); }
  std::size_t length() const { return storage_.length(); }
  std::uint32_t resource_options() const { return options_; }
  StorageMode storage_mode() const { return resource_options::storage_mode(options_); }

  // The CPU address of the bytes; null for private storage.
  void* contents() const { return storage_mode() == StorageMode::private_ ? nullptr : storage_.data(); }
  // The bytes as the GPU side sees them: for compute functions and blits.
  std::byte* gpu_contents() const { return storage_.data(); }

private:
  std::shared_ptr<Device> device_;
  std::uint32_t options_;
  Storage storage_;
};

}  // namespace morvalen::mtl
