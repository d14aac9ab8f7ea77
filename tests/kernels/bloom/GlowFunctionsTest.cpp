#include <gtest/gtest.h>

#include <vector>

#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/bloom/GlowBrightness.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace threshold = shaders::abi::glow_upper_threshold;
namespace reversed = shaders::abi::glow_reversed_edges;
namespace brightness = shaders::abi::glow_brightness;
namespace glow_mask = shaders::abi::glow_mask;
namespace blender = shaders::abi::glow_blender;

using GlowFunctionsTest = test::StageTest;

// Texels of every kind a glow texture can hold: black, negative, dim, bright and very bright.
test::Image varied(std::size_t w, std::size_t h) {
  const test::Rgba values[] = {{0, 0, 0, 0}, {-1, 0.5f, 2, 1}, {0.2f, 0.3f, 0.1f, 1}, {4, 3, 2, 1}, {6e4f, 1, 0, 1}};
  test::Image image(w, h);
  for (std::size_t i = 0; i < image.texels.size(); ++i) image.texels[i] = values[i % std::size(values)];
  return image;
}

// The soft knee around the threshold t = 0.6 with half-width k = 0.5 · t: nothing below t − k,
// (Y − t + k)² / 4k inside, Y − t above, meeting without a step at both ends; with no falloff, a
// hard threshold. A coloured texel keeps its colour: its components scale together.
TEST_F(GlowFunctionsTest, UpperThresholdHasASoftKnee) {
  struct Case {
    float falloff;
    test::Rgba light;
    float gain;  // the texel's factor c(Y) / Y
  };
  const float coloured_y = 0.2126f * 2.0f + 0.7152f * 1.0f + 0.0722f * 0.5f;
  const Case cases[] = {
      {0.5f, {0.2f, 0.2f, 0.2f, 1}, 0.0f},
      {0.5f, {0.3f, 0.3f, 0.3f, 1}, 0.0f},
      {0.5f, {0.45f, 0.45f, 0.45f, 1}, 0.01875f / 0.45f},
      {0.5f, {0.9f, 0.9f, 0.9f, 1}, 0.3f / 0.9f},
      {0.5f, {0.9001f, 0.9001f, 0.9001f, 1}, 0.3001f / 0.9001f},
      {0.5f, {2.0f, 2.0f, 2.0f, 1}, 1.4f / 2.0f},
      {0.5f, {2.0f, 1.0f, 0.5f, 1}, (coloured_y - 0.6f) / coloured_y},
      {0.0f, {0.6f, 0.6f, 0.6f, 1}, 0.0f},
      {0.0f, {0.7f, 0.7f, 0.7f, 1}, 0.1f / 0.7f},
  };
  const auto destination = desc(1, 1).make(queue());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.falloff << " " << c.light.r);
    const auto source = texture_of(test::Image(1, 1, c.light));
    Function(queue(), threshold::name, true, "").execute([&](CommandEncoder& encoder) {
      encoder.set(source, threshold::source);
      encoder.set(destination, threshold::destination);
      encoder.set(0.6f, threshold::threshold);
      encoder.set(c.falloff, threshold::falloff);
      return CommandEncoder::Size{1, 1, 1};
    });
    const test::Rgba out = image_of(*destination).texels[0];
    EXPECT_NEAR(out.r, c.light.r * c.gain, 2e-5f);
    EXPECT_NEAR(out.g, c.light.g * c.gain, 2e-5f);
    EXPECT_NEAR(out.b, c.light.b * c.gain, 2e-5f);
  }
}

// The reversed highlight mask and the two mask blends: the inverse mask weighs the glow; the
// edge mask holds back faint glow fully and leaves the glow of a light at full strength.
TEST_F(GlowFunctionsTest, MasksWeighTheGlow) {
  const auto destination = desc(3, 1).make(queue());
  const auto glow = floats(3, 1, {0.25f, 0.25f, 0.25f, 1, 2, 2, 2, 1, 0.1f, 0.2f, 0.3f, 1});
  // Every glow function has its source and its destination at the same indices.
  static_assert(reversed::source == 0 && glow_mask::source == 0 && brightness::source == 0);
  static_assert(reversed::destination == 1 && glow_mask::destination == 1 && brightness::destination == 1);
  const auto run = [&](const char* name, const std::function<void(CommandEncoder&)>& extra) {
    Function(queue(), name, true, "").execute([&](CommandEncoder& encoder) {
      encoder.set(glow, brightness::source);
      encoder.set(destination, brightness::destination);
      extra(encoder);
      return CommandEncoder::Size{3, 1, 1};
    });
    return image_of(*destination);
  };
  for (const bool reverse : {true, false}) {
    const test::Image out = run(reversed::name, [&](CommandEncoder& e) { e.set(reverse, reversed::reversed); });
    const float dim = reverse ? 0.75f : 0.25f;
    EXPECT_FLOAT_EQ(out.texels[0].r, dim);
    EXPECT_FLOAT_EQ(out.texels[1].r, reverse ? 0.0f : 1.0f);
    EXPECT_EQ(out.texels[0].a, 1.0f);
  }
  const auto half = filled(3, 1, 0.5f);
  const auto full = filled(3, 1, 1.0f);
  const test::Image weighed =
      run(glow_mask::inverse_mask_name, [&](CommandEncoder& e) { e.set(half, glow_mask::mask); });
  EXPECT_FLOAT_EQ(weighed.texels[1].r, 1.0f);
  EXPECT_FLOAT_EQ(weighed.texels[2].b, 0.15f);
  const test::Image held = run(glow_mask::mask_blender_name, [&](CommandEncoder& e) { e.set(full, glow_mask::mask); });
  EXPECT_FLOAT_EQ(held.texels[0].r, 0.25f * 0.25f) << "held back by 1 − its luminance";
  EXPECT_FLOAT_EQ(held.texels[1].r, 2.0f) << "a light keeps its glow";
  const test::Image gained = run(brightness::name, [&](CommandEncoder& e) { e.set(1.375f, brightness::gain); });
  EXPECT_FLOAT_EQ(gained.texels[1].g, 2.75f);
  EXPECT_EQ(gained.texels[1].a, 1.0f);
}

// Whatever value a state or a corrupted state gives their arguments, and whatever light the
// textures hold, the glow functions write finite texels.
TEST_F(GlowFunctionsTest, AnyArgumentValueGivesFiniteTexels) {
  const auto a = texture_of(varied(5, 3), TextureDesc::rgba16float);
  const auto b = texture_of(varied(3, 2));
  const auto c = texture_of(varied(4, 4), TextureDesc::rgba16float);
  const auto out = desc(5, 3).make(queue());
  expect_finite_for_any_value(threshold::name, threshold::arguments, {a, out});
  expect_finite_for_any_value(reversed::name, reversed::arguments, {a, out});
  expect_finite_for_any_value(brightness::name, brightness::arguments, {a, out});
  expect_finite_for_any_value(glow_mask::inverse_mask_name, glow_mask::arguments, {a, out, b});
  expect_finite_for_any_value(glow_mask::mask_blender_name, glow_mask::arguments, {a, out, c});
  expect_finite_for_any_value(blender::name, blender::arguments, {b, out, a, c});
}

}  // namespace
}  // namespace morvalen
