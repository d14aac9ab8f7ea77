#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "filters/GaussianBlur.h"
#include "kernels/halation/HalationKernel.h"
#include "shaders/abi/filters/Blend.h"
#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/abi/filters/Morphology.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/abi/kernels/halation/HalationWindow.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace layer = shaders::abi::halation_layer;
namespace window = shaders::abi::halation_window;
namespace blend = shaders::abi::blend;
namespace convolve_channels = shaders::abi::convolve_channels;
namespace morphology = shaders::abi::morphology;
namespace resample = shaders::abi::resample;

const char* const bilinear = resample::names[resample::bilinear];

using HalationKernelTest = test::StageTest;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

State state_with_basic_size(float basic_size) {
  State state;
  state.halation_options.basic_size = basic_size;
  return state;
}

// A black frame with a bright square of `light` in its middle.
test::Image dot_on_black(std::size_t side, std::size_t dot, float light) {
  test::Image image(side, side, {0.0f, 0.0f, 0.0f, 1.0f});
  const std::size_t first = (side - dot) / 2;
  for (std::size_t y = first; y < first + dot; ++y) {
    for (std::size_t x = first; x < first + dot; ++x) image.at(x, y) = {light, light, light, 1.0f};
  }
  return image;
}

// The number of Gaussian taps a radius gives at the accuracy of the halation blurs.
int taps_for(float radius) {
  std::vector<float> weights;
  GaussianBlur::weight_function(0, weights, std::any(GaussianBlurOptions{{radius, 0, 0, 0}, 1e-8f}));
  return static_cast<int>(weights.size());
}

TEST_F(HalationKernelTest, WorkingSizeFollowsTheBasicSizeWithinItsBounds) {
  struct Case {
    std::size_t width, height;
    float basic_size;
    std::size_t expected_width, expected_height;
  };
  const Case cases[] = {
      {1920, 1080, 512.0f, 910, 512},
      {3840, 2160, 1080.0f, 1920, 1080},
      {600, 400, 512.0f, 600, 400},
      {1280, 720, 1080.0f, 1280, 720},
      // Outside what a working height can be: at least 16 texels high; not a number, or more
      // than the device holds, means no reduction.
      {1920, 1080, 0.0f, 28, 16},
      {1920, 1080, -5.0f, 28, 16},
      {1920, 1080, nan, 1920, 1080},
      {1920, 1080, inf, 1920, 1080},
      {1920, 1080, 1e30f, 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.basic_size);
    const TextureDesc working = working_desc_of<HalationKernel>(state_with_basic_size(c.basic_size), c.width, c.height,
                                                                TextureDesc::rgba16float);
    EXPECT_EQ(working.width, c.expected_width);
    EXPECT_EQ(working.height, c.expected_height);
    EXPECT_EQ(working.pixel_format, TextureDesc::rgba16float);
    EXPECT_EQ(working.mem_flags, MemoryDesc::device_private);
  }
  HalationKernel without_source(queue(), State(), nullptr, nullptr, true, "");
  EXPECT_EQ(without_source.make_resample_desc(), TextureDesc{});
  EXPECT_EQ(without_source.make_resample_texture(), nullptr);
}

// The default state's worked values: on a 3840 × 2160 source the work textures are 1920 × 1080,
// r0 ≈ 2.574 and r1 ≈ 1.287; a 1280 × 720 source works at its own size with r0 ≈ 1.774; a source
// 400 high with a basic size of 512 shrinks the local part of the radii by 400 / 512.
TEST_F(HalationKernelTest, RadiiFollowTheStateAndTheWorkingHeight) {
  struct Case {
    std::size_t width, height;
    float basic_size;
    float r0;
  };
  const float global = 0.225f * 0.7734f;
  const Case cases[] = {
      {3840, 2160, 1080.0f, 2.574f}, {1280, 720, 1080.0f, 1.774f}, {600, 400, 512.0f, 2.4f * 400 / 512 + global}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const auto source = desc(c.width, c.height, TextureDesc::rgba16float).make(queue());
    HalationKernel kernel(queue(), state_with_basic_size(c.basic_size), source, nullptr, true, "");
    float r0 = 0.0f;
    float r1 = 0.0f;
    kernel.alloc_textures();
    kernel.get_relations(r0, r1);
    EXPECT_NEAR(r0, c.r0, 5e-4f);
    EXPECT_NEAR(r1, 0.5f * c.r0, 5e-4f);
    EXPECT_FLOAT_EQ(kernel.get_power_factor(), 1.5f);
    kernel.free_textures();
    EXPECT_EQ(kernel.get_reduced_texture(), nullptr);
  }
}

