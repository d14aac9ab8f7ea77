/*
 * Tests of the film bloom stage, built on the fixture's queue from a State and run on small
 * generated frames. Some tests read the options the kernel derives from its state; the others run
 * process under a ScopedDispatchTrace and read the recorded dispatches. Matching texture objects
 * across those records traces the data: the source is reduced to the working size, thresholded
 * into an emitter, masked and gained, then blended with the full-size source into the destination.
 * A state passed to update_state changes what the next process binds, and hostile values must stay
 * within bounds and still give finite texels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernels/bloom/FilmBloomKernel.h"
#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/bloom/GlowBrightness.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"
#include "shaders/abi/kernels/edges/DerivativeEdges.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace threshold = shaders::abi::glow_upper_threshold;
namespace reversed = shaders::abi::glow_reversed_edges;
namespace brightness = shaders::abi::glow_brightness;
namespace glow_mask = shaders::abi::glow_mask;
namespace blender = shaders::abi::glow_blender;
namespace derivative = shaders::abi::derivative_edges;
namespace line = shaders::abi::convolve2_line;
namespace resample = shaders::abi::resample;

// Names looked up by index in resample::names, so dispatch records can be matched to the
// box-average reduction and the bilinear resampling.
const char* const bilinear = resample::names[resample::bilinear];
const char* const box_average = resample::names[resample::box_average];

using FilmBloomKernelTest = test::StageTest;

// A dark frame of values in [0.05, 0.35] with a bright square of `light` in its middle, if any.
test::Image frame(std::size_t side, std::size_t dot, float light) {
  test::Image image(side, side);
  // A fixed seed makes every call with the same arguments give the same texels, so a frame's
  // renders can be compared bit for bit.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0.05f, 0.35f);
  for (test::Rgba& t : image.texels) t = {value(random), value(random), value(random), 1.0f};
  // Centres the square: side 64 with dot 6 gives first 29, so the square covers texels 29 to 34. A
  // dot of 0 leaves both loops empty and gives the dark frame alone.
  const std::size_t first = (side - dot) / 2;
  for (std::size_t y = first; y < first + dot; ++y) {
    for (std::size_t x = first; x < first + dot; ++x) image.at(x, y) = {light, light, light, 1.0f};
  }
  return image;
}

TEST_F(FilmBloomKernelTest, WorkingSizeIsInSinglePrecisionAndTruncated) {
  // Each row pairs a source size with the working size expected. For 1920×1081, the height is held
  // to 1080 and the width scaled by 1080/1081 gives 1918.2, truncated to 1918. A 1280×720 frame is
  // small enough to keep its size.
  const test::WorkingSize sizes[] = {{3840, 2160, 1920, 1080},
                                     {7680, 4320, 1920, 1080},
                                     {2000, 1125, 1920, 1080},
                                     {1920, 1081, 1918, 1080},
                                     {1280, 720, 1280, 720}};
  expect_working_sizes<FilmBloomKernel>(State(), sizes, TextureDesc::rgba32float, MemoryDesc::device_private);
}

// The emitter, edge and blur settings the default state gives, and the threshold at the ends of
// its slider.
TEST_F(FilmBloomKernelTest, OptionsFollowTheState) {
  FilmBloomKernel kernel(queue(), State(), nullptr, nullptr, true, "");
  const FilmBloomEmitterKernel::Options emitter = kernel.get_emitter_options();
  EXPECT_FLOAT_EQ(emitter.upper_threshold, 0.6f);
  EXPECT_FLOAT_EQ(emitter.diffusion_depth, 8.4f);
  EXPECT_FLOAT_EQ(emitter.brightness, 0.55f);
  EXPECT_FLOAT_EQ(emitter.inverse_mask_radius, 268.8f);
  EXPECT_FLOAT_EQ(emitter.falloff, 0.3f);
  EXPECT_FLOAT_EQ(kernel.get_smoothness(), 25.2f);
  const EdgesDetector::Options edges = kernel.get_edges_options();
  EXPECT_FLOAT_EQ(edges.details, 0.5f);
  EXPECT_EQ(edges.edge_radius, 5.0f);
  EXPECT_EQ(edges.edge_width, 4.0f);
  EXPECT_EQ(edges.edge_strength, 2.0f);

  // The ends of the upper-threshold slider: 0 gives a threshold of 1.0 and 100 gives 0.5, so the
  // threshold falls as the slider rises. Reusing one kernel also shows that update_state reaches
  // the emitter options.
  for (const auto& [upper, expected] : {std::pair{0.0f, 1.0f}, std::pair{100.0f, 0.5f}}) {
    State state;
    state.bloom_options.bloom.thresholds.upper_value = upper;
    kernel.update_state(state);
    EXPECT_FLOAT_EQ(kernel.get_emitter_options().upper_threshold, expected);
  }
}

// One run through the dispatch trace: the passes in their order at the working size, the values
// of the default state where they are bound, and the final blend at the destination's size.
TEST_F(FilmBloomKernelTest, RunsItsPassesInOrderWithTheDefaultValues) {
  // The destination (48×40, half float) differs in size and format from the source (64×64, float).
  // This shows that only the last blend works at the destination's size, while basic_size 32 sets
  // the reduced width.
  const auto source = texture_of(frame(64, 6, 4.0f), TextureDesc::rgba32float);
  const auto destination = desc(48, 40, TextureDesc::rgba16float).make(queue());
  State state;
  state.bloom_options.basic_size = 32.0f;
  FilmBloomKernel kernel(queue(), state, nullptr, nullptr, true, "");
  // The trace is scoped to this one process call, so its records hold only the bloom's own
  // dispatches.
  mtl::ScopedDispatchTrace trace;
  kernel.process(source, destination);
  const auto records = trace.records(queue());

  test::expect_in_order(
      records, {box_average, derivative::name, bilinear, threshold::name, reversed::name, line::name, brightness::name,
                glow_mask::inverse_mask_name, glow_mask::mask_blender_name, line::name, blender::name});
  EXPECT_EQ(records.front().function, box_average);
  EXPECT_TRUE(test::binds(records.front(), resample::source, *source));
  // The reduction's output is followed by object identity. The threshold reads it, and the mask
  // blend later writes into the same texture.
  const mtl::TracedBinding* reduced = records.front().texture(resample::destination);
  EXPECT_EQ(reduced->size.width, 32u);
  EXPECT_EQ(reduced->pixel_format, mtl::PixelFormat::rgba32_float);

  const auto thresholds = test::dispatches_of(records, threshold::name);
  ASSERT_EQ(thresholds.size(), 1u);
  EXPECT_EQ(thresholds[0].texture(threshold::source)->object, reduced->object);
  const mtl::TracedBinding* emitter = thresholds[0].texture(threshold::destination);
  EXPECT_EQ(emitter->pixel_format, mtl::PixelFormat::rgba16_float);
  EXPECT_FLOAT_EQ(thresholds[0].buffer(threshold::threshold)->value<float>(), 0.6f);
  EXPECT_FLOAT_EQ(thresholds[0].buffer(threshold::falloff)->value<float>(), 0.3f);

  const auto reversals = test::dispatches_of(records, reversed::name);
  ASSERT_EQ(reversals.size(), 1u);
  EXPECT_TRUE(reversals[0].buffer(reversed::reversed)->value<bool>());
  EXPECT_EQ(reversals[0].texture(reversed::source)->object, emitter->object);
  const void* inverse_mask = reversals[0].texture(reversed::destination)->object;

  const auto gains = test::dispatches_of(records, brightness::name);
  ASSERT_EQ(gains.size(), 1u);
  // This is the gain the default state gives. Setting the amplify slider to 100 (see the next
  // test) doubles it to 2.75.
  EXPECT_FLOAT_EQ(gains[0].buffer(brightness::gain)->value<float>(), 1.375f);
  EXPECT_EQ(test::dispatches_of(records, glow_mask::inverse_mask_name)[0].texture(glow_mask::mask)->object,
            inverse_mask);

  const mtl::TracedDispatch held_back = test::dispatches_of(records, glow_mask::mask_blender_name)[0];
  EXPECT_EQ(held_back.texture(glow_mask::source)->object, emitter->object);
  EXPECT_EQ(held_back.texture(glow_mask::destination)->object, reduced->object);
  const auto derivatives = test::dispatches_of(records, derivative::name);
  EXPECT_FLOAT_EQ(derivatives[0].buffer(derivative::edge_width)->value<float>(), 4.0f);
  EXPECT_FLOAT_EQ(derivatives[0].buffer(derivative::edge_strength)->value<float>(), 2.0f);

  // The final blend reads the full-size source as its image, the 32-wide working texture, and the
  // emitter, and writes the destination.
  const mtl::TracedDispatch& blend = records.back();
  EXPECT_EQ(blend.function, blender::name);
  EXPECT_TRUE(test::binds(blend, blender::destination, *destination));
  EXPECT_TRUE(test::binds(blend, blender::image, *source));
  EXPECT_EQ(blend.texture(blender::source)->size.width, 32u);
  EXPECT_EQ(blend.texture(blender::emitter)->object, emitter->object);
  EXPECT_FALSE(blend.buffer(blender::mask_view)->value<bool>());
  EXPECT_FLOAT_EQ(blend.buffer(blender::lights_mask_level)->value<float>(), 1.0f);
  EXPECT_FLOAT_EQ(blend.buffer(blender::impact)->value<float>(), 0.6f);
  EXPECT_FLOAT_EQ(blend.buffer(blender::saturation)->value<float>(), 1.0f);
}

TEST_F(FilmBloomKernelTest, ALaterStateChangesWhatTheNextRunBinds) {
  const auto source = texture_of(frame(24, 4, 3.0f));
  const auto destination = desc(24, 24).make(queue());
  FilmBloomKernel kernel(queue(), State(), nullptr, nullptr, true, "");
  State later;
  // Impact 20 and saturation 50 reach the blender as 0.2 and 0.5, so these sliders are divided by
  // 100. The default impact of 0.6 is checked in the test above.
  later.bloom_options.impact.value = 20.0f;
  later.bloom_options.saturation.value = 50.0f;
  later.bloom_options.mask_view.mode = true;
  later.bloom_options.bloom.brightness_amplify.value = 100.0f;
  kernel.update_state(later);
  mtl::ScopedDispatchTrace trace;
  kernel.process(source, destination);
  const auto records = trace.records(queue());
  EXPECT_FLOAT_EQ(records.back().buffer(blender::impact)->value<float>(), 0.2f);
  EXPECT_FLOAT_EQ(records.back().buffer(blender::saturation)->value<float>(), 0.5f);
  EXPECT_TRUE(records.back().buffer(blender::mask_view)->value<bool>());
  EXPECT_FLOAT_EQ(test::dispatches_of(records, brightness::name)[0].buffer(brightness::gain)->value<float>(), 2.75f);
}

// A frame without highlights (nothing above the knee below the threshold) passes bit for bit;
// a bright square glows into its surroundings, and the mask view shows that glow alone.
TEST_F(FilmBloomKernelTest, OnlyHighlightsGlow) {
  const test::Image dark = frame(48, 0, 0.0f);
  const auto source = texture_of(dark, TextureDesc::rgba16float);
  const auto destination = desc(48, 48, TextureDesc::rgba16float).make(queue());
  State state;
  state.bloom_options.basic_size = 48.0f;
  FilmBloomKernel(queue(), state, nullptr, nullptr, true, "").process(source, destination);
  // Compared as stored half-float values, so the dark frame must pass through unchanged, not
  // merely within a tolerance.
  EXPECT_EQ(stored(*destination), stored(*source));

  const test::Image bright = frame(48, 6, 6.0f);
  const auto lit = texture_of(bright, TextureDesc::rgba16float);
  FilmBloomKernel(queue(), state, nullptr, nullptr, true, "").process(lit, destination);
  const test::Image out = image_of(*destination);
  ASSERT_TRUE(test::all_finite(out));
  // The square spans texels 21 to 26 on a side of 48. Texels 18 and 20 lie just left of it and
  // must brighten by more than 0.01, while alpha stays 1.
  for (const std::size_t x : {18u, 20u}) {
    EXPECT_GT(out.at(x, 24).r, bright.at(x, 24).r + 0.01f) << x;
    EXPECT_EQ(out.at(x, 24).a, 1.0f);
  }
  // The glow weakens with distance: texel 20, beside the square, gains more than texel 10, which
  // is farther from it.
  EXPECT_GT(out.at(20, 24).g - bright.at(20, 24).g, out.at(10, 24).g - bright.at(10, 24).g);

  state.bloom_options.mask_view.mode = true;
  FilmBloomKernel(queue(), state, nullptr, nullptr, true, "").process(lit, destination);
  const test::Image glow = image_of(*destination);
  for (std::size_t i = 0; i < glow.texels.size(); ++i) {
    // In mask view the output is the glow alone, so glow plus input must give the normal output.
    // The tolerance grows with the value to allow for half-float rounding.
    EXPECT_NEAR(glow.texels[i].r + bright.texels[i].r, out.texels[i].r, 4e-3f * (1.0f + out.texels[i].r)) << i;
    EXPECT_GE(glow.texels[i].r, 0.0f);
  }
}

// A corrupted state cannot make the stage run without end or allocate without bound.
TEST_F(FilmBloomKernelTest, HostileStateValuesAreHeldToTheirBounds) {
  const auto source = texture_of(frame(32, 4, 8.0f), TextureDesc::rgba16float);
  const auto destination = desc(32, 32, TextureDesc::rgba16float).make(queue());
  // Every bounded setting gets the same hostile value at once, so each bound is exercised by every
  // value.
  for (const float value : test::hostile_values) {
    SCOPED_TRACE(value);
    State state;
    states::Bloom& b = state.bloom_options;
    b.basic_size = value;
    b.edges_mask.edge_radius = value;
    b.edges_mask.edge_width = value;
    b.edges_mask.edge_strength = value;
    b.edges_mask.details_radius.value = value;
    b.bloom.diffusion_amount.value = value;
    b.bloom.inverse_mask.edge_radius = value;
    b.bloom.thresholds.upper_value = value;
    b.falloff.value = value;
    FilmBloomKernel kernel(queue(), state, nullptr, nullptr, true, "");
    const FilmBloomEmitterKernel::Options options = kernel.get_emitter_options();
    // Holding these options to bounds limits the blur depth and the radii, which keeps the passes
    // and their textures finite. The run below must still end and write only finite texels.
    EXPECT_LE(options.diffusion_depth, 12.0f);
    EXPECT_LE(options.inverse_mask_radius, 12.0f * FilmBloomKernel::max_radius);
    EXPECT_GE(options.inverse_mask_radius, 0.0f);
    EXPECT_LE(kernel.get_edges_options().edge_radius, FilmBloomKernel::max_radius);
    EXPECT_LE(kernel.get_edges_options().details, 1.0f);
    kernel.process(source, destination);
    EXPECT_TRUE(test::all_finite(image_of(*destination)));
  }
}

}  // namespace
}  // namespace morvalen
