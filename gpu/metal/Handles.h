#pragma once

#include "mtl/Buffer.h"
#include "mtl/CommandQueue.h"
#include "mtl/Device.h"
#include "mtl/Texture.h"

// The untyped handles of the GPU layer are the Metal objects themselves.
namespace morvalen::metal {

inline mtl::CommandQueue* queue_of(const void* handle) {
  return static_cast<mtl::CommandQueue*>(const_cast<void*>(handle));
}
inline mtl::Texture* texture_of(const void* handle) { return static_cast<mtl::Texture*>(const_cast<void*>(handle)); }
inline mtl::Buffer* buffer_of(const void* handle) { return static_cast<mtl::Buffer*>(const_cast<void*>(handle)); }
inline mtl::Device* device_of(const void* handle) { return static_cast<mtl::Device*>(const_cast<void*>(handle)); }

}  // namespace morvalen::metal