TEST_F(HalationKernelTest, DilationSizeFollowsTheExposureHigh) {
  struct Case {
    float normalized_high;
    std::size_t size;
  };
  for (const Case& c : {Case{1.0f, 4}, Case{0.0f, 7}, Case{0.5f, 5}, Case{0.81f, 4}}) {
    State state;
    state.halation_options.exposure.high = {c.normalized_high * 100.0f, 0.0f, 100.0f, {0.0f, 1.0f}};
    EXPECT_EQ(HalationKernel(queue(), state, nullptr, nullptr, true, "").get_dilation_size(), c.size)
        << c.normalized_high;
  }
}

// One run at a reduced size, through the dispatch trace: the passes in their order, the blurs
// with the solver transform scaled by the power and then the amp transform, their radii, and the
// values the layer function receives.
TEST_F(HalationKernelTest, RunsItsPassesInOrderWithTheDefaultValues) {
  const auto source = texture_of(dot_on_black(96, 8, 3.0f), TextureDesc::rgba16float);
  const auto destination = desc(50, 40, TextureDesc::rgba16float).make(queue());
  State state = state_with_basic_size(27.0f);  // source 96 × 96 → work 27 × 27
  HalationKernel kernel(queue(), state, nullptr, nullptr, true, "");
  mtl::ScopedDispatchTrace trace;
  kernel.process(source, destination);
  const auto records = trace.records(queue());

  test::expect_in_order(
      records, {bilinear, morphology::erode_name, morphology::erode_name, blend::name, window::mask_name,
                morphology::dilate_name, morphology::dilate_name, convolve_channels::name, window::contrast_name, convolve_channels::name,
                convolve_channels::name, morphology::erode_name, morphology::erode_name, blend::name, layer::name});
  EXPECT_EQ(records.front().function, bilinear);
  EXPECT_TRUE(test::binds(records.front(), resample::source, *source));
  EXPECT_EQ(records.front().texture(resample::destination)->size.width, 27u);
  EXPECT_EQ(records.back().function, layer::name);

  for (const auto& blending : test::dispatches_of(records, blend::name)) {
    EXPECT_EQ(blending.buffer(blend::opacity)->value<float>(), 0.0f) << "opacity: the smoothness";
  }
  for (const auto& dilate : test::dispatches_of(records, morphology::dilate_name))
    EXPECT_EQ(dilate.buffer(morphology::size)->value<int>(), 4);
  const auto masks = test::dispatches_of(records, window::mask_name);
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_TRUE(test::binds(masks[0], window::source, *source));
  EXPECT_FLOAT_EQ(masks[0].buffer(window::low)->value<float>(), 0.0f);
  EXPECT_FLOAT_EQ(masks[0].buffer(window::high)->value<float>(), 0.81f);

  // Three blurs of the red and green planes: the solver's factors times 1.5 twice, then the amp's.
  const auto blurs = test::dispatches_of(records, convolve_channels::name);
  const float factors[3][2] = {{9.525f, 6.525f}, {9.525f, 6.525f}, {3.35f, 2.35f}};
  ASSERT_EQ(blurs.size(), 3u);
  float r0 = 0.0f;
  float r1 = 0.0f;
  kernel.alloc_textures();
  kernel.get_relations(r0, r1);
  kernel.free_textures();
  EXPECT_NEAR(r0, 2.574f, 5e-4f);
  const int taps[3][2] = {{taps_for(r0), taps_for(r1)}, {taps_for(r0), taps_for(r1)},
                          {taps_for(1.5f * r0), taps_for(1.5f * r1)}};
  for (std::size_t i = 0; i < blurs.size(); ++i) {
    SCOPED_TRACE(i);
    const auto channels = blurs[i].buffer(convolve_channels::channels)->value<convolve_channels::Channels>();
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_FLOAT_EQ(channels.channel[c].split.factor, factors[i][c]) << c;
      EXPECT_EQ(channels.channel[c].row_count, taps[i][c]) << c;
    }
    EXPECT_EQ(channels.channel[2].row_count, 0) << "blue is not blurred";
    EXPECT_EQ(channels.channel[3].row_count, 0) << "alpha is not blurred";
  }

  const mtl::TracedDispatch& run = records.back();
  EXPECT_TRUE(test::binds(run, layer::source, *source));
  EXPECT_TRUE(test::binds(run, layer::destination, *destination));
  for (const std::uint32_t work : {layer::reduced, layer::spread, layer::mask}) {
    EXPECT_EQ(run.texture(work)->size.width, 27u);
    EXPECT_EQ(run.texture(work)->pixel_format, mtl::PixelFormat::rgba16_float);
  }
  EXPECT_FALSE(run.buffer(layer::mask_view)->value<bool>());
  EXPECT_FLOAT_EQ(run.buffer(layer::opacity)->value<float>(), 0.8f);
  EXPECT_FLOAT_EQ(run.buffer(layer::threshold)->value<float>(), 0.8f);
  EXPECT_FLOAT_EQ(run.buffer(layer::global_diffusion)->value<float>(), 0.225f);
  EXPECT_FLOAT_EQ(run.buffer(layer::power_scale)->value<float>(), 0.5f);
  EXPECT_FLOAT_EQ(run.buffer(layer::blue_compensation)->value<float>(), 0.0f);
  EXPECT_FLOAT_EQ(run.buffer(layer::power)->value<float>(), 0.5f);
  EXPECT_EQ(kernel.get_reduced_texture(), nullptr) << "work textures live only during the run";
}

