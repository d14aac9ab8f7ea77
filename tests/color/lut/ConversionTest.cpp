#include <gtest/gtest.h>

#include <cmath>

#include "color/ColorTesting.h"
#include "color/lut/CLutCubeInput.h"
#include "color/lut/CLutSquareInput.h"
#include "color/lut/CLutTransform.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/color/LutConversion.h"

namespace morvalen {
namespace {

namespace arg = shaders::abi::lut_conversion;
using test::Rgba;

// A smooth analytic LUT, one curve per channel: the display gamma 2.2 on red, its square on
// green, a linear ramp on blue. |f''| ≤ 2.64 on [0, 1].
float curve(int channel, float v) {
  if (channel == 0) return std::pow(v, 2.2f);
  if (channel == 1) return v * v;
  return 0.25f + 0.5f * v;
}
Rgba analytic(float r, float g, float b) { return {curve(0, r), curve(1, g), curve(2, b), 1.0f}; }

// A HALD LUT as the system never makes one: its texels in storage order are the N³ entries.
class HaldLut : public CLut {
public:
  HaldLut(std::shared_ptr<TextureHolder> texture, std::size_t size) : texture_(std::move(texture)), size_(size) {}
  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::size_t get_lut_size() const override { return size_; }
  Type get_lut_type() const override { return type_hald; }

private:
  std::shared_ptr<TextureHolder> texture_;
  std::size_t size_;
};

class ConversionTest : public test::ColorTest {
protected:
  std::shared_ptr<CLut> convert(const CLut& source, CLut::Type type, std::size_t size = 0) {
    return std::make_shared<CLutTransform>(queue(), source, type, size, space_, MVLN_TransformDirection_Profile, false,
                                           "");
  }

  // The analytic LUT as a 3D LUT of float data.
  std::shared_ptr<CLut> analytic_cube(std::uint32_t points) {
    auto lut = std::make_shared<CLutCubeInput>(queue());
    EXPECT_FALSE(lut->load_from_data(test::floats_of(test::lattice_of(points, analytic)), points));
    return lut;
  }

  // The LUT in the layout of `type`, converted from the analytic cube.
  std::shared_ptr<CLut> analytic_of(CLut::Type type, std::uint32_t points) {
    std::shared_ptr<CLut> cube = analytic_cube(points);
    return type == CLut::type_3d ? cube : convert(*cube, type);
  }

  // Every texel of the LUT against the analytic curves at its identity colour: the lattice
  // inputs of a 3D texture, the row of a 1D one, the Hald entries of a square image.
  static void expect_analytic(const CLut& lut, float tolerance) {
    const TextureHolder& texture = *lut.get_texture();
    const std::vector<Rgba> texels = test::texels_of(texture);
    const std::size_t w = texture.get_width();
    const bool row = texture.get_height() == 1 && texture.get_depth() == 1;
    const bool square = texture.get_depth() == 1 && !row;
    const auto points = static_cast<std::uint32_t>(square ? std::lround(std::pow(double(w), 2.0 / 3.0)) : w);
    const std::vector<Rgba> lattice = test::lattice_of(points, analytic);
    for (std::size_t k = 0; k < texels.size(); ++k) {
      Rgba expected;
      if (row) {
        const float v = float(k) / float(points - 1);
        expected = analytic(v, v, v);
      } else {
        expected = lattice[k];
      }
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_NEAR(texels[k][ch], expected[ch], tolerance) << "texel " << k << " channel " << ch;
      }
    }
  }

