#include <gtest/gtest.h>

#include <vector>

#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/abi/kernels/halation/HalationWindow.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace window = shaders::abi::halation_window;
namespace layer = shaders::abi::halation_layer;

using HalationFunctionsTest = test::StageTest;

// The exposure window from low 0.2 to high 0.6: nothing below, a smooth step across, everything
// above. The matte holds the window's value; the light sent into the base is the texel times it,
// negative light sending none. Edges that meet make a step at the low edge.
TEST_F(HalationFunctionsTest, TheExposureWindowOpensSmoothly) {
  struct Case {
    float low, high;
    test::Rgba light;
    float w;
  };
  const Case cases[] = {
      {0.2f, 0.6f, {0.1f, 0.1f, 0.1f, 1}, 0.0f},     {0.2f, 0.6f, {0.4f, 0.4f, 0.4f, 1}, 0.5f},
      {0.2f, 0.6f, {0.3f, 0.3f, 0.3f, 1}, 0.15625f}, {0.2f, 0.6f, {0.8f, 0.8f, 0.8f, 1}, 1.0f},
      {0.2f, 0.6f, {-0.5f, 1.0f, 1.0f, 1}, 1.0f},    {0.5f, 0.5f, {0.49f, 0.49f, 0.49f, 1}, 0.0f},
      {0.5f, 0.5f, {0.51f, 0.51f, 0.51f, 1}, 1.0f},
  };
  const auto destination = desc(1, 1).make(queue());
  const auto run = [&](const char* name, const test::Rgba& light, float low, float high) {
    const auto source = texture_of(test::Image(1, 1, light));
    Function(queue(), name, true, "").execute([&](CommandEncoder& encoder) {
      encoder.set(source, window::source);
      encoder.set(destination, window::destination);
      encoder.set(low, window::low);
      encoder.set(high, window::high);
      return CommandEncoder::Size{1, 1, 1};
    });
    return image_of(*destination).texels[0];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.light.r << " in [" << c.low << ", " << c.high << "]");
    const test::Rgba matte = run(window::mask_name, c.light, c.low, c.high);
    EXPECT_NEAR(matte.r, c.w, 1e-6f);
    EXPECT_NEAR(matte.a, c.w, 1e-6f);
    const test::Rgba sent = run(window::contrast_name, c.light, c.low, c.high);
    EXPECT_NEAR(sent.r, std::fmax(c.light.r, 0.0f) * c.w, 1e-6f);
    EXPECT_NEAR(sent.b, c.light.b * c.w, 1e-6f);
    EXPECT_NEAR(sent.a, c.w, 1e-6f);
  }
}

// The matte of a source larger than the work texture is the window of each area's mean light.
TEST_F(HalationFunctionsTest, TheMatteAveragesTheSourceOverEachWorkTexel) {
  const auto source = floats(2, 2, {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1});
  const auto destination = desc(1, 1).make(queue());
  Function(queue(), window::mask_name, true, "").execute([&](CommandEncoder& encoder) {
    encoder.set(source, window::source);
    encoder.set(destination, window::destination);
    encoder.set(0.0f, window::low);
    encoder.set(1.0f, window::high);
    return CommandEncoder::Size{1, 1, 1};
  });
  EXPECT_FLOAT_EQ(image_of(*destination).texels[0].r, 0.5f);
}

TEST_F(HalationFunctionsTest, AnyArgumentValueGivesFiniteTexels) {
  test::Image light(6, 4, {0.2f, 0.1f, 0.05f, 1});
  light.at(2, 2) = {6e4f, 3, 1, 1};
  light.at(4, 1) = {-2, 0.5f, 3, 1};
  const auto source = texture_of(light, TextureDesc::rgba16float);
  const auto work = texture_of(test::Image(3, 2, {5, 2, 1, 1}), TextureDesc::rgba16float);
  const auto out = desc(6, 4).make(queue());
  expect_finite_for_any_value(window::mask_name, window::arguments, {source, out});
  expect_finite_for_any_value(window::contrast_name, window::arguments, {source, out});
  expect_finite_for_any_value(layer::name, layer::arguments, {source, out, work, source, work});
}

}  // namespace
}  // namespace morvalen