// The binders read the state copy when their kernels run.
TEST_F(HalationKernelTest, ALaterStateChangesWhatTheNextRunBinds) {
  const auto source = texture_of(dot_on_black(32, 4, 2.0f), TextureDesc::rgba16float);
  const auto destination = desc(32, 32, TextureDesc::rgba16float).make(queue());
  HalationKernel kernel(queue(), State(), nullptr, nullptr, true, "");
  State later;
  later.halation_options.opacity.value = 40.0f;
  later.halation_options.exposure.low.value = 20.0f;
  later.halation_options.mask_view.mode = true;
  kernel.update_state(later);
  mtl::ScopedDispatchTrace trace;
  kernel.process(source, destination);
  const auto records = trace.records(queue());
  const mtl::TracedDispatch& run = records.back();
  EXPECT_FLOAT_EQ(run.buffer(layer::opacity)->value<float>(), 0.4f);
  EXPECT_FLOAT_EQ(run.buffer(layer::low)->value<float>(), 0.19f);
  EXPECT_TRUE(run.buffer(layer::mask_view)->value<bool>());
  EXPECT_FLOAT_EQ(test::dispatches_of(records, window::contrast_name)[0].buffer(window::low)->value<float>(), 0.19f);
}

// Around a bright square on black the halation adds light, most in red, less in green and none
// in blue; the square's far surroundings and the alpha stay as they were. (The radii are those
// of the default state on a frame as high as the basic size.)
TEST_F(HalationKernelTest, AddsRedOrangeLightAroundABrightDot) {
  const test::Image image = dot_on_black(64, 6, 4.0f);
  const auto source = texture_of(image, TextureDesc::rgba16float);
  const auto destination = desc(64, 64, TextureDesc::rgba16float).make(queue());
  HalationKernel(queue(), state_with_basic_size(64.0f), nullptr, nullptr, true, "").process(source, destination);
  const test::Image out = image_of(*destination);
  ASSERT_TRUE(test::all_finite(out));
  double red = 0;
  double green = 0;
  double blue = 0;
  for (std::size_t y = 0; y < 64; ++y) {
    for (std::size_t x = 0; x < 64; ++x) {
      EXPECT_EQ(out.at(x, y).a, 1.0f);
      if (image.at(x, y).r != 0.0f) continue;  // around the dot only
      red += out.at(x, y).r;
      green += out.at(x, y).g;
      blue += out.at(x, y).b;
    }
  }
  EXPECT_GT(red, 0.5);
  EXPECT_GT(green, 0.0);
  EXPECT_GT(red, 2 * green);
  EXPECT_EQ(blue, 0.0);
  EXPECT_GT(out.at(32, 26).r, out.at(32, 20).r) << "the halo fades with distance";
  EXPECT_EQ(out.at(0, 0).r, 0.0f);
}