  const _MVLN_StreamSpace_ space_;
};

// Storage precision of a LUT: 32-bit float for 1D and square targets, half float for 3D ones
// (the 3D texture format), so within one half-float rounding there.
float storage_tolerance(CLut::Type type) { return type == CLut::type_3d ? 5e-4f : 1e-4f; }

// Every pair of kinds on one lattice (16 points: a 64 × 64 square image) is an exact LUT: each
// target texel holds the source's output at its identity colour, and converting back gives the
// source again.
TEST_F(ConversionTest, EveryPairIsExactOnTheLatticeAndRoundTrips) {
  const CLut::Type kinds[] = {CLut::type_1d, CLut::type_2d, CLut::type_3d};
  for (const CLut::Type from : kinds) {
    const std::shared_ptr<CLut> source = analytic_of(from, 16);
    for (const CLut::Type to : kinds) {
      SCOPED_TRACE(testing::Message() << from << " to " << to);
      const std::shared_ptr<CLut> converted = convert(*source, to);
      EXPECT_EQ(converted->get_lut_type(), to);
      EXPECT_EQ(converted->get_lut_size(), 16u);
      expect_analytic(*converted, storage_tolerance(from) + storage_tolerance(to));
      const std::shared_ptr<CLut> back = convert(*converted, from);
      expect_analytic(*back, 2 * storage_tolerance(from) + storage_tolerance(to));
    }
  }
}

// A finer target samples the source between its nodes: the error is that of interpolating the
// curves linearly between 9 nodes (|f''| h² / 8 with h = 1/8), plus storage.
TEST_F(ConversionTest, FinerTargetsStayWithinTheInterpolationError) {
  const float interpolation = 2.64f / 64.0f / 8.0f;
  const struct {
    CLut::Type from, to;
    std::size_t size;
  } cases[] = {{CLut::type_3d, CLut::type_3d, 33}, {CLut::type_3d, CLut::type_2d, 64},
               {CLut::type_2d, CLut::type_3d, 17}, {CLut::type_1d, CLut::type_1d, 40},
               {CLut::type_2d, CLut::type_2d, 16}, {CLut::type_1d, CLut::type_3d, 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " of " << c.size);
    const std::shared_ptr<CLut> source = analytic_of(c.from, 9);
    const std::shared_ptr<CLut> converted = convert(*source, c.to, c.size);
    EXPECT_EQ(converted->get_lut_size(), c.size);
    expect_analytic(*converted, interpolation + storage_tolerance(c.from) + storage_tolerance(c.to));
  }
}

// The function and the texture of each (source, target) pair; a HALD target takes the
// identity kind of its source and still reports HALD.
TEST_F(ConversionTest, EachPairRunsItsFunctionIntoItsIdentity) {
  CLutSquareInput square(queue());
  std::vector<Rgba> hald = test::lattice_of(64, test::identity_of);
  ASSERT_FALSE(square.load_from_data(test::floats_of(hald), 512, 512));
  const std::shared_ptr<CLut> cube = analytic_cube(9);
  const std::shared_ptr<CLut> row = convert(*cube, CLut::type_1d);
  const struct {
    const CLut& source;
    CLut::Type type;
    std::size_t size;
    const char* function;
    std::size_t width, height, depth;
    TextureDesc::PixelFormat format;
  } cases[] = {
      {square, CLut::type_3d, 0, arg::convert_2d_to_3d, 64, 64, 64, TextureDesc::rgba16float},
      {square, CLut::type_3d, 33, arg::convert_2d_to_3d, 33, 33, 33, TextureDesc::rgba16float},
      {square, CLut::type_1d, 0, arg::convert_2d_to_1d, 64, 1, 1, TextureDesc::rgba32float},
      {square, CLut::type_2d, 16, arg::resample_2d, 64, 64, 1, TextureDesc::rgba32float},
      {*cube, CLut::type_hald, 0, arg::resample_3d, 9, 9, 9, TextureDesc::rgba16float},
      {*cube, CLut::type_3d, 17, arg::resample_3d, 17, 17, 17, TextureDesc::rgba16float},
      {*cube, CLut::type_2d, 0, arg::convert_3d_to_2d, 27, 27, 1, TextureDesc::rgba32float},
      {*row, CLut::type_1d, 12, arg::resample_3d, 12, 1, 1, TextureDesc::rgba32float},
      {*row, CLut::type_3d, 0, arg::convert_1d_to_3d, 9, 9, 9, TextureDesc::rgba16float},
      {*row, CLut::type_2d, 0, arg::convert_1d_to_2d, 27, 27, 1, TextureDesc::rgba32float},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    mtl::ScopedDispatchTrace trace;
    const CLutTransform converted(queue(), c.source, c.type, c.size, space_, MVLN_TransformDirection_Profile, false,
                                  "");
    EXPECT_EQ(converted.get_kernel_name(), c.function);
    EXPECT_EQ(converted.get_lut_type(), c.type);
    const TextureHolder& texture = *converted.get_texture();
    EXPECT_EQ(texture.get_width(), c.width);
    EXPECT_EQ(texture.get_height(), c.height);
    EXPECT_EQ(texture.get_depth(), c.depth);
    EXPECT_EQ(texture.get_pixel_format(), c.format);
    const auto records = trace.records(queue());
    ASSERT_EQ(records.size(), 2u);  // the identity, then the conversion
    EXPECT_EQ(records[1].function, c.function);
    EXPECT_EQ(records[1].texture(arg::identity)->object, texture.get_memory());
    EXPECT_EQ(records[1].texture(arg::target)->object, texture.get_memory());
    EXPECT_EQ(records[1].texture(arg::source)->object, c.source.get_texture()->get_memory());
  }
}

// A HALD source is its texels in storage order, converted through a 3D texture of N³ entries;
// one holding fewer texels, or converted to HALD, is refused.
TEST_F(ConversionTest, HaldSourcesAreReadInStorageOrder) {
  const std::vector<Rgba> entries = test::lattice_of(4, analytic);
  HaldLut hald(image(8, 8, entries), 4);
  const std::shared_ptr<CLut> cube = convert(hald, CLut::type_3d);
  EXPECT_EQ(cube->get_texture()->get_depth(), 4u);
  expect_analytic(*cube, storage_tolerance(CLut::type_3d));

  EXPECT_THROW(convert(hald, CLut::type_hald), std::invalid_argument);
  HaldLut short_hald(image(4, 4, std::vector<Rgba>(16, Rgba{})), 4);
  EXPECT_THROW(convert(short_hald, CLut::type_3d), std::invalid_argument);
}

}  // namespace
}  // namespace morvalen
