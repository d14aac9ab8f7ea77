/*
 * Checks HalationBloomMixer from two sides. Through the dispatch trace, it renders a layer for
 * each enabled effect from its source, then runs the mixer function once, with fixed mask views
 * for the layers and the caller's views for the mix. By running the mixer function directly on
 * uniform textures, it checks the arithmetic of each switch combination. mixer_state and lit_frame
 * supply the state and a frame with a bright block for the traced runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernels/mixer/HalationBloomMixer.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/abi/kernels/mixer/HalationBloomMixer.h"
#include "support/StageTesting.h"

namespace morvalen {
namespace {

namespace contract = shaders::abi::halation_bloom_mixer;
namespace layer = shaders::abi::halation_layer;
namespace blender = shaders::abi::glow_blender;
namespace resample = shaders::abi::resample;

using HalationBloomMixerTest = test::StageTest;

// Both sizes are set to 16 in every state built here; the mask views default to off.
State mixer_state(bool halation, bool bloom, bool halation_view = false, bool bloom_view = false) {
  State state;
  state.halation_options.enabled = halation;
  state.bloom_options.enabled = bloom;
  state.halation_options.mask_view.mode = halation_view;
  state.bloom_options.mask_view.mode = bloom_view;
  state.halation_options.basic_size = 16.0f;
  state.bloom_options.basic_size = 16.0f;
  return state;
}

// A dim 40×32 frame with a 4×4 block of value 5 at x 18–21, y 14–17, and alpha 0.75 everywhere.
test::Image lit_frame() {
  test::Image image(40, 32, {0.1f, 0.12f, 0.15f, 0.75f});
  for (std::size_t y = 14; y < 18; ++y) {
    for (std::size_t x = 18; x < 22; ++x) image.at(x, y) = {5.0f, 5.0f, 5.0f, 0.75f};
  }
  return image;
}

// Each enabled effect renders its layer from the mixer's source, the halation before the bloom,
// into a layer of the source's full size; the mixer function runs last, once, with the layers and
// the switches.
TEST_F(HalationBloomMixerTest, RendersTheEnabledLayersThenMixes) {
  struct Case {
    bool halation, bloom;
  };
  // All four on/off combinations of the two effects run against the same expectations.
  for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "halation " << c.halation << ", bloom " << c.bloom);
    const auto source = texture_of(lit_frame(), TextureDesc::rgba32float);
    const auto destination = desc(40, 32).make(queue());
    // The mixer is built without textures; process supplies them.
    HalationBloomMixer mixer(queue(), mixer_state(c.halation, c.bloom), nullptr, nullptr, true, "");
    mtl::ScopedDispatchTrace trace;
    mixer.process(source, destination);
    const auto records = trace.records(queue());

    // The mixer function must be the last dispatch and must occur exactly once.
    const mtl::TracedDispatch& mix = records.back();
    EXPECT_EQ(mix.function, contract::name);
    EXPECT_EQ(test::dispatches_of(records, contract::name).size(), 1u);
    EXPECT_TRUE(test::binds(mix, contract::source, *source));
    EXPECT_TRUE(test::binds(mix, contract::destination, *destination));
    EXPECT_EQ(mix.buffer(contract::halation_enabled)->value<bool>(), c.halation);
    EXPECT_EQ(mix.buffer(contract::bloom_enabled)->value<bool>(), c.bloom);
    // Both layer textures are bound at the source's 40×32 size and in rgba16_float even when an
    // effect is off, and the loop checks them in every case.
    for (const std::uint32_t index : {contract::bloom, contract::halation}) {
      EXPECT_EQ(mix.texture(index)->size.width, 40u) << "layers at the source's size";
      EXPECT_EQ(mix.texture(index)->size.height, 32u);
      EXPECT_EQ(mix.texture(index)->pixel_format, mtl::PixelFormat::rgba16_float);
    }

    const auto halation_layers = test::dispatches_of(records, layer::name);
    const auto bloom_layers = test::dispatches_of(records, blender::name);
    EXPECT_EQ(halation_layers.size(), c.halation ? 1u : 0u);
    EXPECT_EQ(bloom_layers.size(), c.bloom ? 1u : 0u);
    if (c.halation) {
      // With halation on, the very first dispatch is a bilinear resample of the source.
      EXPECT_EQ(records.front().function, resample::names[resample::bilinear]);
      EXPECT_TRUE(test::binds(records.front(), resample::source, *source));
      EXPECT_TRUE(test::binds(halation_layers[0], layer::source, *source));
      // The layer writes into the same texture object the mixer reads, so no copy sits between
      // them.
      EXPECT_EQ(halation_layers[0].texture(layer::destination)->object, mix.texture(contract::halation)->object);
    }
    if (c.bloom) {
      EXPECT_TRUE(test::binds(bloom_layers[0], blender::image, *source));
      EXPECT_EQ(bloom_layers[0].texture(blender::destination)->object, mix.texture(contract::bloom)->object);
    }
    // The halation layer's dispatch must come before the box-average resample, which this case
    // takes as the start of the bloom.
    if (c.halation && c.bloom) {
      EXPECT_LT(test::position_of(records, layer::name),
                test::position_of(records, resample::names[resample::box_average]))
          << "the halation layer is complete before the bloom starts";
    }
    // With both effects off, only the mixer function runs.
    if (!c.halation && !c.bloom) {
      EXPECT_EQ(records.size(), 1u);
    }
  }
}

// The bloom layer is always rendered in its mask view and the halation layer never, whatever the
// caller's state says; the caller's switches reach the mixer function.
TEST_F(HalationBloomMixerTest, LayersHaveFixedMaskViewsAndTheCallersReachTheMixer) {
  const auto source = texture_of(lit_frame());
  const auto destination = desc(40, 32).make(queue());
  // The caller asks for the halation view on and the bloom view off, the opposite of the fixed
  // layer views.
  HalationBloomMixer mixer(queue(), mixer_state(true, true, true, false), nullptr, nullptr, true, "");
  // get_state already shows the overridden views after construction, before any process call.
  EXPECT_TRUE(mixer.get_state().bloom_options.mask_view.mode);
  EXPECT_FALSE(mixer.get_state().halation_options.mask_view.mode);
  mtl::ScopedDispatchTrace trace;
  mixer.process(source, destination);
  const auto records = trace.records(queue());
  EXPECT_FALSE(test::dispatches_of(records, layer::name)[0].buffer(layer::mask_view)->value<bool>());
  EXPECT_TRUE(test::dispatches_of(records, blender::name)[0].buffer(blender::mask_view)->value<bool>());
  // The mixer function still receives the caller's views: bloom off, halation on.
  EXPECT_FALSE(records.back().buffer(contract::bloom_mask_view)->value<bool>());
  EXPECT_TRUE(records.back().buffer(contract::halation_mask_view)->value<bool>());
}

// The mixer function: the halation image plus the bloom's light, or with a mask view the light of
// the effects alone; a layer whose effect is off is not read, whatever it holds.
TEST_F(HalationBloomMixerTest, MixesTheLayersInLinearLight) {
  // Layer alphas of 9 never reach the output; every expected alpha is the source's 0.5. With no
  // view the result is h + b, or s + b when halation is off and h when bloom is off. A halation
  // view shows h − s, a bloom view shows b, and both together show (h − s) + b, for example 0.75 −
  // 0.2 + 0.25 = 0.8 in red. A view whose effect is off is ignored.
  const test::Rgba s{0.2f, 0.3f, 0.4f, 0.5f};
  const test::Rgba h{0.75f, 0.5f, 0.375f, 9.0f};
  const test::Rgba b{0.25f, 0.125f, 0.0625f, 9.0f};
  struct Case {
    bool halation, bloom, halation_view, bloom_view;
    test::Rgba expected;
  };
  const Case cases[] = {
      {true, true, false, false, {1.0f, 0.625f, 0.4375f, 0.5f}},
      {false, true, false, false, {0.45f, 0.425f, 0.4625f, 0.5f}},
      {true, false, false, false, {0.75f, 0.5f, 0.375f, 0.5f}},
      {false, false, false, false, s},
      {true, true, true, false, {0.55f, 0.2f, -0.025f, 0.5f}},
      {true, true, false, true, {0.25f, 0.125f, 0.0625f, 0.5f}},
      {true, true, true, true, {0.8f, 0.325f, 0.0375f, 0.5f}},
      // A view of an effect that is off shows nothing of it: the frame is mixed as usual.
      {false, true, true, false, {0.45f, 0.425f, 0.4625f, 0.5f}},
  };
  const auto source = texture_of(test::Image(3, 2, s));
  // Bloom is 6×4 against a 3×2 destination; being uniform, it gives b wherever it is read.
  const auto bloom = texture_of(test::Image(6, 4, b), TextureDesc::rgba16float);
  const auto halation = texture_of(test::Image(3, 2, h), TextureDesc::rgba16float);
  const auto destination = desc(3, 2).make(queue());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.halation << c.bloom << c.halation_view << c.bloom_view);
    Function(queue(), contract::name, true, "").execute([&](CommandEncoder& encoder) {
      encoder.set(source, contract::source);
      encoder.set(destination, contract::destination);
      encoder.set(bloom, contract::bloom);
      encoder.set(halation, contract::halation);
      encoder.set(c.bloom, contract::bloom_enabled);
      encoder.set(c.halation, contract::halation_enabled);
      encoder.set(c.bloom_view, contract::bloom_mask_view);
      encoder.set(c.halation_view, contract::halation_mask_view);
      return CommandEncoder::Size{3, 2, 1};
    });
    // Every texel is checked: colour within 1e−6, alpha exactly.
    for (const test::Rgba& t : image_of(*destination).texels) {
      EXPECT_NEAR(t.r, c.expected.r, 1e-6f);
      EXPECT_NEAR(t.g, c.expected.g, 1e-6f);
      EXPECT_NEAR(t.b, c.expected.b, 1e-6f);
      EXPECT_EQ(t.a, c.expected.a);
    }
  }
}

}  // namespace
}  // namespace morvalen
