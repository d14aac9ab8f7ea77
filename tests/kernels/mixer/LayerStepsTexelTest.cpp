/*
 * Each test fills its inputs with awkward_frame at distinct offsets and runs one compute function
 * directly through Function::execute on an 11×3 grid. It then builds the expected image texel by
 * texel in plain C++ and compares the two with expect_same_texels. The expected side keeps the
 * form of each float operation as written, such as multiplying by a reciprocal, since a division
 * in its place can change the result bits. The mixer is run over all sixteen switch combinations;
 * the other steps over one or a few parameter sets each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shaders/abi/kernels/bloom/GlowBlender.h"
#include "shaders/abi/kernels/bloom/GlowMask.h"
#include "shaders/abi/kernels/bloom/GlowReversedEdges.h"
#include "shaders/abi/kernels/bloom/GlowUpperThreshold.h"
#include "shaders/abi/kernels/halation/HalationLayer.h"
#include "shaders/abi/kernels/halation/HalationWindow.h"
#include "shaders/abi/kernels/mixer/HalationBloomMixer.h"
#include "support/AwkwardTexels.h"
#include "support/StageTesting.h"

// The per-texel steps of the halation, the bloom and their mixer compute each texel from the
// texels at its place in one or several inputs, eight texels at a time. Their outputs must carry
// the bits of the per-texel formula, computed here one float at a time in the same order, for
// every kind of float, in rows whose length is not a multiple of eight.
namespace morvalen {
namespace {

namespace layer = shaders::abi::halation_layer;
namespace window = shaders::abi::halation_window;
namespace glow_mask = shaders::abi::glow_mask;
namespace reversed = shaders::abi::glow_reversed_edges;
namespace threshold = shaders::abi::glow_upper_threshold;
namespace blender = shaders::abi::glow_blender;
namespace mixer = shaders::abi::halation_bloom_mixer;

using LayerStepsTexelTest = test::StageTest;
using test::Rgba;

constexpr std::size_t width = 11;  // one run of eight and a tail of three
constexpr std::size_t height = 3;

// Wraps the shared helper at this file's 11×3 size; only the offset varies between inputs.
test::Image awkward_frame(std::size_t offset) { return test::awkward_frame(width, height, offset); }
using test::expect_same_texels;

// Written with a > comparison, so NaN and −0 both give +0, which matters when results are compared
// bit for bit.
float positive(float x) { return x > 0.0f ? x : 0.0f; }
// NaN and any value ≤ 0 give 0; values ≥ 1, including +inf, give 1.
float unit_clamp(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

TEST_F(LayerStepsTexelTest, HalationLayerKeepsThePerTexelBits) {
  const test::Image s = awkward_frame(0), r = awkward_frame(5), q = awkward_frame(9), m = awkward_frame(13);
  const auto source = texture_of(s), reduced = texture_of(r), spread = texture_of(q), mask = texture_of(m);
  const auto destination = desc(width, height).make(queue());
  const float low = 0.2f, high = 0.6f, threshold = 0.5f, global = 0.25f, opacity = 0.8f, power = 0.5f, scale = 0.75f,
              blue = 0.3f;
  // The floor of 1/65536 keeps the reciprocal finite when high ≤ low; for [0.2, 0.6] the scale is
  // 1 / 0.4 = 2.5.
  const float window_scale = 1.0f / std::fmax(high - low, 1.0f / 65536.0f);
  // 0.8 × 1.5 × 0.75 = 0.9, which scales every halo channel.
  const float strength = opacity * (1.0f + power) * scale;
  // The mask value is scaled by 1/threshold (here 2) and clamped, then blended toward 1 from
  // global: 0 gives 0.25, 0.25 gives 0.625, and anything from 0.5 up gives 1.
  const auto matte = [&](float v) {
    const float inside = unit_clamp(v * (1.0f / threshold));
    return inside + (1.0f - inside) * global;
  };
  for (const bool view : {false, true}) {
    SCOPED_TRACE(testing::Message() << "mask view " << view);
    Function(queue(), layer::name, true, "").execute([&](CommandEncoder& e) {
      e.set(source, layer::source);
      e.set(destination, layer::destination);
      e.set(reduced, layer::reduced);
      e.set(spread, layer::spread);
      e.set(mask, layer::mask);
      e.set(view, layer::mask_view);
      e.set(opacity, layer::opacity);
      e.set(threshold, layer::threshold);
      e.set(low, layer::low);
      e.set(high, layer::high);
      e.set(global, layer::global_diffusion);
      e.set(scale, layer::power_scale);
      e.set(blue, layer::blue_compensation);
      e.set(power, layer::power);
      return CommandEncoder::Size{width, height, 1};
    });
    test::Image expected(width, height);
    for (std::size_t i = 0; i < expected.texels.size(); ++i) {
      const Rgba& rt = r.texels[i];
      // Smoothstep of the reduced texel's luminance across [low, high]: luminance 0.4 gives t =
      // 0.5 and w = 0.5.
      const float t = unit_clamp((test::luminance(rt) - low) * window_scale);
      const float w = t * t * (3.0f - 2.0f * t);
      // Red and green subtract the weighted, non-negative reduced colour from the spread one and
      // clamp at 0. Green is halved, and blue is derived from that halved green rather than from a
      // blue channel.
      const float red = positive(q.texels[i].r - w * positive(rt.r)) * matte(m.texels[i].r);
      const float green = 0.5f * positive(q.texels[i].g - w * positive(rt.g)) * matte(m.texels[i].g);
      // Halo alpha is 0, so without the view the source alpha passes through the sum unchanged;
      // with the view only the halo shows, over the source alpha.
      const Rgba halo{strength * red, strength * green, strength * blue * green, 0.0f};
      const Rgba& st = s.texels[i];
      expected.texels[i] =
          view ? Rgba{halo.r, halo.g, halo.b, st.a} : Rgba{st.r + halo.r, st.g + halo.g, st.b + halo.b, st.a + halo.a};
    }
    expect_same_texels(image_of(*destination), expected);
  }
}

TEST_F(LayerStepsTexelTest, GlowBlenderKeepsThePerTexelBits) {
  const test::Image b = awkward_frame(0), s = awkward_frame(7), em = awkward_frame(11);
  const auto glow = texture_of(b), image = texture_of(s), emitter = texture_of(em);
  const auto destination = desc(width, height).make(queue());
  const float level = 0.6f, impact = 1.25f, saturation = 0.7f;
  // Half the mask level, 0.3, is the share of the emitter blended into the glow.
  const float core = 0.5f * level;
  for (const bool view : {false, true}) {
    SCOPED_TRACE(testing::Message() << "mask view " << view);
    Function(queue(), blender::name, true, "").execute([&](CommandEncoder& e) {
      e.set(glow, blender::source);
      e.set(destination, blender::destination);
      e.set(image, blender::image);
      e.set(emitter, blender::emitter);
      e.set(view, blender::mask_view);
      e.set(level, blender::lights_mask_level);
      e.set(impact, blender::impact);
      e.set(saturation, blender::saturation);
      return CommandEncoder::Size{width, height, 1};
    });
    test::Image expected(width, height);
    for (std::size_t i = 0; i < expected.texels.size(); ++i) {
      const Rgba& bt = b.texels[i];
      const Rgba& et = em.texels[i];
      const Rgba c{bt.r * (1.0f - core) + et.r * core, bt.g * (1.0f - core) + et.g * core,
                   bt.b * (1.0f - core) + et.b * core, 0.0f};
      const float grey = test::luminance(c);
      // Saturation scales each channel's distance from the blend's luminance. The result is
      // clamped at 0 before impact multiplies it, so saturation above 1 cannot push a channel
      // negative.
      const auto lit = [&](float channel) { return std::max(grey + (channel - grey) * saturation, 0.0f) * impact; };
      const Rgba& st = s.texels[i];
      // Alpha always comes from the image input.
      expected.texels[i] = view ? Rgba{lit(c.r), lit(c.g), lit(c.b), st.a}
                                : Rgba{st.r + lit(c.r), st.g + lit(c.g), st.b + lit(c.b), st.a};
    }
    expect_same_texels(image_of(*destination), expected);
  }
}

TEST_F(LayerStepsTexelTest, MixerKeepsThePerTexelBits) {
  const test::Image s = awkward_frame(0), b = awkward_frame(4), h = awkward_frame(10);
  const auto source = texture_of(s), bloom = texture_of(b), halation = texture_of(h);
  const auto destination = desc(width, height).make(queue());
  // Bits 1 and 2 switch halation and bloom, and bits 4 and 8 their views. The raw view bits are
  // bound, but the expectation honours a view only when its effect is on.
  for (int switches = 0; switches < 16; ++switches) {
    const bool halation_on = switches & 1, bloom_on = switches & 2;
    const bool halation_view = halation_on && (switches & 4), bloom_view = bloom_on && (switches & 8);
    SCOPED_TRACE(testing::Message() << "switches " << switches);
    Function(queue(), mixer::name, true, "").execute([&](CommandEncoder& e) {
      e.set(source, mixer::source);
      e.set(destination, mixer::destination);
      e.set(bloom, mixer::bloom);
      e.set(halation, mixer::halation);
      e.set(bloom_on, mixer::bloom_enabled);
      e.set(halation_on, mixer::halation_enabled);
      e.set(static_cast<bool>(switches & 8), mixer::bloom_mask_view);
      e.set(static_cast<bool>(switches & 4), mixer::halation_mask_view);
      return CommandEncoder::Size{width, height, 1};
    });
    test::Image expected(width, height);
    for (std::size_t i = 0; i < expected.texels.size(); ++i) {
      const Rgba& st = s.texels[i];
      // An effect that is off contributes nothing: bloom reads as zero and halation falls back to
      // the source texel, so all switches off reproduces the source.
      const Rgba bt = bloom_on ? b.texels[i] : Rgba{0.0f, 0.0f, 0.0f, 0.0f};
      const Rgba& ht = halation_on ? h.texels[i] : st;
      const auto light = [&](float sc, float bc, float hc) {
        // With a view, halation shows only its added light, hc − sc, and bloom shows its own
        // light. Without a view, the bloom is added to the halation image, or to the source when
        // halation is off.
        if (!halation_view && !bloom_view) return hc + bc;
        return (halation_view ? hc - sc : 0.0f) + (bloom_view ? bc : 0.0f);
      };
      expected.texels[i] = {light(st.r, bt.r, ht.r), light(st.g, bt.g, ht.g), light(st.b, bt.b, ht.b), st.a};
    }
    expect_same_texels(image_of(*destination), expected);
  }
}

TEST_F(LayerStepsTexelTest, ExposureWindowKeepsThePerTexelBits) {
  const test::Image x = awkward_frame(3);
  const auto source = texture_of(x);
  const auto destination = desc(width, height).make(queue());
  struct Case {
    float low, high;
  };
  // A plain window; a zero-width one, where the 1/65536 floor turns the window into a near-step at
  // 0.5; and one spanning negative luminance.
  for (const Case& c : {Case{0.2f, 0.6f}, Case{0.5f, 0.5f}, Case{-1.0f, 3.0f}}) {
    const float scale = 1.0f / std::fmax(c.high - c.low, 1.0f / 65536.0f);
    for (const char* name : {window::mask_name, window::contrast_name}) {
      SCOPED_TRACE(testing::Message() << name << " [" << c.low << ", " << c.high << "]");
      Function(queue(), name, true, "").execute([&](CommandEncoder& e) {
        e.set(source, window::source);
        e.set(destination, window::destination);
        e.set(c.low, window::low);
        e.set(c.high, window::high);
        return CommandEncoder::Size{width, height, 1};
      });
      // The contrast function weights the non-negative colour by w and stores w as alpha; the mask
      // function writes w to all four channels.
      const bool light = name == std::string(window::contrast_name);
      test::Image expected(width, height);
      for (std::size_t i = 0; i < expected.texels.size(); ++i) {
        const Rgba& l = x.texels[i];
        const float t = unit_clamp((test::luminance(l) - c.low) * scale);
        const float w = t * t * (3.0f - 2.0f * t);
        expected.texels[i] = light ? Rgba{std::max(l.r, 0.0f) * w, std::max(l.g, 0.0f) * w, std::max(l.b, 0.0f) * w, w}
                                   : Rgba{w, w, w, w};
      }
      expect_same_texels(image_of(*destination), expected);
    }
  }
}

TEST_F(LayerStepsTexelTest, GlowMasksKeepThePerTexelBits) {
  const test::Image x = awkward_frame(1), m = awkward_frame(8);
  const auto source = texture_of(x), mask = texture_of(m);
  const auto destination = desc(width, height).make(queue());
  for (const char* name : {glow_mask::inverse_mask_name, glow_mask::mask_blender_name}) {
    SCOPED_TRACE(name);
    Function(queue(), name, true, "").execute([&](CommandEncoder& e) {
      e.set(source, glow_mask::source);
      e.set(destination, glow_mask::destination);
      e.set(mask, glow_mask::mask);
      return CommandEncoder::Size{width, height, 1};
    });
    // The blender name gives 1 − mask·(1 − clamped luminance), which keeps bright texels at full
    // weight where the mask is 1. The inverse name weights by the clamped mask alone. Alpha passes
    // through in both.
    const bool complement = name == std::string(glow_mask::mask_blender_name);
    test::Image expected(width, height);
    for (std::size_t i = 0; i < expected.texels.size(); ++i) {
      const Rgba& g = x.texels[i];
      const float mv = unit_clamp(m.texels[i].r);
      const float weight = complement ? 1.0f - mv * (1.0f - unit_clamp(test::luminance(g))) : mv;
      expected.texels[i] = {g.r * weight, g.g * weight, g.b * weight, g.a};
    }
    expect_same_texels(image_of(*destination), expected);
  }
}

TEST_F(LayerStepsTexelTest, HighlightShareKeepsThePerTexelBits) {
  const test::Image x = awkward_frame(2);
  const auto source = texture_of(x);
  const auto destination = desc(width, height).make(queue());
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(testing::Message() << "reversed " << reverse);
    Function(queue(), reversed::name, true, "").execute([&](CommandEncoder& e) {
      e.set(source, reversed::source);
      e.set(destination, reversed::destination);
      e.set(reverse, reversed::reversed);
      return CommandEncoder::Size{width, height, 1};
    });
    test::Image expected(width, height);
    for (std::size_t i = 0; i < expected.texels.size(); ++i) {
      // The output is opaque grey of the clamped luminance, or its complement when reversed.
      const float p = unit_clamp(test::luminance(x.texels[i]));
      const float v = reverse ? 1.0f - p : p;
      expected.texels[i] = {v, v, v, 1.0f};
    }
    expect_same_texels(image_of(*destination), expected);
  }
}

TEST_F(LayerStepsTexelTest, UpperThresholdKeepsThePerTexelBits) {
  const test::Image x = awkward_frame(6);
  const auto source = texture_of(x);
  const auto destination = desc(width, height).make(queue());
  struct Case {
    float threshold, falloff;
  };
  // A knee of zero width, a soft one, and one as wide as the threshold.
  for (const Case& c : {Case{0.5f, 0.0f}, Case{0.5f, 0.4f}, Case{2.0f, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << c.threshold << ", " << c.falloff);
    Function(queue(), threshold::name, true, "").execute([&](CommandEncoder& e) {
      e.set(source, threshold::source);
      e.set(destination, threshold::destination);
      e.set(c.threshold, threshold::threshold);
      e.set(c.falloff, threshold::falloff);
      return CommandEncoder::Size{width, height, 1};
    });
    // The knee is threshold × clamped falloff: 0, 0.2 and 2 for the three cases, the last spanning
    // luminance 0 to 4.
    const float knee = c.threshold * unit_clamp(c.falloff);
    // Below threshold − knee nothing passes, above threshold + knee the excess passes linearly,
    // and between them a quadratic joins the two. For knee 0.2 at the threshold itself, this gives
    // 0.2² / 0.8 = 0.05. With knee 0 the first two tests cover every ordinary value, so the
    // division is not reached.
    const auto glow = [&](float y) {
      const float over = y - c.threshold;
      if (over >= knee) return over;
      if (over <= -knee) return 0.0f;
      const float t = over + knee;
      return t * t / (4.0f * knee);
    };
    test::Image expected(width, height);
    for (std::size_t i = 0; i < expected.texels.size(); ++i) {
      const Rgba& l = x.texels[i];
      const float y = test::luminance(l);
      // The glow curve becomes a gain on the colour, so the channel ratios are kept; luminance at
      // or below 0 gives gain 0 instead of a division by it.
      const float gain = y > 0.0f ? glow(y) / y : 0.0f;
      // Negative channels are clamped before the gain, and alpha passes through.
      expected.texels[i] = {std::max(l.r, 0.0f) * gain, std::max(l.g, 0.0f) * gain, std::max(l.b, 0.0f) * gain, l.a};
    }
    expect_same_texels(image_of(*destination), expected);
  }
}

}  // namespace
}  // namespace morvalen
