/*
 * Checks TextureDesc as a plain value: its defaults, the decimal hash that packs its fields,
 * equality over every field but the label, and bytes_per_channel for each pixel format.
 */
#include <gtest/gtest.h>

#include "gpu/TextureDesc.h"

namespace morvalen {
namespace {

TEST(TextureDesc, DefaultsDescribeA2dFloatTexture) {
  const TextureDesc desc;
  EXPECT_EQ(desc.width, 0u);
  EXPECT_EQ(desc.depth, 1u);
  EXPECT_EQ(desc.channels, 4u);
  EXPECT_EQ(desc.pixel_format, TextureDesc::rgba32float);
  EXPECT_EQ(desc.type, TextureDesc::type_2d);
  EXPECT_EQ(desc.mem_flags, MemoryDesc::read_write);
}

TEST(TextureDesc, HashIsTheDecimalPackingOfItsFields) {
  TextureDesc desc;
  desc.width = 1920;
  desc.height = 1080;
  // Depth sits at 10^10, width at 10^7, height at 10^4: 1×10^10 + 1920×10^7 + 1080×10^4 =
  // 29210800000, and the remaining 1114 comes from type, format, flags and channels.
  EXPECT_EQ(desc.get_hash(), 29210801114u);
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = MemoryDesc::device_private;
  EXPECT_EQ(desc.get_hash(), 29210801084u);
  desc.depth = 33;
  desc.width = 33;
  desc.height = 33;
  desc.type = TextureDesc::type_3d;
  EXPECT_EQ(desc.get_hash(), 330000000000u + 330000000u + 330000u + 2000u + 0u + 80u + 4u);
  // The flags term is formed in 32 bits: 2^31 × 10 wraps there.
  TextureDesc wrapped;
  wrapped.mem_flags = static_cast<MemoryDesc::MemFlags>(0x80000000u);
  // 2^31 × 10 = 5 × 2^32, so in 32 bits the flags term wraps to 0.
  EXPECT_EQ(wrapped.get_hash(), 10000000000u + 1000u + 100u + static_cast<std::uint32_t>(0x80000000u * 10u) + 4u);
}

TEST(TextureDesc, LabelTakesNoPartInEqualityOrHash) {
  TextureDesc a;
  a.width = 64;
  a.height = 64;
  TextureDesc b = a;
  b.label = "Filter[Film Filter] ping texture";
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.get_hash(), b.get_hash());
  // The unary + turns each captureless lambda into a function pointer, so the braced list has a
  // single element type.
  for (auto change : {+[](TextureDesc& d) { d.width = 65; }, +[](TextureDesc& d) { d.height = 1; },
                      +[](TextureDesc& d) { d.depth = 2; }, +[](TextureDesc& d) { d.channels = 3; },
                      +[](TextureDesc& d) { d.pixel_format = TextureDesc::rgba8; },
                      +[](TextureDesc& d) { d.type = TextureDesc::type_3d; },
                      +[](TextureDesc& d) { d.mem_flags = MemoryDesc::device_private; }}) {
    TextureDesc c = a;
    change(c);
    EXPECT_NE(a, c);
  }
}

TEST(TextureDesc, BytesPerChannel) {
  EXPECT_EQ(bytes_per_channel(TextureDesc::rgba16float), 2u);
  EXPECT_EQ(bytes_per_channel(TextureDesc::rgba32float), 4u);
  EXPECT_EQ(bytes_per_channel(TextureDesc::rgba8), 1u);
  EXPECT_EQ(bytes_per_channel(TextureDesc::rgba16uint), 2u);
  EXPECT_EQ(bytes_per_channel(TextureDesc::rgba32uint), 4u);
}

}  // namespace
}  // namespace morvalen
