#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>

#include "color/ColorTesting.h"
#include "color/lut/CLutSquareInput.h"
#include "color/lut/CLutTransform.h"

namespace morvalen {
namespace {

using test::Rgba;

class SquareInputTest : public test::ColorTest {
protected:
  // A square image of side `side` in the Hald layout of `points` per axis (past its entries,
  // black), as floats.
  static std::vector<float> hald(std::size_t side, std::uint32_t points,
                                 const std::function<Rgba(float, float, float)>& mapping = test::identity_of) {
    std::vector<Rgba> texels = test::lattice_of(points, mapping);
    texels.resize(side * side, Rgba{0, 0, 0, 1});
    return test::floats_of(texels);
  }

  static std::vector<std::uint8_t> file(const std::string& name) {
    std::ifstream in(std::string(MORVALEN_TEST_LUT_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// The size comes from the width alone: round(w^(1/3))², so 512 gives 64, 64 gives 16, 27
// gives 9 and 1 gives 1; the kind is always the square layout.
TEST_F(SquareInputTest, SizeFollowsTheWidth) {
  const struct {
    std::size_t side;
    std::size_t size;
  } cases[] = {{512, 64}, {64, 16}, {27, 9}, {8, 4}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    CLutSquareInput lut(queue());
    std::vector<float> data = hald(c.side, static_cast<std::uint32_t>(c.size));
    ASSERT_FALSE(lut.load_from_data(data, c.side, c.side));
    EXPECT_EQ(lut.get_lut_size(), c.size);
    EXPECT_EQ(lut.get_lut_type(), CLut::type_2d);
    EXPECT_EQ(lut.get_channels(), 4u);
  }
}

TEST_F(SquareInputTest, AnInputNeverLoadedHasNoSizeAndNoChannels) {
  CLutSquareInput lut(queue());
  EXPECT_EQ(lut.get_lut_size(), 0u);
  EXPECT_EQ(lut.get_channels(), 0u);
  EXPECT_EQ(lut.get_texture(), nullptr);
}

// An image that is not square, or whose side is not a perfect cube, or that has depth, holds
// no square LUT: it is refused with code 300 and the input keeps the LUT it had.
TEST_F(SquareInputTest, ImagesThatAreNoSquareLutAreRefused) {
  CLutSquareInput lut(queue());
  ASSERT_FALSE(lut.load_from_data(hald(8, 4), 8, 8));
  const std::shared_ptr<TextureHolder> before = lut.get_texture();
  const struct { std::size_t width, height, depth; } cases[] = {{512, 256, 1}, {100, 100, 1}, {9, 9, 1}, {8, 8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
    const std::vector<float> data(c.width * c.height * c.depth * 4, 0.5f);
    const Error error = lut.load_from_data(data, c.width, c.height, c.depth);
    EXPECT_EQ(error.value(), 300);
    EXPECT_NE(error.message().find("square LUT image"), std::string::npos) << error.message();
    EXPECT_EQ(lut.get_texture(), before);
    EXPECT_EQ(lut.get_lut_size(), 4u);
  }
  cv::Mat wide(8, 64, CV_16UC3, cv::Scalar(0, 0, 0));
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", wide, png));
  EXPECT_EQ(lut.load_from_image(png).value(), 300);
  EXPECT_EQ(lut.get_texture(), before);
}

// Hald images written by an ordinary colour tool (ImageMagick's "hald:4", 16 bits, once as it
// is and once with its red channel negated) read into the same LUT as the Hald of their float
// data, and the 3D LUTs converted from them agree to the half float.
TEST_F(SquareInputTest, HaldImagesOfOrdinaryToolsReadAsTheirFloatData) {
  const struct {
    const char* file;
    std::function<Rgba(float, float, float)> mapping;
  } cases[] = {
      {"hald4_identity.png", test::identity_of},
      {"hald4_red_inverted.png",
       [](float r, float g, float b) {
         return Rgba{1.0f - r, g, b, 1.0f};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CLutSquareInput decoded(queue());
    ASSERT_FALSE(decoded.load_from_image(file(c.file)));
    CLutSquareInput exact(queue());
    ASSERT_FALSE(exact.load_from_data(hald(64, 16, c.mapping), 64, 64));
    ASSERT_EQ(decoded.get_lut_size(), 16u);

    // 16-bit values k are read as k / 65536, so 1.0 arrives as 0.99998.
    const std::vector<Rgba> a = test::texels_of(*decoded.get_texture());
    const std::vector<Rgba> b = test::texels_of(*exact.get_texture());
    for (std::size_t k = 0; k < a.size(); ++k) {
      for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(a[k][ch], b[k][ch], 3e-5) << "pixel " << k << " channel " << ch;
    }
    const _MVLN_StreamSpace_ space;
    const CLutTransform from_image(queue(), decoded, CLut::type_3d, 0, space, MVLN_TransformDirection_Profile, false,
                                   "");
    const CLutTransform from_data(queue(), exact, CLut::type_3d, 0, space, MVLN_TransformDirection_Profile, false, "");
    const std::vector<Rgba> x = test::texels_of(*from_image.get_texture());
    const std::vector<Rgba> y = test::texels_of(*from_data.get_texture());
    ASSERT_EQ(x.size(), 16u * 16u * 16u);
    for (std::size_t k = 0; k < x.size(); ++k) {
      for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(x[k][ch], y[k][ch], 5e-4) << "entry " << k << " channel " << ch;
    }
  }
}

}  // namespace
}  // namespace morvalen
