#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "OverlayTesting.h"
#include "gpu/CommandEncoder.h"
#include "kernels/overlay/OverlayKernel.h"
#include "shaders/abi/kernels/overlay/OverlayImage.h"

namespace morvalen::test {
namespace {

namespace contract = shaders::abi::overlay_image;
using Offset = contract::Offset;

// What one overlay dispatch bound: the resized overlay's size (0 × 0 when none) and placement.
struct Drawn {
  std::size_t width = 0;
  std::size_t height = 0;
  Offset offset{};
  bool bound = false;
};

Drawn drawn_by(const mtl::TracedDispatch& dispatch) {
  Drawn drawn;
  const auto* overlay = dispatch.texture(contract::overlay);
  if (!overlay) return drawn;
  drawn.bound = true;
  drawn.width = overlay->size.width;
  drawn.height = overlay->size.height;
  drawn.offset = dispatch.buffer(contract::offset)->value<Offset>();
  return drawn;
}

class OverlayKernelTest : public OverlayTest {
protected:
  // The legend's canvas size; its contents do not matter to where it goes.
  const std::shared_ptr<TextureHolder> overlay = blank(3840, 2160, TextureDesc::rgba8);

  // Runs the kernel over a fresh source and destination of that size and reports the overlay
  // dispatch.
  static Drawn draw(OverlayKernel& kernel, std::size_t width, std::size_t height) {
    const mtl::ScopedDispatchTrace trace;
    kernel.process(blank(width, height, TextureDesc::rgba8), blank(width, height, TextureDesc::rgba8));
    const auto records = trace.records(queue());
    EXPECT_FALSE(records.empty());
    return records.empty() ? Drawn{} : drawn_by(records.back());
  }
};

// The overlay is scaled by min(Wd / Wo, Hd / Ho) and centred.
TEST_F(OverlayKernelTest, ScalesToFitAndCentres) {
  struct Case {
    std::size_t width, height;
    Drawn expected;
  };
  const Case cases[] = {
      {1920, 1080, {1920, 1080, {0, 0}}},
      {1920, 1200, {1920, 1080, {0, 60}}},
      {2000, 1080, {1920, 1080, {40, 0}}},
      {960, 1080, {960, 540, {0, 270}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    OverlayKernel kernel(queue(), overlay, {}, ResampleKernel::bilinear, true);
    const Drawn drawn = draw(kernel, c.width, c.height);
    ASSERT_TRUE(drawn.bound);
    EXPECT_EQ(drawn.width, c.expected.width);
    EXPECT_EQ(drawn.height, c.expected.height);
    EXPECT_EQ(drawn.offset.x, c.expected.offset.x);
    EXPECT_EQ(drawn.offset.y, c.expected.offset.y);
  }
}

// Every resize places the overlay anew from both sizes; nothing of an earlier placement stays.
TEST_F(OverlayKernelTest, ResizingAgainPlacesTheOverlayAnew) {
  OverlayKernel kernel(queue(), overlay, {}, ResampleKernel::bilinear, true);
  struct Step {
    std::size_t width, height;
    Offset expected;
  };
  for (const Step step :
       {Step{1920, 1200, {0, 60}}, Step{2000, 1080, {40, 0}}, Step{1920, 1200, {0, 60}}, Step{1920, 1080, {0, 0}}}) {
    SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
    const Drawn drawn = draw(kernel, step.width, step.height);
    EXPECT_EQ(drawn.offset.x, step.expected.x);
    EXPECT_EQ(drawn.offset.y, step.expected.y);
  }
}

// The overlay is resampled (with the kernel's interpolation) when a destination arrives and
// each time the overlay or the destination's size changes; options and interpolation changes
// wait for the next dispatch or resize.
TEST_F(OverlayKernelTest, ResizesWhenTheOverlayOrTheDestinationChanges) {
  const mtl::ScopedDispatchTrace trace;
  OverlayKernel kernel(queue(), overlay, {}, ResampleKernel::bicubic, true);
  EXPECT_TRUE(trace.records(queue()).empty()) << "no destination yet";

  const auto destination = blank(480, 270, TextureDesc::rgba8);
  kernel.set_destination(destination);
  auto records = trace.records(queue());
  ASSERT_EQ(functions_of(records), (std::vector<std::string>{"kernel_bicubic"}));
  EXPECT_EQ(records[0].texture(0)->object, handle_of(overlay));
  EXPECT_EQ(records[0].texture(1)->size.width, 480u);

  mtl::DispatchTrace::clear();
  kernel.set_options({0.25f, true, true});
  kernel.set_interpolation(ResampleKernel::box_average);
  EXPECT_TRUE(trace.records(queue()).empty());
  kernel.set_source(blank(480, 270, TextureDesc::rgba8));
  kernel.process();
  records = trace.records(queue());
  ASSERT_EQ(functions_of(records), (std::vector<std::string>{contract::name}));
  EXPECT_EQ(records[0].buffer(contract::opacity)->value<float>(), 0.25f);
  EXPECT_EQ(records[0].buffer(contract::premultiplied)->value<bool>(), true);
  EXPECT_EQ(records[0].buffer(contract::keep_alpha)->value<bool>(), true);

  mtl::DispatchTrace::clear();
  kernel.set_overlay(blank(100, 100, TextureDesc::rgba8));
  records = trace.records(queue());
  ASSERT_EQ(functions_of(records), (std::vector<std::string>{"kernel_box_average"}));
  EXPECT_EQ(records[0].texture(1)->size.width, 270u);

  // A destination of the size the overlay was made for needs no new one, unless the
  // interpolation changed since.
  mtl::DispatchTrace::clear();
  kernel.set_destination(blank(480, 270, TextureDesc::rgba8));
  EXPECT_TRUE(trace.records(queue()).empty());
  kernel.set_interpolation(ResampleKernel::bilinear);
  kernel.set_destination(blank(480, 270, TextureDesc::rgba8));
  kernel.set_destination(blank(270, 480, TextureDesc::rgba8));
  EXPECT_EQ(functions_of(trace.records(queue())), (std::vector<std::string>{"kernel_bilinear", "kernel_bilinear"}));
}

// A destination that cannot hold one texel of the scaled overlay draws nothing and does not
// fail: the source passes unchanged.
TEST_F(OverlayKernelTest, DestinationTooSmallForOneTexelDrawsNothing) {
  for (const auto& [width, height] : {std::pair<std::size_t, std::size_t>{1, 1}, {1, 100}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const auto source = filled(width, height, {0.1f, 0.2f, 0.3f, 1.0f});
    const auto destination = blank(width, height);
    const mtl::ScopedDispatchTrace trace;
    OverlayKernel kernel(queue(), source, destination, overlay, {}, ResampleKernel::bicubic, true);
    ASSERT_NO_THROW(kernel.process());
    const auto records = trace.records(queue());
    ASSERT_EQ(functions_of(records), (std::vector<std::string>{contract::name}));
    EXPECT_FALSE(records[0].texture(contract::overlay));
    EXPECT_EQ(texels_of(*destination), texels_of(*source));
  }
}

// The function's maths over one texel: straight or premultiplied overlays, opacity, and the
// frame's alpha kept or composited.
TEST_F(OverlayKernelTest, LaysTheOverlayOverTheSource) {
  struct Case {
    const char* what;
    Texel overlay;
    float opacity;
    bool premultiplied;
    bool keep_alpha;
    Texel expected;
  };
  const Texel source{0.2f, 0.4f, 0.6f, 0.5f};
  const Case cases[] = {
      {"half covering", {1, 0, 0, 0.5f}, 1, false, false, {0.6f, 0.2f, 0.3f, 0.75f}},
      {"alpha kept", {1, 0, 0, 0.5f}, 1, false, true, {0.6f, 0.2f, 0.3f, 0.5f}},
      {"premultiplied", {0.5f, 0, 0, 0.5f}, 1, true, false, {0.6f, 0.2f, 0.3f, 0.75f}},
      {"half opacity", {1, 0, 0, 0.5f}, 0.5f, false, false, {0.4f, 0.3f, 0.45f, 0.625f}},
      {"opaque", {0.9f, 0.8f, 0.7f, 1}, 1, false, false, {0.9f, 0.8f, 0.7f, 1}},
      {"transparent", {0.9f, 0.8f, 0.7f, 0}, 1, false, false, source},
      {"opacity above 1", {0.9f, 0.8f, 0.7f, 1}, 3, false, true, {0.9f, 0.8f, 0.7f, 0.5f}},
      {"opacity NaN", {0.9f, 0.8f, 0.7f, 1}, std::numeric_limits<float>::quiet_NaN(), false, false, source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto over = frame(1, 1, {c.overlay});
    const auto destination = blank(1, 1);
    Kernel kernel(queue(), contract::name, frame(1, 1, {source}), destination, true, "");
    kernel.setup_block = [&](CommandEncoder& encoder) {
      encoder.set(over, contract::overlay);
      encoder.set(c.opacity, contract::opacity);
      encoder.set(c.premultiplied, contract::premultiplied);
      encoder.set(c.keep_alpha, contract::keep_alpha);
      encoder.set(math::float2{0.0f, 0.0f}, contract::offset);
      return CommandEncoder::Size{};
    };
    kernel.process();
    const Texel result = texels_of(*destination)[0];
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(result[k], c.expected[k], 1e-6f) << "channel " << k;
  }
}

// Destination texel (x, y) shows the overlay texel under its centre, (x + ⌊0.5 − offset.x⌋,
// y + ⌊0.5 − offset.y⌋); the rest of the frame is the source, whether the frame is drawn into
// another texture or in place.
TEST_F(OverlayKernelTest, PlacesTheOverlayByTheOffset) {
  constexpr std::size_t width = 6;
  constexpr std::size_t height = 4;
  std::vector<Texel> pattern;
  for (std::size_t i = 0; i < width * height; ++i) pattern.push_back({0.01f * i, 0.5f, 0.25f, 1});
  // A 2 × 2 opaque overlay, each texel its own colour.
  const std::vector<Texel> marks = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  const auto over = frame(2, 2, marks);

  struct Case {
    Offset offset;
    // Overlay texel shown at each destination texel, -1 for the source.
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{3, 1}, {-1, -1, -1, -1, -1, -1,  //
                -1, -1, -1, 0,  1,  -1,  //
                -1, -1, -1, 2,  3,  -1,  //
                -1, -1, -1, -1, -1, -1}},
      {{-1, 0.4f}, {1,  -1, -1, -1, -1, -1,  //
                    3,  -1, -1, -1, -1, -1,  //
                    -1, -1, -1, -1, -1, -1,  //
                    -1, -1, -1, -1, -1, -1}},
      {{4.6f, 2.6f}, {-1, -1, -1, -1, -1, -1,  //
                      -1, -1, -1, -1, -1, -1,  //
                      -1, -1, -1, -1, -1, -1,  //
                      -1, -1, -1, -1, -1, 0}},
      {{40, 0}, std::vector<int>(width * height, -1)},
      {{std::numeric_limits<float>::infinity(), 0}, std::vector<int>(width * height, -1)},
  };
  for (const Case& c : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(std::to_string(c.offset.x) + ", " + std::to_string(c.offset.y) + (in_place ? " in place" : ""));
      const auto source = frame(width, height, pattern);
      const auto destination = in_place ? source : blank(width, height);
      Kernel kernel(queue(), contract::name, source, destination, true, "");
      kernel.setup_block = [&](CommandEncoder& encoder) {
        encoder.set(over, contract::overlay);
        encoder.set(1.0f, contract::opacity);
        encoder.set(false, contract::premultiplied);
        encoder.set(false, contract::keep_alpha);
        encoder.set(math::float2{c.offset.x, c.offset.y}, contract::offset);
        return CommandEncoder::Size{};
      };
      kernel.process();
      const auto result = texels_of(*destination);
      for (std::size_t i = 0; i < result.size(); ++i) {
        const Texel expected = c.expected[i] < 0 ? pattern[i] : marks[static_cast<std::size_t>(c.expected[i])];
        EXPECT_EQ(result[i], expected) << "texel " << i % width << ", " << i / width;
      }
    }
  }
}

// A fixed overlay (a legend that never changes) is bound as the part of it that holds anything,
// placed where that part lies: the frame is the one the whole overlay lays, bit for bit, for
// straight and premultiplied overlays and with or without the frame's alpha. An overlay with
// nothing in it stays whole.
TEST_F(OverlayKernelTest, AFixedOverlayIsBoundAsItsCoveredPartAndLaysTheSameFrame) {
  std::vector<Texel> drawing(64 * 36, Texel{0, 0, 0, 0});
  for (std::size_t y = 20; y < 25; ++y) {
    for (std::size_t x = 10; x < 31; ++x) drawing[y * 64 + x] = {0.1f * (x % 7), 0.9f, 0.05f * y, 0.7f};
  }
  drawing[5 * 64 + 50] = {0.5f, 0.0f, 0.0f, 0.0f};  // colour without alpha still counts
  const auto legend = frame(64, 36, drawing);
  std::vector<Texel> picture(130 * 80);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = {0.01f * (i % 97), 0.3f, 0.002f * (i % 450), 0.8f};
  const auto source = frame(130, 80, picture);
  for (const bool premultiplied : {false, true}) {
    for (const bool keep_alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << "premultiplied " << premultiplied << ", keep alpha " << keep_alpha);
      const OverlayKernel::Options options{0.8f, premultiplied, keep_alpha};
      OverlayKernel whole(queue(), legend, options, ResampleKernel::bicubic, true);
      OverlayKernel part(queue(), options, ResampleKernel::bicubic, true);
      part.set_fixed_overlay(legend);
      const auto by_whole = blank(130, 80), by_part = blank(130, 80);
      whole.process(source, by_whole);
      const mtl::ScopedDispatchTrace trace;
      part.process(source, by_part);
      const Drawn drawn = drawn_by(trace.records(queue()).back());
      EXPECT_LT(drawn.width, 130u);
      EXPECT_LT(drawn.height, 73u);
      const auto expected = texels_of(*by_whole), got = texels_of(*by_part);
      for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(same_texel(got[i], expected[i])) << "texel " << i;
    }
  }
  OverlayKernel empty(queue(), OverlayKernel::Options{}, ResampleKernel::bicubic, true);
  empty.set_fixed_overlay(blank(64, 36));
  const Drawn drawn = draw(empty, 130, 80);
  EXPECT_EQ(drawn.width, 130u);
  EXPECT_EQ(drawn.height, 73u);
}

}  // namespace
}  // namespace morvalen::test