// At opacity 0 the source passes bit for bit; the mask view shows the halation light alone.
TEST_F(HalationKernelTest, OpacityZeroIsTheIdentityAndTheMaskViewShowsTheLightAlone) {
  test::Image image = dot_on_black(40, 4, 3.0f);
  for (std::size_t i = 0; i < image.texels.size(); ++i) image.texels[i].g += 0.01f * static_cast<float>(i % 7);
  const auto source = texture_of(image, TextureDesc::rgba16float);
  const auto destination = desc(40, 40, TextureDesc::rgba16float).make(queue());
  State state;
  state.halation_options.opacity.value = 0.0f;
  HalationKernel(queue(), state, nullptr, nullptr, true, "").process(source, destination);
  EXPECT_EQ(stored(*destination), stored(*source));

  state = State();
  state.halation_options.mask_view.mode = true;
  HalationKernel(queue(), state, nullptr, nullptr, true, "").process(source, destination);
  const test::Image view = image_of(*destination);
  HalationKernel(queue(), State(), nullptr, nullptr, true, "").process(source, destination);
  const test::Image full = image_of(*destination);
  for (std::size_t i = 0; i < view.texels.size(); ++i) {
    EXPECT_NEAR(view.texels[i].r + image.texels[i].r, full.texels[i].r, 2e-3f * (1.0f + full.texels[i].r)) << i;
    EXPECT_EQ(view.texels[i].a, 1.0f);
  }
}

// A corrupted state cannot make the stage run without end or allocate without bound: the sliders
// that set radii and sizes are held to their bounds, and the frame comes out finite.
TEST_F(HalationKernelTest, HostileStateValuesAreHeldToTheirSliders) {
  const auto source = texture_of(dot_on_black(32, 4, 5.0f), TextureDesc::rgba16float);
  const auto destination = desc(32, 32, TextureDesc::rgba16float).make(queue());
  for (const float value : test::hostile_values) {
    SCOPED_TRACE(value);
    State state;
    states::Halation& h = state.halation_options;
    h.basic_size = value;
    for (states::Limits* slider :
         {&h.local_diffusion, &h.smoothness, &h.global_diffusion, &h.hue, &h.power, &h.exposure.high}) {
      slider->value = value;
    }
    HalationKernel kernel(queue(), state, nullptr, nullptr, true, "");
    EXPECT_GE(kernel.get_dilation_size(), 4u);
    EXPECT_LE(kernel.get_dilation_size(), 7u);
    float r0 = 0.0f;
    float r1 = 0.0f;
    kernel.get_relations(r0, r1);
    EXPECT_LE(r0, 16.0f * (1.0f + 1.0f / 3.0f) + 1.5f * 0.7734f);
    EXPECT_GE(r1, 0.0f);
    kernel.process(source, destination);
    EXPECT_TRUE(test::all_finite(image_of(*destination)));
  }
  // Bounds given in the wrong order or not at all.
  State state;
  state.halation_options.local_diffusion = {50.0f, 100.0f, 0.0f, {0.0f, 16.0f}};
  state.halation_options.power = {50.0f, nan, nan, {-0.5f, 2.0f}};
  HalationKernel kernel(queue(), state, nullptr, nullptr, true, "");
  kernel.process(source, destination);
  EXPECT_TRUE(test::all_finite(image_of(*destination)));
  EXPECT_FLOAT_EQ(kernel.get_power_factor(), 0.5f);
}

}  // namespace
}  // namespace morvalen
