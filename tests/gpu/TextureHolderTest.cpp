/*
 * Checks TextureHolder, which makes Metal textures from a TextureDesc on the fixture's queue,
 * fills them from host data or a device buffer, wraps textures made elsewhere, and reads them back
 * or copies them into a buffer. Making fails with texture::memory_exception, checked by its
 * message; transfers instead return an Error whose value and message are compared. Limits, storage
 * mode and usage depend on the device and the memory flags, so several tests attach fixture
 * devices with other capabilities and borrow queues for them. The queue's waited_count shows
 * uploads and read-backs waiting for the GPU.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "GpuFixture.h"
#include "gpu/Kernel.h"
#include "gpu/MemoryHolder.h"
#include "mtl/Buffer.h"
#include "mtl/Device.h"
#include "shaders/runtime/Half.h"

namespace morvalen {
namespace {

using TextureHolderTest = test::GpuTest;

// Returns the message of a texture::memory_exception, or "nothing thrown"; any other exception
// leaves the test.
std::string make_failure(const std::function<void()>& make) {
  try {
    make();
  } catch (const texture::memory_exception& e) {
    return e.what();
  }
  return "nothing thrown";
}

TEST_F(TextureHolderTest, MakeFailuresAreMemoryExceptions) {
  // 20000 is past the 16384 the default device allows for 2D widths; the fourth desc argument, a
  // depth of 2049, is past its 3D depth of 2048.
  EXPECT_EQ(make_failure([&] { desc(20000, 16).make(queue()); }), "GPU runtime error: image size limit. \r\n");
  EXPECT_EQ(make_failure([&] { desc(16, 16, TextureDesc::rgba32float, 2049).make(queue()); }),
            "GPU runtime error: image size limit. \r\n");
  // A zero width and a null queue both fail with the same generic message.
  EXPECT_EQ(make_failure([&] { desc(0, 16).make(queue()); }), "Unable to create texture");
  EXPECT_EQ(make_failure([&] { TextureHolder::Make(nullptr, desc(4, 4)); }), "Unable to create texture");
  // Host data cannot be written into private storage; only the GPU fills it.
  TextureDesc hidden = desc(2, 2);
  hidden.mem_flags = MemoryDesc::device_private;
  const std::vector<float> data(16, 1.0f);
  EXPECT_EQ(make_failure([&] { hidden.make(queue(), data.data()); }),
            "Initial data cannot be written into device-private texture storage");
  // Data whose length is known is checked.
  const std::vector<std::byte> short_data(2 * 2 * 16 - 1);
  EXPECT_EQ(make_failure([&] { texture(desc(2, 2), short_data); }),
            "Texture data of 63 bytes is shorter than the 64 bytes of the texture");
}

TEST_F(TextureHolderTest, LimitsDependOnTheDevice) {
  // A device reporting no GPU families gets the lower limits: 8192 for 2D widths, 2048 for 3D.
  const auto small = test::attach_device({.families = {}});
  gpu_device_cache cache_of_small;
  const CommandQueueLease small_queue = cache_of_small.borrow_command_queue(small->registry_id());
  Command command(small_queue.get(), false);
  EXPECT_EQ(command.get_texture_info(TextureDesc::type_2d).max_width, 8192u);
  EXPECT_EQ(command.get_texture_info(TextureDesc::type_3d).max_width, 2048u);
  EXPECT_EQ(make_failure([&] { desc(8193, 4).make(small_queue.get()); }), "GPU runtime error: image size limit. \r\n");

  // A device that does not answer supports_family queries gets a 3D depth limit of 16384.
  const auto old = test::attach_device({.answers_supports_family = false});
  const CommandQueueLease old_queue = cache_of_small.borrow_command_queue(old->registry_id());
  EXPECT_EQ(Command(old_queue.get(), false).get_texture_info(TextureDesc::type_3d).max_depth, 16384u);
}

TEST_F(TextureHolderTest, StorageAndUsageFollowTheFlags) {
  struct Case {
    MemoryDesc::MemFlags flags;
    mtl::StorageMode storage;
    std::uint32_t usage;
  };
  // Any device_private flag gives private storage whatever else is set, with a usage unlike the
  // shared cases; read_only and write_only give the same usage.
  const Case cases[] = {
      {MemoryDesc::read_write, mtl::StorageMode::shared, 3},
      {MemoryDesc::write_only, mtl::StorageMode::shared, 1},
      {MemoryDesc::read_only, mtl::StorageMode::shared, 1},
      {MemoryDesc::device_private, mtl::StorageMode::private_, 7},
      {MemoryDesc::device_private | MemoryDesc::read_write, mtl::StorageMode::private_, 7},
  };
  for (const Case& c : cases) {
    TextureDesc d = desc(4, 4);
    d.mem_flags = c.flags;
    const auto holder = d.make(queue());
    const auto* texture = static_cast<const mtl::Texture*>(holder->get_memory());
    EXPECT_EQ(texture->storage_mode(), c.storage) << c.flags;
    EXPECT_EQ(texture->usage(), c.usage) << c.flags;
    // No case allows GPU-optimized contents.
    EXPECT_FALSE(texture->allow_gpu_optimized_contents());
  }
  // A device without unified memory gets managed textures.
  const auto discrete = test::attach_device({.has_unified_memory = false});
  const CommandQueueLease discrete_queue = cache.borrow_command_queue(discrete->registry_id());
  const auto managed = desc(4, 4).make(discrete_queue.get());
  EXPECT_EQ(static_cast<const mtl::Texture*>(managed->get_memory())->storage_mode(), mtl::StorageMode::managed);
}

// Host data of every format is stored as it is given.
TEST_F(TextureHolderTest, UploadsEveryFormatAsGiven) {
  for (const TextureDesc::PixelFormat format : {TextureDesc::rgba16float, TextureDesc::rgba32float, TextureDesc::rgba8,
                                                TextureDesc::rgba16uint, TextureDesc::rgba32uint}) {
    const TextureDesc d = desc(5, 3, format);
    // Room for 5×3 texels of 4 channels at the format's width; the cast keeps only the low 8 bits
    // of i*11+3, a pattern that a shifted or reordered copy would not match.
    std::vector<std::byte> data(d.width * d.height * 4 * bytes_per_channel(format));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>(i * 11 + 3);
    const auto holder = texture(d, data);
    EXPECT_EQ(holder->get_length(), data.size());
    // stored reads the raw bytes back, so nothing is converted on upload.
    EXPECT_EQ(stored(*holder), data) << format;
    const auto metal_format = static_cast<const mtl::Texture*>(holder->get_memory())->pixel_format();
    const mtl::PixelFormat expected[] = {mtl::PixelFormat::rgba16_float, mtl::PixelFormat::rgba32_float,
                                         mtl::PixelFormat::rgba8_unorm, mtl::PixelFormat::rgba16_uint,
                                         mtl::PixelFormat::rgba32_uint};
    // Indexing expected by format needs the enumerators rgba16float through rgba32uint to be 0 to
    // 4 in this order.
    EXPECT_EQ(metal_format, expected[format]);
  }
}

// Upload and read-back of every type; the bytes come back as they went in.
TEST_F(TextureHolderTest, UploadAndReadBackRoundTrips) {
  struct Case {
    TextureDesc desc;
    mtl::TextureType metal_type;
  };
  const Case cases[] = {{desc(7, 1), mtl::TextureType::type_1d},
                        {desc(5, 3), mtl::TextureType::type_2d},
                        {desc(3, 2, TextureDesc::rgba16float, 4), mtl::TextureType::type_3d}};
  std::size_t waits = 0;
  for (const Case& c : cases) {
    // For the 3D case: 3×2×4 texels × 4 channels × 2 bytes = 192 bytes.
    std::vector<std::byte> data(c.desc.width * c.desc.height * c.desc.depth * 4 *
                                bytes_per_channel(c.desc.pixel_format));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>(i * 7 + 1);
    const auto holder = texture(c.desc, data);
    EXPECT_EQ(static_cast<const mtl::Texture*>(holder->get_memory())->texture_type(), c.metal_type);
    EXPECT_EQ(holder->get_length(), data.size());
    std::vector<std::byte> back(data.size());
    ASSERT_FALSE(holder->get_contents(back.data(), back.size()));
    EXPECT_EQ(back, data);
    waits += 2;  // the upload and the read-back both wait for the GPU
    EXPECT_EQ(metal_queue().waited_count(), waits);
  }
}

TEST_F(TextureHolderTest, ReadBackIsCheckedAndNotConverted) {
  const auto bytes8 = desc(2, 2, TextureDesc::rgba8).make(queue());
  std::vector<float> out;
  // Only half and full float textures can be read into floats; rgba8 is refused with 300.
  const Error format_error = bytes8->get_contents(out);
  EXPECT_EQ(format_error.value(), 300);
  EXPECT_EQ(format_error.message(), "Texture should be rgba16float, rgba32float");

  const std::vector<float> data = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto floats = desc(2, 1).make(queue(), data.data());
  // 2×1 rgba32float texels are 32 bytes; 31 bytes of room are refused and stay 0x77.
  std::vector<std::byte> short_memory(31, std::byte{0x77});
  const Error short_error = floats->get_contents(short_memory.data(), short_memory.size());
  EXPECT_EQ(short_error.value(), 503);
  EXPECT_EQ(short_error.message(), "Texture length greater then buffer length");
  EXPECT_EQ(short_memory, std::vector<std::byte>(31, std::byte{0x77}));

  // Half floats come back as they are stored, two per float element.
  const std::vector<std::uint16_t> halves = {0x3C00, 0x4000, 0x4200, 0x4400, 0xBC00, 0, 0, 0x3800};
  // Eight halves are 16 bytes, read back as four floats whose bits are the halves unchanged.
  const auto half = texture(desc(2, 1, TextureDesc::rgba16float), test::bytes_of(halves));
  ASSERT_FALSE(half->get_contents(out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(std::memcmp(out.data(), halves.data(), 16), 0);

  TextureDesc hidden = desc(2, 2);
  hidden.mem_flags = MemoryDesc::device_private;
  // A private texture cannot be read back from the host.
  EXPECT_EQ(hidden.make(queue())->get_contents(out).value(), 505);
}

TEST_F(TextureHolderTest, CopyToDeviceIsChecked) {
  const std::vector<float> data = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto floats = desc(2, 1).make(queue(), data.data());
  const auto target = MemoryHolder::Make(queue(), std::size_t{32});
  // Copying a float texture into a 32-byte buffer moves its bytes as they are.
  ASSERT_FALSE(floats->copy_to_device(target->get_memory()));
  std::vector<std::uint8_t> copied;
  ASSERT_FALSE(target->get_contents(copied));
  EXPECT_EQ(std::memcmp(copied.data(), data.data(), 32), 0);

  // Only rgba32float textures can be copied to a buffer.
  EXPECT_EQ(desc(2, 1, TextureDesc::rgba16float).make(queue())->copy_to_device(target->get_memory()).message(),
            "Texture should be rgba32float");
  const Error null_error = floats->copy_to_device(nullptr);
  EXPECT_EQ(null_error.value(), 503);
  EXPECT_EQ(null_error.message(), "Target buffer isundefined");
  const auto small = MemoryHolder::Make(queue(), std::size_t{31});
  // A 31-byte target is one byte short of the 2×1 float texture.
  EXPECT_EQ(floats->copy_to_device(small->get_memory()).message(), "Target buffer is shorter than the texture");
}

TEST_F(TextureHolderTest, UploadFromADeviceBufferIsCheckedToo) {
  std::vector<float> data(3 * 2 * 4);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
  // 3×2 texels of 4 floats: 24 floats, 96 bytes, put in a device buffer first.
  const auto buffer = MemoryHolder::Make(queue(), data.data(), data.size() * 4, MemoryDesc::read_write);
  // The final true passes the pointer as a device buffer handle; its length is taken from the
  // buffer, which is why the 95-byte buffer below is refused.
  const auto holder = TextureHolder::Make(queue(), desc(3, 2), static_cast<const float*>(buffer->get_memory()), true);
  std::vector<float> back;
  ASSERT_FALSE(holder->get_contents(back));
  EXPECT_EQ(back, data);
  const auto short_buffer = MemoryHolder::Make(queue(), std::size_t{95});
  EXPECT_EQ(make_failure([&] {
              TextureHolder::Make(queue(), desc(3, 2), static_cast<float const*>(short_buffer->get_memory()), true);
            }),
            "Texture data of 95 bytes is shorter than the 96 bytes of the texture");
}

struct WrapCase {
  mtl::PixelFormat metal;
  TextureDesc::PixelFormat format;
};

TEST_F(TextureHolderTest, WrapsHostTexturesOfTheSystemsFormats) {
  // Each host pixel format and the TextureDesc format it is read as; every four-channel 8-bit
  // format listed, BGRA and sRGB BGRA included, becomes rgba8.
  const WrapCase cases[] = {{mtl::PixelFormat::rgba16_float, TextureDesc::rgba16float},
                            {mtl::PixelFormat::rgba32_float, TextureDesc::rgba32float},
                            {mtl::PixelFormat::rgba8_unorm, TextureDesc::rgba8},
                            {mtl::PixelFormat::rgba8_uint, TextureDesc::rgba8},
                            {mtl::PixelFormat::bgra8_unorm, TextureDesc::rgba8},
                            {mtl::PixelFormat::bgra8_unorm_srgb, TextureDesc::rgba8},
                            {mtl::PixelFormat::rgba16_uint, TextureDesc::rgba16uint},
                            {mtl::PixelFormat::rgba32_uint, TextureDesc::rgba32uint}};
  for (const WrapCase& c : cases) {
    mtl::TextureDescriptor host;
    host.pixel_format = c.metal;
    host.width = 12;
    host.height = 6;
    // The host's private storage and usage do not show in the description, which still reads
    // read_write.
    host.storage_mode = mtl::StorageMode::private_;
    host.usage = mtl::usage::shader_read | mtl::usage::render_target;
    const auto host_texture = device->new_texture(host);
    std::weak_ptr<mtl::Texture> watch = host_texture;
    // The holder's memory is the host texture itself, and its description is built from that
    // texture.
    const auto holder = TextureHolder::Make(queue(), host_texture.get());
    EXPECT_EQ(holder->get_memory(), host_texture.get());
    const TextureDesc d = holder->get_desc();
    EXPECT_EQ(d.pixel_format, c.format) << static_cast<int>(c.metal);
    EXPECT_EQ(d.type, TextureDesc::type_2d);
    EXPECT_EQ(d.width, 12u);
    EXPECT_EQ(d.height, 6u);
    EXPECT_EQ(d.channels, 4u);
    EXPECT_EQ(d.mem_flags, MemoryDesc::read_write);
    EXPECT_TRUE(d.label.empty());
  }
  EXPECT_EQ(make_failure([&] { TextureHolder::Make(queue(), nullptr); }), "Unable to wrap a null texture");

  mtl::TextureDescriptor srgb;
  // rgba8 sRGB is refused, though sRGB BGRA is accepted above.
  srgb.pixel_format = mtl::PixelFormat::rgba8_unorm_srgb;
  const auto srgb_texture = device->new_texture(srgb);
  EXPECT_EQ(make_failure([&] { TextureHolder::Make(queue(), srgb_texture.get()); }),
            "Unsupported texture pixel format");
  mtl::TextureDescriptor array;
  // An array texture type is refused.
  array.texture_type = mtl::TextureType::type_2d_array;
  const auto array_texture = device->new_texture(array);
  EXPECT_EQ(make_failure([&] { TextureHolder::Make(queue(), array_texture.get()); }), "Unsupported texture type");
}

// The queue pool lends a null queue when every queue is out; what is wrapped on it can be made
// but not read back.
TEST_F(TextureHolderTest, TransfersWithoutAQueueAreErrors) {
  mtl::TextureDescriptor host;
  host.pixel_format = mtl::PixelFormat::rgba32_float;
  host.width = 2;
  const auto host_texture = device->new_texture(host);
  // With a null queue, wrapping still succeeds for a texture and a buffer alike.
  const auto texture = TextureHolder::Make(nullptr, host_texture.get());
  const auto target = MemoryHolder::Make(queue(), std::size_t{32});
  const auto buffer = MemoryHolder::Make(nullptr, target->get_memory());
  std::vector<float> floats;
  std::vector<std::uint8_t> bytes;
  // Reading back, copying and reading the wrapped buffer all return 505 and name the missing
  // queue.
  for (const Error& error :
       {texture->get_contents(floats), texture->copy_to_device(target->get_memory()), buffer->get_contents(bytes)}) {
    EXPECT_EQ(error.value(), 505);
    EXPECT_NE(error.message().find("has no command queue"), std::string::npos) << error.message();
  }
}

TEST_F(TextureHolderTest, AWrappedTextureIsRetained) {
  std::weak_ptr<mtl::Texture> watch;
  std::shared_ptr<TextureHolder> holder;
  {
    mtl::TextureDescriptor host;
    host.pixel_format = mtl::PixelFormat::bgra8_unorm;
    const auto host_texture = device->new_texture(host);
    watch = host_texture;
    // The holder retains the wrapped texture: once host_texture is out of scope, the texture lives
    // on until the holder is reset.
    holder = TextureHolder::Make(queue(), host_texture.get());
  }
  EXPECT_FALSE(watch.expired());
  holder.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace morvalen
