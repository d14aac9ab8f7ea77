/*
 * Drives the stage's three compute functions directly, binding their textures and values through
 * Function and CommandEncoder and reading the result back. The saturation average is checked for
 * keeping luminance while it spreads chromaticity along one direction. The overlay and the
 * correction are checked first on hand-made texels. Each function is then checked for finite
 * output on any argument value. Last, the overlay and the correction are rebuilt texel by texel on
 * the host and compared bit for bit with the GPU output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shaders/abi/kernels/ca_reduction/CaReduction.h"
#include "shaders/abi/kernels/ca_reduction/CaReductionOverlay.h"
#include "shaders/abi/kernels/ca_reduction/SaturationAverage.h"
#include "support/AwkwardTexels.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace overlay = shaders::abi::ca_reduction_overlay;
namespace reduction = shaders::abi::ca_reduction;
namespace average = shaders::abi::saturation_average;

using CaReductionFunctionsTest = test::StageTest;

// A grey row with one strongly coloured texel: along the row the texel takes the chromaticity of
// its mostly grey window and keeps its luminance; across the row (a window of one row) nothing
// changes; an even colour keeps its colour.
TEST_F(CaReductionFunctionsTest, TheSaturationAverageKeepsLuminanceAndSpreadsChromaticity) {
  test::Image row(7, 1, {0.4f, 0.4f, 0.4f, 1});
  // Only the middle texel is coloured, and its alpha of 0.5 shows whether alpha passes through
  // untouched.
  row.at(3, 0) = {0.9f, 0.1f, 0.8f, 0.5f};
  const auto source = texture_of(row);
  const auto destination = desc(7, 1).make(queue());
  // Every call writes the same destination and reads it straight back, so each returned image
  // reflects only that run.
  const auto run = [&](const std::shared_ptr<TextureHolder>& input, int size, math::int2 direction) {
    Function(queue(), average::name, true, "").execute([&](CommandEncoder& encoder) {
      encoder.set(input, average::source);
      encoder.set(destination, average::destination);
      encoder.set(size, average::size);
      encoder.set(direction, average::direction);
      return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
    });
    return image_of(*destination);
  };
  const test::Image along = run(source, 2, {1, 0});
  const test::Rgba& fringe = along.at(3, 0);
  EXPECT_NEAR(test::luminance(fringe), test::luminance(row.at(3, 0)), 1e-6f);
  // Along the row the fringe takes the chromaticity of a mostly grey window. Its red-to-green gap,
  // 0.8 in the source, must shrink below a fifth of that.
  EXPECT_LT(std::fabs(fringe.r - fringe.g), 0.2f * std::fabs(row.at(3, 0).r - row.at(3, 0).g));
  EXPECT_EQ(fringe.a, 0.5f);
  // Texels 0 and 6 lie three texels from the fringe, so a size-2 window around them holds only
  // grey.
  for (const std::size_t x : {0u, 6u}) EXPECT_FLOAT_EQ(along.at(x, 0).r, 0.4f) << "outside the window";

  const test::Image across = run(source, 2, {0, 1});
  // A window along y on a one-row image holds only the texel itself, so the output must match the
  // input.
  for (std::size_t x = 0; x < 7; ++x) EXPECT_NEAR(across.at(x, 0).r, row.at(x, 0).r, 1e-6f);

  const auto even = texture_of(test::Image(7, 1, {0.7f, 0.2f, 0.1f, 1}));
  // An even colour has the same chromaticity throughout the window, so averaging leaves it
  // unchanged.
  for (const test::Rgba& t : run(even, 3, {1, 0}).texels) {
    EXPECT_NEAR(t.r, 0.7f, 1e-6f);
    EXPECT_NEAR(t.g, 0.2f, 1e-6f);
    EXPECT_NEAR(t.b, 0.1f, 1e-6f);
  }
}

// The overlay marks edges where the colour departs from its blur, scaled by the amount; the
// bias lets edges count without a fringe. The correction gives each texel the average's
// chromaticity at the texel's own luminance, as far as the mask says.
TEST_F(CaReductionFunctionsTest, TheOverlayAndTheCorrectionFollowTheMask) {
  // Texel 0 is coloured and texel 1 is grey. Both sit on full-strength edges, and their blur is a
  // uniform 0.5 grey.
  const auto image = floats(2, 1, {0.8f, 0.2f, 0.9f, 1, 0.5f, 0.5f, 0.5f, 1});
  const auto grey = filled(2, 1, 0.5f);
  const auto edges = floats(2, 1, {1, 1, 1, 1, 1, 1, 1, 1});
  const auto mask = desc(2, 1).make(queue());
  const auto run_overlay = [&](float amount, float bias) {
    Function(queue(), overlay::name, true, "").execute([&](CommandEncoder& encoder) {
      encoder.set(image, overlay::source);
      encoder.set(mask, overlay::destination);
      encoder.set(edges, overlay::edges);
      encoder.set(grey, overlay::blurred);
      encoder.set(amount, overlay::amount);
      encoder.set(bias, overlay::detail_bias);
      return CommandEncoder::Size{2, 1, 1};
    });
    return image_of(*mask);
  };
  const test::Image strong = run_overlay(1.0f, 0.0f);
  // Texel 0 has luminance 0.3781 and chromaticity (2.116, 0.529, 2.380), against (1, 1, 1) for the
  // grey blur. The largest departure is 1.380, so fringe = 1.380 / 1.430 ≈ 0.965.
  EXPECT_GT(strong.at(0, 0).r, 0.9f) << "a fringe on an edge";
  // A grey texel matches its grey blur, which gives a departure of 0 and a fringe of 0. With bias
  // 0 the mask is exactly 0.
  EXPECT_EQ(strong.at(1, 0).r, 0.0f) << "grey like its blur";
  // With bias 1, fringe + (1 − fringe) × 1 = 1 for any departure, so the mask equals amount × edge
  // = 1.
  EXPECT_FLOAT_EQ(run_overlay(1.0f, 1.0f).at(1, 0).r, 1.0f) << "every edge counts with full bias";
  // An amount of 0 zeroes the mask even at full bias.
  EXPECT_EQ(run_overlay(0.0f, 1.0f).at(0, 0).r, 0.0f);

  const auto source = floats(2, 1, {0.8f, 0.2f, 0.9f, 1, 0.3f, 0.6f, 0.1f, 0.5f});
  const auto target = floats(2, 1, {0.4f, 0.4f, 0.4f, 1, 1, 1, 1, 1});
  // The mask is full on texel 0 and empty on texel 1, so one texel tests the full swap and the
  // other tests pass-through.
  const auto weights = floats(2, 1, {1, 1, 1, 1, 0, 0, 0, 0});
  const auto destination = desc(2, 1).make(queue());
  Function(queue(), reduction::name, true, "").execute([&](CommandEncoder& encoder) {
    encoder.set(source, reduction::source);
    encoder.set(destination, reduction::destination);
    encoder.set(weights, reduction::mask);
    encoder.set(target, reduction::average);
    return CommandEncoder::Size{2, 1, 1};
  });
  const test::Image out = image_of(*destination);
  // A grey average has chromaticity (1, 1, 1). Under a full mask each channel therefore becomes
  // the texel's own luminance, here 0.3781.
  const float y = 0.2126f * 0.8f + 0.7152f * 0.2f + 0.0722f * 0.9f;
  EXPECT_NEAR(out.at(0, 0).r, y, 1e-6f);
  EXPECT_NEAR(out.at(0, 0).g, y, 1e-6f);
  EXPECT_NEAR(out.at(0, 0).b, y, 1e-6f);
  EXPECT_EQ(out.at(1, 0).r, 0.3f) << "no mask: unchanged";
  // The correction keeps the source's alpha whatever the mask says.
  EXPECT_EQ(out.at(1, 0).a, 0.5f);
}

TEST_F(CaReductionFunctionsTest, AnyArgumentValueGivesFiniteTexels) {
  test::Image light(6, 4, {0.2f, 0.1f, 0.05f, 1});
  // The very bright texel, the negative channel and the all-zero texel test overflow, negative
  // light and zero luminance.
  light.at(2, 2) = {6e4f, 3, 1, 1};
  light.at(4, 1) = {-2, 0.5f, 3, 1};
  light.at(0, 3) = {0, 0, 0, 0};
  const auto source = texture_of(light, TextureDesc::rgba16float);
  const auto other = texture_of(light);
  const auto small = texture_of(test::Image(3, 2, {5, 2, 1, 1}), TextureDesc::rgba16float);
  const auto out = desc(6, 4).make(queue());
  // The textures offered mix half-float and float formats and include a smaller 3 × 2 texture, so
  // the argument values tried cover unlike formats and sizes.
  expect_finite_for_any_value(overlay::name, overlay::arguments, {source, out, small, other});
  expect_finite_for_any_value(average::name, average::arguments, {source, out});
  expect_finite_for_any_value(reduction::name, reduction::arguments, {source, out, small, other});
}

// The overlay and the correction compute eight texels at a time; their texels carry the bits of
// the per-texel formulas, computed here one texel at a time in the same order, for every kind of
// float, in rows whose length is not a multiple of eight.
TEST_F(CaReductionFunctionsTest, OverlayAndCorrectionKeepThePerTexelBits) {
  constexpr std::size_t w = 11, h = 3;
  const test::Image image = test::awkward_frame(w, h, 0), edges = test::awkward_frame(w, h, 5),
                    blurred = test::awkward_frame(w, h, 9);
  const auto first = texture_of(image), second = texture_of(edges), third = texture_of(blurred);
  const auto destination = desc(w, h).make(queue());
  const auto chromaticity = [](const test::Rgba& light) {
    const float y = test::luminance(light);
    // The !(y > …) form also routes NaN luminance to the grey chromaticity (1, 1, 1), as an
    // ordinary comparison would not.
    if (!(y > 1.0f / 16384.0f)) return test::Rgba{1.0f, 1.0f, 1.0f, 0.0f};
    const float inverse = 1.0f / y;
    return test::Rgba{light.r * inverse, light.g * inverse, light.b * inverse, 0.0f};
  };
  // x > 0.0f is false for NaN, so a NaN input clamps to 0 rather than passing through.
  const auto unit_clamp = [](float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; };
  const float amount = 1.5f, bias = 0.25f;
  Function(queue(), overlay::name, true, "").execute([&](CommandEncoder& e) {
    e.set(first, overlay::source);
    e.set(destination, overlay::destination);
    e.set(second, overlay::edges);
    e.set(third, overlay::blurred);
    e.set(amount, overlay::amount);
    e.set(bias, overlay::detail_bias);
    return CommandEncoder::Size{w, h, 1};
  });
  test::Image expected(w, h);
  for (std::size_t i = 0; i < expected.texels.size(); ++i) {
    const test::Rgba a = chromaticity(image.texels[i]), b = chromaticity(blurred.texels[i]);
    const float dr = std::fabs(a.r - b.r), dg = std::fabs(a.g - b.g), db = std::fabs(a.b - b.b);
    const float departure = dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
    const float fringe = departure / (departure + 0.05f);
    // The mask formula uses the same operations in the same order as the overlay, for example
    // amount 1.5, edge 1, fringe 0 and bias 0.25, giving m = 0.375.
    const float m = unit_clamp(amount * unit_clamp(edges.texels[i].r) * (fringe + (1.0f - fringe) * bias));
    expected.texels[i] = {m, m, m, m};
  }
  {
    SCOPED_TRACE("overlay");
    test::expect_same_texels(image_of(*destination), expected);
  }

  // The correction reuses the edge frame as its mask rather than the overlay's output. It also
  // writes the same destination the overlay result was just read from.
  Function(queue(), reduction::name, true, "").execute([&](CommandEncoder& e) {
    e.set(first, reduction::source);
    e.set(destination, reduction::destination);
    e.set(second, reduction::mask);
    e.set(third, reduction::average);
    return CommandEncoder::Size{w, h, 1};
  });
  for (std::size_t i = 0; i < expected.texels.size(); ++i) {
    const test::Rgba& s = image.texels[i];
    const test::Rgba& average = blurred.texels[i];
    const float m = unit_clamp(edges.texels[i].r);
    const float y = test::luminance(s);
    expected.texels[i] = s;
    // A texel changes only when the mask, its own luminance and the average's luminance are all
    // positive. Otherwise it keeps the source's bits.
    if (m > 0.0f && y > 0.0f && test::luminance(average) > 1.0f / 16384.0f) {
      const test::Rgba q = chromaticity(average);
      expected.texels[i] = {s.r * (1.0f - m) + q.r * y * m, s.g * (1.0f - m) + q.g * y * m,
                            s.b * (1.0f - m) + q.b * y * m, s.a};
    }
  }
  {
    SCOPED_TRACE("correction");
    test::expect_same_texels(image_of(*destination), expected);
  }
}

}  // namespace
}  // namespace morvalen
