#include <gtest/gtest.h>

#include "color/ColorTesting.h"
#include "color/lut/CLutIdentity.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/color/LutIdentity.h"

namespace morvalen {
namespace {

namespace arg = shaders::abi::lut_identity;
using test::Rgba;

class IdentityTest : public test::ColorTest {};

// Where entry k of a lattice of `points` sits and what it holds, for the Hald layout.
Rgba hald_entry(std::size_t k, std::uint32_t points) {
  const float top = float(points - 1);
  return {float(k % points) / top, float((k / points) % points) / top, float(k / (points * points)) / top, 1.0f};
}

// Every identity holds the lattice inputs, node i of N standing for i / (N − 1): a 1D identity
// as a row of N texels, a square one in the Hald layout (pixel k = entry k of the 3D order), a
// 3D one as N³ texels; each reports its kind and the size it was asked for.
TEST_F(IdentityTest, EveryKindHoldsTheLatticeInItsLayout) {
  struct Case {
    CLut::Type type;
    std::size_t size;
    std::size_t width, height, depth;
    TextureDesc::PixelFormat format;
  };
  const Case cases[] = {
      {CLut::type_1d, 5, 5, 1, 1, TextureDesc::rgba32float},
      {CLut::type_1d, 256, 256, 1, 1, TextureDesc::rgba32float},
      {CLut::type_2d, 64, 512, 512, 1, TextureDesc::rgba32float},
      {CLut::type_2d, 4, 8, 8, 1, TextureDesc::rgba32float},
      {CLut::type_3d, 65, 65, 65, 65, TextureDesc::rgba16float},
      {CLut::type_3d, 2, 2, 2, 2, TextureDesc::rgba16float},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
    std::shared_ptr<CLut> lut;
    if (c.type == CLut::type_1d) lut = std::make_shared<CLut1DIdentity>(queue(), c.size, true, "");
    if (c.type == CLut::type_2d) lut = std::make_shared<CLut2DIdentity>(queue(), c.size, true, "");
    if (c.type == CLut::type_3d) lut = std::make_shared<CLut3DIdentity>(queue(), c.size, true, "");
    EXPECT_EQ(lut->get_lut_type(), c.type);
    EXPECT_EQ(lut->get_lut_size(), c.size);
    EXPECT_EQ(lut->get_channels(), 4u);
    const TextureHolder& texture = *lut->get_texture();
    ASSERT_EQ(texture.get_width(), c.width);
    ASSERT_EQ(texture.get_height(), c.height);
    ASSERT_EQ(texture.get_depth(), c.depth);
    EXPECT_EQ(texture.get_pixel_format(), c.format);
    const std::vector<Rgba> texels = test::texels_of(texture);
    for (std::size_t k = 0; k < texels.size(); ++k) {
      const auto points = static_cast<std::uint32_t>(c.size);
      const float v = float(k) / float(c.size - 1);
      const Rgba expected = c.type == CLut::type_1d ? Rgba{v, v, v, 1.0f} : hald_entry(k, points);
      // 65-point nodes are exact in half floats, and so are those of 2 points.
      ASSERT_EQ(texels[k], expected) << "texel " << k;
    }
  }
}

// The level of a square identity is the truncated square root of the size: 33 gives level 5
// and a 125 × 125 image holding the 25-point lattice, while the size reported stays 33; 64
// gives level 8. The level is bound at index 2.
TEST_F(IdentityTest, SquareLevelIsTheTruncatedRootOfTheSize) {
  const struct {
    std::size_t size;
    std::uint32_t level;
  } cases[] = {{33, 5}, {64, 8}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    mtl::ScopedDispatchTrace trace;
    const CLut2DIdentity lut(queue(), c.size, true, "");
    const std::size_t side = std::size_t{c.level} * c.level * c.level;
    EXPECT_EQ(lut.get_level(), c.level);
    EXPECT_EQ(lut.get_lut_size(), c.size);
    EXPECT_EQ(lut.get_texture()->get_width(), side);
    EXPECT_EQ(lut.get_texture()->get_height(), side);
    const auto records = trace.records(queue());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].function, arg::name_2d);
    EXPECT_EQ(records[0].buffer(arg::level)->value<std::uint32_t>(), c.level);
    const auto domain = records[0].buffer(arg::domain)->value<arg::Domain>();
    EXPECT_EQ(domain.scale, 1.0f);
    EXPECT_EQ(domain.offset, 0.0f);
    if (c.size == 33) {
      const std::vector<Rgba> texels = test::texels_of(*lut.get_texture());
      EXPECT_EQ(texels[25], hald_entry(25, 25));
      EXPECT_EQ(texels.back(), (Rgba{1.0f, 1.0f, 1.0f, 1.0f}));
    }
  }
}

}  // namespace
}  // namespace morvalen
