#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"
#include "mtl/CommandQueue.h"
#include "mtl/Texture.h"
#include "support/GpuTest.h"

namespace morvalen::test {

// The bytes of a vector's elements.
template <typename T>
std::vector<std::byte> bytes_of(const std::vector<T>& values) {
  std::vector<std::byte> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// A device of the test's own and a queue borrowed from its pool for the whole test.
class GpuTest : public ::testing::Test {
protected:
  const void* queue() const { return lease.get(); }
  mtl::CommandQueue& metal_queue() const { return *static_cast<mtl::CommandQueue*>(const_cast<void*>(lease.get())); }

  // A texture of the description made from raw texels.
  std::shared_ptr<TextureHolder> texture(const TextureDesc& desc, const std::vector<std::byte>& texels) const {
    return TextureHolder::Make(queue(), desc, std::span<std::byte const>(texels));
  }

  static TextureDesc desc(std::size_t width, std::size_t height,
                          TextureDesc::PixelFormat format = TextureDesc::rgba32float, std::size_t depth = 1) {
    TextureDesc d;
    d.width = width;
    d.height = height;
    d.depth = depth;
    d.pixel_format = format;
    d.type = depth > 1 ? TextureDesc::type_3d : (height == 1 ? TextureDesc::type_1d : TextureDesc::type_2d);
    return d;
  }

  // The texels of any texture, as stored.
  static std::vector<std::byte> stored(const TextureHolder& holder) {
    const auto* texture = static_cast<const mtl::Texture*>(holder.get_memory());
    return {texture->gpu_contents(), texture->gpu_contents() + texture->allocated_size()};
  }

  std::shared_ptr<mtl::Device> device = attach_device();
  gpu_device_cache cache;
  CommandQueueLease lease = cache.borrow_command_queue(device->registry_id());
};

}  // namespace morvalen::test
