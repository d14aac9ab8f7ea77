/*
 * Tests the chromatic aberration reduction stage through its getters, the dispatch trace and the
 * read-back pixels. Each test builds a State with the details slider, the working size or the
 * amount, hands it to CAReductionKernel and calls process. The expected chain is a bilinear
 * resample to the working size, edge detection, the overlay that builds the mask, two dilations,
 * two saturation average passes and a final correction into the destination. The checks cover the
 * order of the passes, the textures they share, the values bound to them, the image that comes
 * out, and bounds on out-of-range state values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "filters/GaussianBlur.h"
#include "kernels/ca_reduction/CAReductionKernel.h"
#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/abi/filters/Morphology.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/ca_reduction/CaReduction.h"
#include "shaders/abi/kernels/ca_reduction/CaReductionOverlay.h"
#include "shaders/abi/kernels/ca_reduction/SaturationAverage.h"
#include "shaders/abi/kernels/edges/DerivativeEdges.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace overlay = shaders::abi::ca_reduction_overlay;
namespace reduction = shaders::abi::ca_reduction;
namespace average = shaders::abi::saturation_average;
namespace derivative = shaders::abi::derivative_edges;
namespace convolve_channels = shaders::abi::convolve_channels;
namespace morphology = shaders::abi::morphology;
namespace resample = shaders::abi::resample;

// The trace records a resample by the name of the function it ran, so the bilinear entry of the
// name table is what the expected sequences match.
const char* const bilinear = resample::names[resample::bilinear];

using CAReductionKernelTest = test::StageTest;

// Only the slider is set. Every other field keeps its State default, so the amount the overlay
// sees is the default value.
State with_details(float value) {
  State state;
  state.input.ca_reduction.details.value = value;
  return state;
}

// A dark left half and a bright right half, with a magenta fringe along the edge.
test::Image fringed_edge(std::size_t w, std::size_t h) {
  // Every texel has a luminance of at least 0.05, so chroma() below never divides by zero on this
  // image.
  test::Image image(w, h, {0.05f, 0.05f, 0.05f, 1.0f});
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = w / 2; x < w; ++x) image.at(x, y) = {0.8f, 0.8f, 0.8f, 1.0f};
    // The fringe takes the last dark column and the first bright column. For w = 48 these are x =
    // 23 and x = 24, the two texels the fringe test measures.
    image.at(w / 2 - 1, y) = {0.6f, 0.1f, 0.7f, 1.0f};
    image.at(w / 2, y) = {0.9f, 0.4f, 0.95f, 1.0f};
  }
  return image;
}

// The largest distance of a colour from its grey, relative to its luminance.
float chroma(const test::Rgba& t) {
  // Dividing by luminance makes the measure relative. A dark fringe counts as much as a bright one
  // of the same hue.
  const float y = test::luminance(t);
  return std::fmax(std::fabs(t.r - y), std::fmax(std::fabs(t.g - y), std::fabs(t.b - y))) / y;
}

TEST_F(CAReductionKernelTest, WorkingSizeKeepsTheSourceFormatAndMemory) {
  // Each entry lists the source size and then the expected working size. Sources above 720 rows
  // scale to 720 rows at the same aspect, with 4096 × 2160 giving 1365.33, kept as 1365. Smaller
  // sources keep their size.
  const test::WorkingSize sizes[] = {{1920, 1080, 1280, 720},
                                     {3840, 2160, 1280, 720},
                                     {4096, 2160, 1365, 720},
                                     {1280, 720, 1280, 720},
                                     {640, 480, 640, 480}};
  // The working textures must keep the source's half-float format and be readable and writable.
  expect_working_sizes<CAReductionKernel>(State(), sizes, TextureDesc::rgba16float, MemoryDesc::read_write);
}

// The details slider (0–100 onto 0–6) sets the blur radius d on all four channels, the window of
// the saturation average ⌈d / 2⌉ + 1 and the overlay's detail bias d / 4. At d = 0 every argument
// of the overlay function is still bound, the bias to 0, and the blurred texture it reads was
// written first. The edge detector and the widening of the mask are the same for every d.
TEST_F(CAReductionKernelTest, DetailsSetTheBlurTheAverageAndTheBias) {
  struct Case {
    float slider;
    float d;
    int size;
  };
  // Each case traces the same mapping. Slider 50 gives d = 3 and a window of ⌈1.5⌉ + 1 = 3, and
  // slider 100 / 12 gives d = 0.5 and a window of ⌈0.25⌉ + 1 = 2. Slider 0 gives d = 0 and a
  // window of 1, and slider 100 gives d = 6 and a window of 4.
  const Case cases[] = {{50.0f, 3.0f, 3}, {0.0f, 0.0f, 1}, {100.0f / 12.0f, 0.5f, 2}, {100.0f, 6.0f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const auto source = texture_of(fringed_edge(36, 24), TextureDesc::rgba16float);
    const auto destination = desc(36, 24, TextureDesc::rgba16float).make(queue());
    State state = with_details(c.slider);
    // With basic_size 16 the 36 × 24 source keeps its 3 : 2 aspect at 24 × 16. The dilation check
    // below expects this width of 24.
    state.input.ca_reduction.basic_size = 16.0f;  // work at 24 × 16
    CAReductionKernel kernel(queue(), state, nullptr, nullptr, true, "");
    EXPECT_FLOAT_EQ(kernel.get_details(), c.d);
    EXPECT_EQ(kernel.get_average_size(), static_cast<std::size_t>(c.size));
    // The trace collects only the dispatches made while it is alive, so records holds exactly the
    // passes of this one process call.
    mtl::ScopedDispatchTrace trace;
    kernel.process(source, destination);
    const auto records = trace.records(queue());

    // The expected names must appear in this order in the trace. The final check pins the
    // correction as the very last dispatch.
    test::expect_in_order(records, {bilinear, derivative::name, overlay::name, morphology::dilate_name,
                                    morphology::dilate_name, average::name, average::name, reduction::name});
    EXPECT_EQ(records.back().function, reduction::name);

    // The overlay: every argument bound, the blurred image written before it.
    const auto overlays = test::dispatches_of(records, overlay::name);
    ASSERT_EQ(overlays.size(), 1u);
    const mtl::TracedDispatch& mask = overlays[0];
    for (const shaders::ArgumentInfo& argument : overlay::arguments) {
      // Each argument is looked up by its kind, as a texture slot or a buffer slot, so a missing
      // binding of either kind fails with the argument's name.
      const bool bound = argument.type == shaders::ArgumentType::texture ? mask.texture(argument.index) != nullptr
                                                                         : mask.buffer(argument.index) != nullptr;
      EXPECT_TRUE(bound) << argument.name;
    }
    // The detail bias is d / 4, for example 0.75 at d = 3, and it is 0 rather than unbound at d =
    // 0.
    EXPECT_FLOAT_EQ(mask.buffer(overlay::detail_bias)->value<float>(), 0.25f * c.d);
    EXPECT_FLOAT_EQ(mask.buffer(overlay::amount)->value<float>(), 0.5f);
    // The overlay's edge input and its output are the same texture, so the mask overwrites the
    // edge map in place.
    EXPECT_EQ(mask.texture(overlay::edges)->object, mask.texture(overlay::destination)->object);
    const void* blurred = mask.texture(overlay::blurred)->object;
    const std::size_t at = test::position_of(records, overlay::name);
    bool written = false;
    // At d = 0 no convolution runs, so this scan only checks that some earlier dispatch touched
    // the blurred texture before the overlay reads it.
    for (std::size_t i = 0; i < at; ++i) written = written || test::touches(records[i], blurred);
    EXPECT_TRUE(written) << "the blur writes the blurred image before the overlay reads it";

    // The blur: every channel at radius d through the log-linear transform of the colours.
    std::vector<float> weights;
    // The expected kernel length comes from GaussianBlur's own weight function, using radius d on
    // all four channels and 0.001 as the second option, so the test follows any change to the
    // weights.
    GaussianBlur::weight_function(0, weights, std::any(GaussianBlurOptions{{c.d, c.d, c.d, c.d}, 0.001f}));
    const auto passes = test::dispatches_of(records, convolve_channels::name);
    // A radius of 0 skips the convolution pass entirely.
    EXPECT_EQ(passes.size(), c.d > 0.0f ? 1u : 0u);
    for (const auto& pass : passes) {
      const auto channels = pass.buffer(convolve_channels::channels)->value<convolve_channels::Channels>();
      for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(channels.channel[channel].row_count, static_cast<int>(weights.size()));
        EXPECT_EQ(channels.channel[channel].column_count, static_cast<int>(weights.size()));
        // The three colour channels carry a split factor of 12.75, and alpha carries 0.
        EXPECT_FLOAT_EQ(channels.channel[channel].split.factor, channel < 3 ? 12.75f : 0.0f);
      }
    }

    for (const auto& pass : test::dispatches_of(records, average::name)) {
      EXPECT_EQ(pass.buffer(average::size)->value<int>(), c.size);
    }
    for (const auto& dilate : test::dispatches_of(records, morphology::dilate_name)) {
      // Both dilations widen the mask by 1 at the working width of 24, whatever d is.
      EXPECT_EQ(dilate.buffer(morphology::size)->value<int>(), 1);
      EXPECT_EQ(dilate.texture(morphology::output)->size.width, 24u);
    }
    const auto edges = test::dispatches_of(records, derivative::name);
    ASSERT_EQ(edges.size(), 1u);
    // The edge detector is always bound with width 3 and strength 4, independent of the details
    // slider.
    EXPECT_EQ(edges[0].buffer(derivative::edge_width)->value<float>(), 3.0f);
    EXPECT_EQ(edges[0].buffer(derivative::edge_strength)->value<float>(), 4.0f);

    const mtl::TracedDispatch& correction = records.back();
    EXPECT_TRUE(test::binds(correction, reduction::source, *source));
    EXPECT_TRUE(test::binds(correction, reduction::destination, *destination));
    EXPECT_EQ(correction.texture(reduction::mask)->object, mask.texture(overlay::destination)->object);
    // The average the correction reads is the texture the first resample wrote. The two saturation
    // average passes must therefore leave their result in that same texture.
    EXPECT_EQ(correction.texture(reduction::average)->object, records.front().texture(resample::destination)->object);
  }
}

// The fringe along the edge loses most of its colour, every texel keeps its luminance, and an
// amount of 0 leaves the frame as it was.
TEST_F(CAReductionKernelTest, PullsFringesTowardTheirSurroundingsKeepingLuminance) {
  const test::Image image = fringed_edge(48, 32);
  const auto source = texture_of(image);
  const auto destination = desc(48, 32).make(queue());
  State state;
  // Amount 100 gives the strongest correction. The same source is reused below with amount 0.
  state.input.ca_reduction.amount.value = 100.0f;
  CAReductionKernel(queue(), state, nullptr, nullptr, true, "").process(source, destination);
  const test::Image out = image_of(*destination);
  ASSERT_TRUE(test::all_finite(out));
  for (std::size_t i = 0; i < out.texels.size(); ++i) {
    // The correction swaps chromaticity but rescales it to each texel's own luminance, so
    // luminance must hold to within 1e-5 everywhere.
    EXPECT_NEAR(test::luminance(out.texels[i]), test::luminance(image.texels[i]), 1e-5f) << i;
    EXPECT_EQ(out.texels[i].a, 1.0f);
  }
  for (const std::size_t x : {23u, 24u}) {
    // x = 23 and x = 24 are the two fringe columns of a 48-wide frame, and their relative chroma
    // must fall by more than half.
    EXPECT_LT(chroma(out.at(x, 16)), 0.5f * chroma(image.at(x, 16))) << x;
  }
  // x = 4 lies far from the edge, so its value must match bit for bit, not just approximately.
  EXPECT_EQ(out.at(4, 16).r, image.at(4, 16).r) << "far from the edge nothing changes";

  state.input.ca_reduction.amount.value = 0.0f;
  CAReductionKernel(queue(), state, nullptr, nullptr, true, "").process(source, destination);
  // With amount 0 the destination must hold exactly the source's stored bytes.
  EXPECT_EQ(stored(*destination), stored(*source));
}

// A corrupted state cannot make the stage run without end or allocate without bound.
TEST_F(CAReductionKernelTest, HostileStateValuesAreHeldToTheirBounds) {
  const auto source = texture_of(fringed_edge(24, 16), TextureDesc::rgba16float);
  const auto destination = desc(24, 16, TextureDesc::rgba16float).make(queue());
  // The same hostile value goes into the slider, the working size and the amount at once, so every
  // clamp is exercised together.
  for (const float value : test::hostile_values) {
    SCOPED_TRACE(value);
    State state = with_details(value);
    state.input.ca_reduction.basic_size = value;
    state.input.ca_reduction.amount.value = value;
    CAReductionKernel kernel(queue(), state, nullptr, nullptr, true, "");
    EXPECT_GE(kernel.get_details(), 0.0f);
    EXPECT_LE(kernel.get_details(), 6.0f);
    // The window bound of 4 matches the largest clamped detail, since d = 6 gives ⌈3⌉ + 1 = 4.
    EXPECT_LE(kernel.get_average_size(), 4u);
    kernel.process(source, destination);
    EXPECT_TRUE(test::all_finite(image_of(*destination)));
  }
}

}  // namespace
}  // namespace morvalen
