/*
 * Tests TextureHolder's Crop, Flip and Rotate90. Each source is a small float texture whose red
 * component encodes the texel's index, so the reds read back show where each texel ended up.
 * Dispatch traces confirm the kernel used and its bindings: crop's source, destination and origin,
 * and flip's two flags. The tests also check refusals: results with no texel left come back null
 * with nothing dispatched, while bad arguments throw invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "GpuFixture.h"
#include "gpu/TextureHolder.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/Crop.h"
#include "shaders/abi/filters/Flip.h"

namespace morvalen {
namespace {

namespace crop_abi = shaders::abi::crop;
namespace flip_abi = shaders::abi::flip;

class TextureTransformTest : public test::GpuTest {
protected:
  // A texture whose red component is the texel's index over `scale`, the rest 0 and alpha 1.
  std::shared_ptr<TextureHolder> indexed(std::size_t width, std::size_t height, float scale = 1.0f) const {
    std::vector<float> texels;
    // Texel i gets red i / scale, so with scale 15 the reds fit within [0, 1] for rgba8 output.
    for (std::size_t i = 0; i < width * height; ++i) texels.insert(texels.end(), {i / scale, 0.0f, 0.0f, 1.0f});
    return texture(desc(width, height), test::bytes_of(texels));
  }

  // Reads every fourth float of the contents, which is the red of each texel in row order.
  static std::vector<float> reds(const TextureHolder& texture) {
    std::vector<float> texels;
    EXPECT_FALSE(texture.get_contents(texels));
    std::vector<float> result;
    for (std::size_t i = 0; i < texels.size(); i += 4) result.push_back(texels[i]);
    return result;
  }
};

TEST_F(TextureTransformTest, CropKeepsTheRectangleLeftByTheFractions) {
  const auto source = indexed(4, 4);
  // The fractions are left, right, top and bottom. Cutting a quarter of 4 from the left and right
  // leaves width 2, starting at x 1; cutting a quarter from the top leaves height 3, starting at y
  // 1.
  const auto cropped = TextureHolder::Crop(source, 0.25f, 0.25f, 0.25f, 0.0f);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->get_width(), 2u);
  EXPECT_EQ(cropped->get_height(), 3u);
  EXPECT_EQ(reds(*cropped), (std::vector<float>{5, 6, 9, 10, 13, 14}));

  // Into another pixel format.
  const auto bytes = TextureHolder::Crop(indexed(4, 4, 15.0f), 0.0f, 0.5f, 0.5f, 0.25f, TextureDesc::rgba8);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->get_pixel_format(), TextureDesc::rgba8);
  EXPECT_EQ(stored(*bytes), (std::vector<std::byte>{std::byte{136}, std::byte{0}, std::byte{0}, std::byte{255},
                                                    std::byte{153}, std::byte{0}, std::byte{0}, std::byte{255}}));
}

TEST_F(TextureTransformTest, CropOfAFullHdFrameBindsItsOrigin) {
  const auto frame = desc(1920, 1080, TextureDesc::rgba8).make(queue());
  mtl::ScopedDispatchTrace trace;
  // The origin is 0.25 × 1920 = 480 and 0.125 × 1080 = 135. The size is 1920 × 0.5 = 960 by 1080 ×
  // 0.75 = 810.
  const auto cropped = TextureHolder::Crop(frame, 0.25f, 0.25f, 0.125f, 0.125f);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->get_width(), 960u);
  EXPECT_EQ(cropped->get_height(), 810u);
  const auto dispatches = trace.records(queue());
  ASSERT_EQ(dispatches.size(), 1u);
  EXPECT_EQ(dispatches[0].function, "kernel_crop");
  EXPECT_EQ(dispatches[0].texture(crop_abi::source)->object, frame->get_memory());
  EXPECT_EQ(dispatches[0].texture(crop_abi::destination)->object, cropped->get_memory());
  EXPECT_EQ(dispatches[0].buffer(crop_abi::x)->value<int>(), 480);
  EXPECT_EQ(dispatches[0].buffer(crop_abi::y)->value<int>(), 135);
}

TEST_F(TextureTransformTest, CropsWithoutATexelLeftOrWithBadFractions) {
  const auto source = indexed(4, 4);
  mtl::ScopedDispatchTrace trace;
  // Left and right halves together leave width 0.
  EXPECT_EQ(TextureHolder::Crop(source, 0.5f, 0.5f, 0.0f, 0.0f), nullptr);
  EXPECT_EQ(TextureHolder::Crop(source, 0.0f, 0.0f, 0.9f, 0.05f), nullptr);   // 0.2 of a texel
  EXPECT_EQ(TextureHolder::Crop(source, 0.75f, 0.75f, 0.0f, 0.0f), nullptr);  // a negative width
  // Null results come back without any dispatch.
  EXPECT_TRUE(trace.records(queue()).empty());
  EXPECT_THROW(TextureHolder::Crop(source, -0.25f, 0.0f, 0.0f, 0.0f), std::invalid_argument);
  EXPECT_THROW(TextureHolder::Crop(source, 0.0f, 0.0f, NAN, 0.0f), std::invalid_argument);
  EXPECT_THROW(TextureHolder::Crop(nullptr, 0.0f, 0.0f, 0.0f, 0.0f), std::invalid_argument);
}

TEST_F(TextureTransformTest, FlipMirrorsByItsBits) {
  // 0 1 2
  // 3 4 5
  const auto source = indexed(3, 2);
  struct Case {
    FlipMode mode;
    std::vector<float> reds;
  };
  // Horizontal reverses each row, vertical swaps the rows, and both reverses the whole order.
  const Case cases[] = {{flip_none, {0, 1, 2, 3, 4, 5}},
                        {flip_horizontal, {2, 1, 0, 5, 4, 3}},
                        {flip_vertical, {3, 4, 5, 0, 1, 2}},
                        {flip_both, {5, 4, 3, 2, 1, 0}}};
  for (const Case& c : cases) {
    mtl::ScopedDispatchTrace trace;
    const auto flipped = TextureHolder::Flip(source, c.mode);
    EXPECT_EQ(reds(*flipped), c.reds) << c.mode;
    // The kernel's two flags equal the mode's bits.
    EXPECT_EQ(trace.records(queue()).at(0).buffer(flip_abi::horizontal)->value<bool>(),
              (c.mode & flip_horizontal) != 0);
    EXPECT_EQ(trace.records(queue()).at(0).buffer(flip_abi::vertical)->value<bool>(), (c.mode & flip_vertical) != 0);
  }
  // The optional last argument sets the pixel format of the result.
  EXPECT_EQ(TextureHolder::Flip(source, flip_none, TextureDesc::rgba16float)->get_pixel_format(),
            TextureDesc::rgba16float);
}

TEST_F(TextureTransformTest, Rotate90TurnsByQuarters) {
  const auto source = indexed(3, 2);
  struct Case {
    Rotate90Mode mode;
    std::size_t width, height;
    std::vector<float> reds;
  };
  // Clockwise turns 3 × 2 into 2 × 3. Its first row is the source's first column read bottom to
  // top: 3 then 0.
  const Case cases[] = {{rotate_none, 3, 2, {0, 1, 2, 3, 4, 5}},
                        {rotate_clockwise, 2, 3, {3, 0, 4, 1, 5, 2}},
                        {rotate_counterclockwise, 2, 3, {2, 5, 1, 4, 0, 3}}};
  for (const Case& c : cases) {
    const auto turned = TextureHolder::Rotate90(source, c.mode);
    EXPECT_EQ(turned->get_width(), c.width);
    EXPECT_EQ(turned->get_height(), c.height);
    EXPECT_EQ(reds(*turned), c.reds) << c.mode;
  }

  const auto frame = desc(1920, 1080, TextureDesc::rgba8).make(queue());
  EXPECT_EQ(TextureHolder::Rotate90(frame, rotate_none)->get_width(), 1920u);
  const auto portrait = TextureHolder::Rotate90(frame, rotate_clockwise);
  EXPECT_EQ(portrait->get_width(), 1080u);
  EXPECT_EQ(portrait->get_height(), 1920u);

  // A row turns into a column, which is no longer one-dimensional.
  const auto column = TextureHolder::Rotate90(indexed(4, 1), rotate_counterclockwise);
  EXPECT_EQ(column->get_type(), TextureDesc::type_2d);
  EXPECT_EQ(reds(*column), (std::vector<float>{3, 2, 1, 0}));

  // Only the three listed modes are accepted; 3 throws.
  EXPECT_THROW(TextureHolder::Rotate90(source, static_cast<Rotate90Mode>(3)), std::invalid_argument);
}

}  // namespace
}  // namespace morvalen
