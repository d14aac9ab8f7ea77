/*
 * Exercises BlendKernel through traced dispatches and read-back contents. It covers which textures
 * and settings the kernel binds, the per-component arithmetic of each mode under a mask and
 * opacity, resampling of inputs whose size differs from the destination, and in-place use. It also
 * covers half-float frames against a float reference and refusal of out-of-range mode values. Each
 * case builds a kernel, calls process() and then reads either the records of a ScopedDispatchTrace
 * opened around that call or the destination's contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "FilterTesting.h"
#include "filters/BlendKernel.h"
#include "mtl/DispatchTrace.h"
#include "mtl/Texture.h"
#include "shaders/abi/filters/Blend.h"
#include "shaders/runtime/Half.h"

namespace morvalen {
namespace {

using BlendKernelTest = test::FilterTest;
namespace blend_abi = shaders::abi::blend;

// The four floats of a traced 1 × 1 rgba32float texture.
std::vector<float> traced_texel(const mtl::TracedBinding& binding) {
  // The traced binding's object is the mtl::Texture itself; 16 bytes are four 4-byte floats, the
  // only texel of a 1 × 1 rgba32float texture.
  const auto* texture = static_cast<const mtl::Texture*>(binding.object);
  std::vector<float> texel(4);
  std::memcpy(texel.data(), texture->gpu_contents(), 16);
  return texel;
}

TEST_F(BlendKernelTest, BindsTheOverlayItsSettingsAndADefaultMask) {
  const auto source = filled(4, 4, 0.0f);
  const auto destination = desc(4, 4).make(queue());
  const auto overlay = filled(4, 4, 1.0f);
  // No mask is passed, so has_mask() is false; yet the dispatch below still binds has_mask as
  // true, together with a 1 × 1 rgba32float mask whose four components are 1.
  BlendKernel kernel(queue(), source, destination, overlay, nullptr, 0.5f, BlendKernel::add, ResampleKernel::bicubic,
                     true);
  EXPECT_FALSE(kernel.has_mask());
  {
    mtl::ScopedDispatchTrace trace;
    kernel.process();
    // at(0) takes the first dispatch recorded for this queue and throws if process() recorded
    // none, which fails the test.
    const mtl::TracedDispatch dispatch = trace.records(queue()).at(0);
    EXPECT_EQ(dispatch.function, "kernel_blend");
    EXPECT_EQ(dispatch.texture(blend_abi::source)->object, source->get_memory());
    EXPECT_EQ(dispatch.texture(blend_abi::destination)->object, destination->get_memory());
    EXPECT_EQ(dispatch.texture(blend_abi::overlay)->object, overlay->get_memory());
    EXPECT_TRUE(dispatch.buffer(blend_abi::has_mask)->value<bool>());
    EXPECT_EQ(dispatch.buffer(blend_abi::opacity)->value<float>(), 0.5f);
    EXPECT_EQ(dispatch.buffer(blend_abi::mode)->value<int>(), BlendKernel::add);
    EXPECT_EQ(dispatch.buffer(blend_abi::interpolation)->value<int>(), ResampleKernel::bicubic);
    ASSERT_NE(dispatch.texture(blend_abi::mask), nullptr);
    EXPECT_EQ(dispatch.texture(blend_abi::mask)->size.width, 1u);
    EXPECT_EQ(dispatch.texture(blend_abi::mask)->pixel_format, mtl::PixelFormat::rgba32_float);
    EXPECT_EQ(traced_texel(*dispatch.texture(blend_abi::mask)), std::vector<float>(4, 1.0f));
  }

  const auto mask = filled(2, 2, 0.25f);
  // A 2 × 2 mask on a 4 × 4 frame is accepted; the trace checks only that this mask, not the
  // default, is now bound.
  kernel.set_mask(mask);
  EXPECT_TRUE(kernel.has_mask());
  {
    mtl::ScopedDispatchTrace trace;
    kernel.process();
    EXPECT_EQ(trace.records(queue()).at(0).texture(blend_abi::mask)->object, mask->get_memory());
  }
  // Clearing the mask goes back to the default 1 × 1 texture of ones, which is checked again by
  // its texel.
  kernel.set_mask(nullptr);
  EXPECT_FALSE(kernel.has_mask());
  {
    mtl::ScopedDispatchTrace trace;
    kernel.process();
    const mtl::TracedDispatch dispatch = trace.records(queue()).at(0);
    EXPECT_TRUE(dispatch.buffer(blend_abi::has_mask)->value<bool>());
    EXPECT_EQ(traced_texel(*dispatch.texture(blend_abi::mask)), std::vector<float>(4, 1.0f));
  }

  // Without an overlay only the two textures are bound, and the source passes through.
  kernel.set_overlay(nullptr);
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  // A count of 2 means no settings buffers are bound either, not only that the overlay and mask
  // textures are absent.
  EXPECT_EQ(trace.records(queue()).at(0).bindings.size(), 2u);
  EXPECT_EQ(contents(*destination), contents(*source));
}

// Source (0.2, 0.4, 2, 1), overlay (1, 0.5, 3, 0), mask (1, 0.5, 1, 0), opacity 0.5: the
// weight of b is (0.5, 0.25, 0.5, 0) per component. Values above 1 stay.
TEST_F(BlendKernelTest, EachModeMixesPerComponentUnderTheMask) {
  const auto source = floats(1, 1, {0.2f, 0.4f, 2.0f, 1.0f});
  const auto overlay = floats(1, 1, {1.0f, 0.5f, 3.0f, 0.0f});
  const auto mask = floats(1, 1, {1.0f, 0.5f, 1.0f, 0.0f});
  struct Case {
    BlendKernel::Mode mode;
    std::shared_ptr<TextureHolder> mask;
    float opacity;
    std::vector<float> expected;
  };
  // Normal is a + w(b − a): red 0.2 + 0.5 · 0.8 = 0.6. Add is a + w·b: red 0.2 + 0.5 = 0.7.
  // Multiply is a + w(a·b − a): blue 2 + 0.5 · (6 − 2) = 4. Alpha's weight is 0, so it keeps 1.
  // Without a mask, opacity 1 gives the overlay exactly and opacity 0 gives the source.
  const Case cases[] = {{BlendKernel::normal, mask, 0.5f, {0.6f, 0.425f, 2.5f, 1.0f}},
                        {BlendKernel::add, mask, 0.5f, {0.7f, 0.525f, 3.5f, 1.0f}},
                        {BlendKernel::multiply, mask, 0.5f, {0.2f, 0.35f, 4.0f, 1.0f}},
                        {BlendKernel::normal, nullptr, 1.0f, {1.0f, 0.5f, 3.0f, 0.0f}},
                        {BlendKernel::add, nullptr, 0.0f, {0.2f, 0.4f, 2.0f, 1.0f}}};
  for (const Case& c : cases) {
    const auto destination = desc(1, 1).make(queue());
    BlendKernel(queue(), source, destination, overlay, c.mask, c.opacity, c.mode, ResampleKernel::bilinear, true)
        .process();
    const auto out = contents(*destination);
    // A 1e-6 absolute tolerance leaves room for float rounding; the failure message prints the
    // mode as its integer value.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6) << c.mode << " component " << i;
  }
}

TEST_F(BlendKernelTest, InputsOfOtherSizesAreResampledAndMayBeTheDestination) {
  // A 2 × 2 overlay over a 4 × 4 source, box interpolation: each overlay texel covers a block.
  const auto source = filled(4, 4, 0.0f);
  const auto overlay = floats(2, 2, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4});
  const auto destination = desc(4, 4).make(queue());
  BlendKernel(queue(), source, destination, overlay, nullptr, 1.0f, BlendKernel::normal, ResampleKernel::box_average,
              true)
      .process();
  // The red plane row by row: overlay texels (0,0), (1,0), (0,1) and (1,1) hold 1, 2, 3 and 4.
  // Each fills the 2 × 2 block it covers, since normal mode at opacity 1 takes the overlay
  // outright.
  EXPECT_EQ(component(*destination, 0), (std::vector<float>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

  // A large source into a small destination that is also the overlay, as a reduction stage
  // blends its result back: 1 · 0.75 + 3 · 0.25.
  const auto large = filled(8, 8, 1.0f);
  const auto small = filled(2, 2, 3.0f);
  // Destination and overlay are the same texture, so the expected 1.5 in all 16 floats holds only
  // if each overlay texel is read before that texel of the destination is written.
  BlendKernel(queue(), large, small, small, nullptr, 0.25f, BlendKernel::normal, ResampleKernel::bicubic, true)
      .process();
  EXPECT_EQ(contents(*small), std::vector<float>(2 * 2 * 4, 1.5f));

  // In place.
  const auto frame = filled(3, 3, 2.0f);
  // Source and destination are one texture: 2 + 0.5 · (4 − 2) = 3 for every float, alpha included.
  BlendKernel(queue(), frame, frame, filled(3, 3, 4.0f), nullptr, 0.5f, BlendKernel::normal, ResampleKernel::bilinear,
              true)
      .process();
  EXPECT_EQ(contents(*frame), std::vector<float>(3 * 3 * 4, 3.0f));
}

// Half-float frames of one size blend as their values in float, rounded to half once: every
// mode, without a mask, with a mask of their size and with a mask of one texel, into another
// texture and in place. The odd width leaves a last texel after the pairs.
TEST_F(BlendKernelTest, HalfFloatFramesBlendAsTheirFloatValuesRoundedOnce) {
  constexpr std::size_t width = 9;
  constexpr std::size_t height = 3;
  // The fixed seed makes the random frames the same on every run.
  std::mt19937 random(5);
  const auto values = [&random](float low, float high) {
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> texels(width * height * 4);
    // Values a half float holds, so that both forms start from the same numbers.
    for (float& v : texels) v = shaders::half_to_float(shaders::float_to_half(uniform(random)));
    return texels;
  };
  const auto halves = [this](const std::vector<float>& texels) {
    std::vector<std::uint16_t> packed;
    for (const float v : texels) packed.push_back(shaders::float_to_half(v));
    // Each call makes a fresh rgba16float texture of the frame size, so the in-place case below
    // starts from unblended values.
    return texture(desc(width, height, TextureDesc::rgba16float), test::bytes_of(packed));
  };
  const std::vector<float> source = values(-1.0f, 3.0f);
  const std::vector<float> overlay = values(-1.0f, 3.0f);
  // Source and overlay values range over −1 to 3, crossing zero and exceeding one, while mask
  // values stay within 0 to 1.
  const std::vector<float> mask = values(0.0f, 1.0f);
  for (const auto mode : {BlendKernel::normal, BlendKernel::add, BlendKernel::multiply}) {
    // masked selects no mask (0), a mask of the frame's size (1) or a single-texel mask (2).
    for (const int masked : {0, 1, 2}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " mask " + std::to_string(masked));
      const auto mask_of = [&](const auto& frame_mask) -> std::shared_ptr<TextureHolder> {
        if (masked == 0) return nullptr;
        if (masked == 2) return floats(1, 1, {0.25f, 0.5f, 1.0f, 0.0f});
        return frame_mask;
      };
      const auto expected_floats = desc(width, height).make(queue());
      // The reference blends the same values in rgba32float and then rounds each result to half
      // once on the CPU; the half-float blends must match it bit for bit.
      BlendKernel(queue(), floats(width, height, source), expected_floats, floats(width, height, overlay),
                  mask_of(floats(width, height, mask)), 0.7f, mode, ResampleKernel::bilinear, true)
          .process();
      std::vector<std::uint16_t> expected;
      for (const float v : contents(*expected_floats)) expected.push_back(shaders::float_to_half(v));

      const std::shared_ptr<TextureHolder> destination = desc(width, height, TextureDesc::rgba16float).make(queue());
      const std::shared_ptr<TextureHolder> in_place = halves(source);
      // Each target is blended once: into a separate destination from a fresh half source, and in
      // place, where source and destination are one texture.
      for (const std::shared_ptr<TextureHolder>& target : {destination, in_place}) {
        BlendKernel(queue(), target == in_place ? in_place : halves(source), target, halves(overlay),
                    mask_of(halves(mask)), 0.7f, mode, ResampleKernel::bilinear, true)
            .process();
        std::vector<std::uint16_t> got(expected.size());
        // The test treats a false result from get_contents as a successful read-back and stops the
        // case otherwise.
        ASSERT_FALSE(target->get_contents(got.data(), got.size() * sizeof(std::uint16_t)));
        std::size_t mismatches = 0;
        // Counting mismatches instead of failing per value keeps the output to one line per case.
        for (std::size_t i = 0; i < got.size(); ++i) mismatches += got[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(mismatches, 0u) << (target == in_place ? "in place" : "into another texture");
      }
    }
  }
}

TEST_F(BlendKernelTest, ModesOutsideTheirTablesAreRefused) {
  // Mode values 3 and −1 and interpolation values 3 and 7 must be refused with
  // std::invalid_argument, by both the constructor and the setters.
  EXPECT_THROW(BlendKernel(queue(), 0.5f, static_cast<BlendKernel::Mode>(3), ResampleKernel::bilinear),
               std::invalid_argument);
  EXPECT_THROW(BlendKernel(queue(), 0.5f, BlendKernel::normal, static_cast<ResampleKernel::Mode>(3)),
               std::invalid_argument);
  BlendKernel kernel(queue(), 0.5f, BlendKernel::normal, ResampleKernel::bilinear);
  EXPECT_THROW(kernel.set_mode(static_cast<BlendKernel::Mode>(-1)), std::invalid_argument);
  EXPECT_THROW(kernel.set_interpolation(static_cast<ResampleKernel::Mode>(7)), std::invalid_argument);
}

}  // namespace
}  // namespace morvalen
