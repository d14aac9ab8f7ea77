/*
 * Runs real kernels on textures from end to end and compares the stored texels. ScaleOffsetKernel
 * binds its own arguments in setup and computes source × scale + offset on each pixel format. The
 * built-in pass kernel copies bit for bit, converts to the destination's format, reads and writes
 * a wrapped host BGRA texture in its own channel order, and averages down to a smaller size. The
 * fixture supplies the queue, texture creation from raw bytes and access to the stored bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "GpuFixture.h"
#include "gpu/Kernel.h"
#include "shaders/runtime/Half.h"
#include "support/TestShaderContracts.h"

namespace morvalen {
namespace {

using DispatchEndToEndTest = test::GpuTest;
namespace scale_offset_abi = shaders::abi::test_library::scale_offset;

// A kernel with arguments of its own: destination = source × scale + offset.
class ScaleOffsetKernel : public Kernel {
public:
  ScaleOffsetKernel(const void* queue, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, float scale, math::float4 offset)
      : Kernel(queue, scale_offset_abi::name, source, destination, true, test::test_library_path),
        scale_(scale),
        offset_(offset) {}

  // Binds the scale and offset through the encoder's value forms, at the indices given by the
  // shader's ABI.
  void setup(CommandEncoder& encoder) override {
    encoder.set(scale_, scale_offset_abi::scale);
    encoder.set(offset_, scale_offset_abi::offset);
  }

private:
  float scale_;
  math::float4 offset_;
};

std::shared_ptr<Kernel> pass(const void* queue, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination) {
  // The pass kernel, loaded with an empty library path.
  return std::make_shared<Kernel>(queue, "kernel_morvalen_pass", source, destination, true, "");
}

// Texels of each format, and what source × 2 + 1 (in the format's own units) stores.
struct FormatCase {
  // Used for the source, the destination and the copy made by pass.
  TextureDesc::PixelFormat format;
  std::vector<std::byte> source;
  std::vector<std::byte> expected;
  // The scale and offset to apply. Their units are those of the format, so for 8-bit normalised
  // one step is 1/255.
  float scale;
  math::float4 offset;
};

template <typename T>
std::vector<std::byte> bytes(const std::vector<T>& values) {
  return test::bytes_of(values);
}

// Converts each float to the 16-bit bit pattern stored in rgba16float textures.
std::vector<std::uint16_t> halves(const std::vector<float>& values) {
  std::vector<std::uint16_t> result;
  for (const float v : values) result.push_back(shaders::float_to_half(v));
  return result;
}

TEST_F(DispatchEndToEndTest, ANamedFunctionWithItsArgumentsRunsOnEveryFormat) {
  const std::vector<float> values = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f, 3.0f, 0.25f, 8.0f};
  std::vector<float> doubled;
  for (const float v : values) doubled.push_back(v * 2.0f + 1.0f);
  const math::float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  // Two texels of four channels give 8 values per case. Results beyond a format's range are
  // clamped to its maximum: 8-bit 255 stays 255, and 16-bit 40000 · 2 + 1 = 80001 is stored as
  // 65535. The 32-bit 8000001 fits.
  const FormatCase cases[] = {
      {TextureDesc::rgba32float, bytes(values), bytes(doubled), 2.0f, one},
      {TextureDesc::rgba16float, bytes(halves(values)), bytes(halves(doubled)), 2.0f, one},
      // 8-bit normalised: adding one step of 1/255.
      {TextureDesc::rgba8, bytes<std::uint8_t>({0, 1, 2, 100, 200, 253, 254, 255}),
       bytes<std::uint8_t>({1, 2, 3, 101, 201, 254, 255, 255}), 1.0f, one / 255.0f},
      {TextureDesc::rgba16uint, bytes<std::uint16_t>({0, 1, 2, 1000, 30000, 5, 6, 40000}),
       bytes<std::uint16_t>({1, 3, 5, 2001, 60001, 11, 13, 65535}), 2.0f, one},
      {TextureDesc::rgba32uint, bytes<std::uint32_t>({0, 1, 2, 1000, 30000, 5, 6, 4000000}),
       bytes<std::uint32_t>({1, 3, 5, 2001, 60001, 11, 13, 8000001}), 2.0f, one},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    // The source is filled from raw bytes. The destination is made empty from the same
    // description.
    const auto source = texture(desc(2, 1, c.format), c.source);
    const auto destination = desc(2, 1, c.format).make(queue());
    ScaleOffsetKernel(queue(), source, destination, c.scale, c.offset).process();
    EXPECT_EQ(stored(*destination), c.expected);

    // The pass function copies each format exactly.
    const auto copy = desc(2, 1, c.format).make(queue());
    pass(queue(), source, copy)->process();
    EXPECT_EQ(stored(*copy), c.source);
  }
}

TEST_F(DispatchEndToEndTest, PassCopiesLargeFramesAndEveryTypeExactly) {
  // A fixed seed makes the data reproducible. Random bits can form any float or half pattern, and
  // pass must still keep them byte for byte.
  std::mt19937 random(11);
  for (const TextureDesc& d :
       {desc(1920, 1080, TextureDesc::rgba16float), desc(1000, 1), desc(17, 9, TextureDesc::rgba32uint, 5)}) {
    // Bytes = texels × 4 channels × bytes per channel. For 1920 × 1080 rgba16float that is 1920 ·
    // 1080 · 4 · 2 = 16,588,800.
    std::vector<std::byte> data(d.width * d.height * d.depth * 4 * bytes_per_channel(d.pixel_format));
    for (auto& b : data) b = static_cast<std::byte>(random());
    const auto source = texture(d, data);
    const auto destination = d.make(queue());
    pass(queue(), source, destination)->process();
    EXPECT_EQ(stored(*destination), data) << d.width << "x" << d.height << "x" << d.depth;
  }
}

TEST_F(DispatchEndToEndTest, PassConvertsToTheDestinationsFormat) {
  const std::vector<float> values = {0.5f, 1.5f, -1.0f, 0.25f};
  const auto source = texture(desc(1, 1), bytes(values));
  struct Case {
    TextureDesc::PixelFormat format;
    std::vector<std::byte> expected;
  };
  // Float-to-integer conversion rounds to the nearest value, with halves to even, and clamps. For
  // 8-bit, 0.5 · 255 = 127.5 gives 128, 0.25 · 255 = 63.75 gives 64, 1.5 gives 255 and −1 gives 0.
  // For 16-bit, 0.5 gives 0, 1.5 gives 2 and −1 gives 0.
  const Case cases[] = {
      {TextureDesc::rgba16float, bytes(halves(values))},
      {TextureDesc::rgba8, bytes<std::uint8_t>({128, 255, 0, 64})},
      {TextureDesc::rgba16uint, bytes<std::uint16_t>({0, 2, 0, 0})},
  };
  for (const Case& c : cases) {
    const auto destination = desc(1, 1, c.format).make(queue());
    pass(queue(), source, destination)->process();
    EXPECT_EQ(stored(*destination), c.expected) << static_cast<int>(c.format);
  }
}

// A host's BGRA texture is read as BGRA: blue stays blue.
TEST_F(DispatchEndToEndTest, AWrappedBgraTextureKeepsItsColours) {
  mtl::TextureDescriptor host;
  host.pixel_format = mtl::PixelFormat::bgra8_unorm;
  host.width = 2;
  host.height = 1;
  const auto host_texture = device->new_texture(host);
  // Each texel is written in BGRA byte order.
  const std::uint8_t texels[] = {255, 0, 0, 255, 0, 51, 102, 255};  // blue; then r 102, g 51, b 0
  host_texture->replace_region(mtl::Region{{}, {2, 1, 1}}, 0, texels, 8);
  const auto wrapped = TextureHolder::Make(queue(), host_texture.get());
  const auto destination = desc(2, 1).make(queue());
  pass(queue(), wrapped, destination)->process();
  std::vector<float> out;
  // get_contents returns false when it succeeds.
  ASSERT_FALSE(destination->get_contents(out));
  const std::vector<float> expected = {0.0f, 0.0f, 1.0f, 1.0f, 102.0f / 255.0f, 51.0f / 255.0f, 0.0f, 1.0f};
  EXPECT_EQ(out, expected);

  // And written back as BGRA.
  pass(queue(), destination, wrapped)->process();
  std::uint8_t back[8];
  host_texture->get_bytes(back, 8, mtl::Region{{}, {2, 1, 1}}, 0);
  EXPECT_EQ(std::memcmp(back, texels, 8), 0);
}

TEST_F(DispatchEndToEndTest, PassResamplesOtherSizesAndLeavesItselfAlone) {
  std::vector<float> values(4 * 4 * 4);
  // i moves in steps of 4, so only the red channel is set, to the texel index.
  for (std::size_t i = 0; i < values.size(); i += 4) values[i] = static_cast<float>(i / 4);  // red = texel index
  const auto source = texture(desc(4, 4), bytes(values));
  const auto half = desc(2, 2).make(queue());
  pass(queue(), source, half)->process();
  std::vector<float> out;
  ASSERT_FALSE(half->get_contents(out));
  // Each texel is the mean of its 2 × 2 block: (0 + 1 + 4 + 5) / 4 and so on.
  EXPECT_EQ(out[0], 2.5f);
  // out[4] is the second texel's red, (2 + 3 + 6 + 7) / 4. out[8] is (8 + 9 + 12 + 13) / 4, and
  // out[12] is (10 + 11 + 14 + 15) / 4.
  EXPECT_EQ(out[4], 4.5f);
  EXPECT_EQ(out[8], 10.5f);
  EXPECT_EQ(out[12], 12.5f);

  // With the source as its own destination, pass leaves the texels unchanged.
  pass(queue(), source, source)->process();
  ASSERT_FALSE(source->get_contents(out));
  EXPECT_EQ(out, values);
}

}  // namespace
}  // namespace morvalen
