/*
 * Tests for the device layer: the system device list, texture size limits by GPU family, texture
 * and buffer creation with their refusals, and device lifetime. Devices come from
 * copy_all_devices, create_system_default_device, test::attach_device (which adds a configured
 * device to the list) or Device::make. Each test asks a device for textures, buffers or a queue
 * and checks sizes, zeroed contents and nullptr refusals. The last test shows that a queue made on
 * a device holds a shared reference to it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mtl/Buffer.h"
#include "mtl/CommandQueue.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "support/GpuTest.h"

namespace morvalen::mtl {
namespace {

// Scans byte by byte and stops at the first non-zero byte; a length of 0 gives true.
bool all_zero(const std::byte* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] != std::byte{0}) return false;
  }
  return true;
}

// The first listed device is the default one: it carries default_device_registry_id, is the same
// shared object that create_system_default_device returns, and reports unified memory.
TEST(SystemDevices, OneCpuDeviceWithAStableRegistryId) {
  const auto devices = copy_all_devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front()->registry_id(), default_device_registry_id);
  EXPECT_EQ(create_system_default_device(), devices.front());
  EXPECT_TRUE(devices.front()->has_unified_memory());
}

TEST(SystemDevices, AttachedDevicesJoinTheListOnce) {
  // attach_device adds the new device at the end of the list, which the next check relies on.
  const auto device = test::attach_device({.name = "Second"});
  ASSERT_NE(device, nullptr);
  const auto devices = copy_all_devices();
  EXPECT_EQ(devices.back(), device);
  // add_system_device refuses a registry id that is already listed, whether an attached device's
  // or the default device's, by returning nullptr.
  EXPECT_EQ(add_system_device(DeviceConfig{.registry_id = device->registry_id()}), nullptr);
  EXPECT_EQ(add_system_device(DeviceConfig{.registry_id = default_device_registry_id}), nullptr);
}

TEST(Device, TextureLimitsFollowTheGpuFamilies) {
  struct Case {
    DeviceConfig config;
    std::size_t limit_2d;
  };
  // mac2, apple4 and mac_catalyst2 each give 16384, while an empty family set falls back to 8192.
  // The last case expects 16384 even when the device does not answer supports_family.
  const Case cases[] = {
      {{.families = {GPUFamily::mac2}}, 16384},
      {{.families = {GPUFamily::apple4}}, 16384},
      {{.families = {GPUFamily::mac_catalyst2}}, 16384},
      {{.families = {}}, 8192},
      {{.answers_supports_family = false, .families = {GPUFamily::mac2}}, 16384},
  };
  for (const Case& c : cases) {
    const auto device = test::attach_device(c.config);
    EXPECT_EQ(device->max_texture_dimension(TextureType::type_2d), c.limit_2d);
    // The 1D limit equals the 2D limit in every case, and the 3D limit is 2048 whatever the
    // families.
    EXPECT_EQ(device->max_texture_dimension(TextureType::type_1d), c.limit_2d);
    EXPECT_EQ(device->max_texture_dimension(TextureType::type_3d), 2048u);
  }
}

TEST(Device, NewTexturesAreZeroFilledAndValidated) {
  const auto device = create_system_default_device();
  TextureDescriptor descriptor;
  descriptor.pixel_format = PixelFormat::rgba16_float;
  descriptor.width = 300;
  descriptor.height = 200;
  // rgba16_float takes 8 bytes per texel (four 2-byte channels), so 300 texels give 2400-byte rows
  // and 300 × 200 × 8 = 480000 bytes, with no row padding.
  const auto texture = device->new_texture(descriptor);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->bytes_per_row(), 300u * 8);
  EXPECT_EQ(texture->allocated_size(), 300u * 200 * 8);
  EXPECT_TRUE(all_zero(texture->gpu_contents(), texture->allocated_size()));

  // Copies the valid descriptor, applies one change and reports whether new_texture returns
  // nullptr, so each case differs from an accepted texture by that change alone.
  const auto refused = [&](auto change) {
    TextureDescriptor d = descriptor;
    change(d);
    return device->new_texture(d) == nullptr;
  };
  EXPECT_TRUE(refused([](TextureDescriptor& d) { d.width = 0; }));
  // 16385 is one past 16384, the largest 2D limit in the family table.
  EXPECT_TRUE(refused([](TextureDescriptor& d) { d.height = 16385; }));
  EXPECT_TRUE(refused([](TextureDescriptor& d) { d.depth = 2; }));  // a 2D texture of two slices
  EXPECT_TRUE(refused([](TextureDescriptor& d) { d.pixel_format = PixelFormat::invalid; }));
  EXPECT_TRUE(refused([](TextureDescriptor& d) { d.mipmap_level_count = 2; }));
  EXPECT_TRUE(refused([](TextureDescriptor& d) {
    d.texture_type = TextureType::type_1d;  // a 1D texture of several rows
  }));
  EXPECT_TRUE(refused([](TextureDescriptor& d) {
    d.texture_type = TextureType::type_3d;
    // 2049 is one past the 2048 limit on 3D textures.
    d.depth = 2049;
  }));
  // A 3D texture of 33 × 33 × 33 is accepted, which shows that odd sizes within the limit pass.
  EXPECT_FALSE(refused([](TextureDescriptor& d) {
    d.texture_type = TextureType::type_3d;
    d.width = d.height = d.depth = 33;
  }));
}

TEST(Device, BuffersByStorageMode) {
  // The attached device caps buffers at 1 << 20 bytes, which the last three checks probe.
  const auto device = test::attach_device({.max_buffer_length = 1 << 20});
  const auto shared = device->new_buffer(100, resource_options::storage_mode_managed);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->length(), 100u);
  EXPECT_EQ(shared->storage_mode(), StorageMode::managed);
  ASSERT_NE(shared->contents(), nullptr);
  EXPECT_TRUE(all_zero(static_cast<std::byte*>(shared->contents()), 100));

  // A private buffer has no CPU pointer, yet still has storage that gpu_contents reaches.
  const auto hidden = device->new_buffer(100, resource_options::storage_mode_private);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->contents(), nullptr);
  EXPECT_NE(hidden->gpu_contents(), nullptr);

  const char text[] = "bytes";
  // sizeof(text) is 6, the terminator included, and all 6 bytes must be copied in.
  const auto filled = device->new_buffer(text, sizeof(text), resource_options::storage_mode_shared);
  EXPECT_EQ(std::memcmp(filled->contents(), text, sizeof(text)), 0);

  // A length of 0 is refused. So is one byte past the cap, while exactly the cap is accepted.
  EXPECT_EQ(device->new_buffer(0, 0), nullptr);
  EXPECT_EQ(device->new_buffer((1 << 20) + 1, 0), nullptr);
  EXPECT_NE(device->new_buffer(1 << 20, 0), nullptr);
}

TEST(Device, EverythingMadeOnItKeepsItAlive) {
  std::weak_ptr<Device> weak;
  std::shared_ptr<CommandQueue> queue;
  {
    const auto device = Device::make({.registry_id = 1});
    weak = device;
    // The device's only named owner goes out of scope here, so only the queue can keep it alive.
    queue = device->new_command_queue();
  }
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(queue->device()->registry_id(), 1u);
  // Releasing the queue drops the last reference, which the expired weak pointer confirms.
  queue.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace morvalen::mtl
