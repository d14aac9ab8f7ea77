#pragma once

#include "gpu/TextureDesc.h"
#include "gpu/TextureInfo.h"

namespace morvalen::mtl {
class Device;
}

namespace morvalen::metal {

// A command queue and the facts of its device.
class Context {
public:
  explicit Context(const void* command_queue) : command_queue_(command_queue) {}

  const void* get_command_queue() const { return command_queue_; }
  // The queue's device; null without a queue.
  mtl::Device* get_device() const;
  bool has_unified_memory() const;
  // The texture size limits of the device for that type.
  TextureInfo get_texture_info(TextureDesc::Type type) const;

private:
  const void* command_queue_;
};

}  // namespace morvalen::metal
