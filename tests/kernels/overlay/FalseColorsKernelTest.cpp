#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "OverlayTesting.h"
#include "common/Defaults.h"
#include "gpu/CommandEncoder.h"
#include "gpu/Kernel.h"
#include "gpu/MemoryHolder.h"
#include "kernels/overlay/FalseColorsKernel.h"
#include "kernels/overlay/ImageCache.h"
#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/abi/kernels/overlay/OverlayImage.h"

namespace morvalen::test {
namespace {

namespace false_color = shaders::abi::false_color;
namespace overlay_image = shaders::abi::overlay_image;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The palette colour of stop k with the given alpha.
Texel stop(std::size_t k, float alpha) {
  const auto& colour = Defaults::false_color_map.at(k);
  return {colour[0], colour[1], colour[2], alpha};
}

// The stop whose colour the texel carries, or -1.
int stop_of(const Texel& texel) {
  for (std::size_t k = 0; k < Defaults::false_color_map.size(); ++k) {
    const Texel colour = stop(k, texel[3]);
    if (std::equal(colour.begin(), colour.begin() + 3, texel.begin())) return static_cast<int>(k);
  }
  return -1;
}

class FalseColorsKernelTest : public OverlayTest {
protected:
  void TearDown() override { Defaults::set_overlay_type(overlay_type_); }

  // Frames as wide as this take size class 1, as those of the other tests do, so that the
  // legend images are decoded for one class only. Its odd width leaves one texel alone at the
  // end of each row.
  static constexpr std::size_t frame_width = 1281;

  // Repaints the texels (at most a frame's width) with the scale off, once at the start of a
  // row and once at its end, and returns both results after checking that they agree.
  static std::vector<Texel> repaint(const std::vector<Texel>& texels,
                                    TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    std::vector<Texel> two_rows(2 * frame_width, Texel{0, 0, 0, 1});
    std::copy(texels.begin(), texels.end(), two_rows.begin());
    std::copy(texels.begin(), texels.end(), two_rows.end() - static_cast<std::ptrdiff_t>(texels.size()));
    const auto destination = blank(frame_width, 2, format);
    FalseColorsKernel kernel(queue(), {false}, nullptr, nullptr, true);
    kernel.process(frame(frame_width, 2, two_rows, format), destination);
    const auto result = texels_of(*destination);
    const std::vector<Texel> at_start(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(texels.size()));
    const std::vector<Texel> at_end(result.end() - static_cast<std::ptrdiff_t>(texels.size()), result.end());
    EXPECT_EQ(at_start, at_end);
    return at_start;
  }

  const Defaults::OverlayType overlay_type_ = Defaults::get_overlay_type();
};

// A grey ramp of every 8-bit level, as a decoded 8-bit image holds it (k / 256), lands on
// stop ⌊k / 16⌋: sixteen equal bands over 0–109, the darkest first. Alpha is kept. Frames of
// 16-bit floats take the same stops, as that format holds them.
TEST_F(FalseColorsKernelTest, GreyRampLandsOnTheStopsInEqualBands) {
  std::vector<Texel> ramp;
  for (int k = 0; k < 256; ++k) ramp.push_back({k / 256.0f, k / 256.0f, k / 256.0f, 0.75f});
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    SCOPED_TRACE(format);
    const auto result = repaint(ramp, format);
    for (std::size_t k = 0; k < ramp.size(); ++k) {
      EXPECT_EQ(result[k], stored_as(stop(k / 16, 0.75f), format)) << "level " << k;
    }
  }
}

// The level is the Rec. 709 luma of the encoded values; values beyond the scale take its end
// stops and NaN the first.
TEST_F(FalseColorsKernelTest, LevelIsTheLumaOfTheEncodedValues) {
  struct Case {
    Texel colour;
    std::size_t stop;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, 3},              // 16 × 0.2126 = 3.4
      {{0, 1, 0, 1}, 11},             // 16 × 0.7152 = 11.4
      {{0, 0, 1, 1}, 1},              // 16 × 0.0722 = 1.2
      {{0.5f, 0.5f, 0.5f, 1}, 8},     // the middle of the scale
      {{1, 1, 1, 1}, 15},             // full white, 109
      {{4, 4, 4, 1}, 15},             // above the scale
      {{-0.5f, -0.5f, -0.5f, 1}, 0},  // below it
      {{nan, 0.5f, 0.5f, 1}, 0},      // no level
      {{std::numeric_limits<float>::infinity(), 0, 0, 0.25f}, 15},
  };
  std::vector<Texel> texels;
  for (const Case& c : cases) texels.push_back(c.colour);
  const auto result = repaint(texels);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(result[i], stop(cases[i].stop, cases[i].colour[3])) << "case " << i;
  }
}

// With the scale on: the bar laid over the source into the destination, the repaint in place,
// the panel over the result; the bar keeps the frame's alpha, the panel too when the overlay
// type is FxPlug's, and nothing is premultiplied.
TEST_F(FalseColorsKernelTest, ScaleOnRunsBarRepaintAndPanelInOrder) {
  for (const auto type : {Defaults::OverlayType::fxplug, Defaults::OverlayType::none}) {
    SCOPED_TRACE(static_cast<int>(type));
    Defaults::set_overlay_type(type);
    const auto source = blank(1280, 720);
    const auto destination = blank(1280, 720);
    FalseColorsKernel(queue(), nullptr, nullptr, true).process(source, destination);  // the legend sized once
    FalseColorsKernel kernel(queue(), nullptr, nullptr, true);
    kernel.set_source(source);
    kernel.set_destination(destination);
    const mtl::ScopedDispatchTrace trace;
    kernel.process();
    const auto records = trace.records(queue());
    ASSERT_EQ(functions_of(records),
              (std::vector<std::string>{overlay_image::name, false_color::name, overlay_image::name}));
    const auto& bar = records[0];
    EXPECT_EQ(bar.texture(overlay_image::source)->object, handle_of(source));
    EXPECT_EQ(bar.texture(overlay_image::destination)->object, handle_of(destination));
    EXPECT_LE(bar.texture(overlay_image::overlay)->size.width, 1280u);  // the legend's covered part
    EXPECT_EQ(bar.buffer(overlay_image::opacity)->value<float>(), 1.0f);
    EXPECT_FALSE(bar.buffer(overlay_image::premultiplied)->value<bool>());
    EXPECT_TRUE(bar.buffer(overlay_image::keep_alpha)->value<bool>());

    const auto& repaint = records[1];
    EXPECT_EQ(repaint.texture(false_color::source)->object, handle_of(destination));
    EXPECT_EQ(repaint.texture(false_color::destination)->object, handle_of(destination));
    EXPECT_EQ(repaint.buffer(false_color::palette)->length, 48 * sizeof(float));
    EXPECT_EQ(repaint.buffer(false_color::stop_count)->value<std::int32_t>(), 16);

    const auto& panel = records[2];
    EXPECT_LE(panel.texture(overlay_image::overlay)->size.width, 1280u);
    EXPECT_EQ(panel.texture(overlay_image::source)->object, handle_of(destination));
    EXPECT_EQ(panel.texture(overlay_image::destination)->object, handle_of(destination));
    EXPECT_NE(panel.texture(overlay_image::overlay)->object, bar.texture(overlay_image::overlay)->object);
    EXPECT_FALSE(panel.buffer(overlay_image::premultiplied)->value<bool>());
    EXPECT_EQ(panel.buffer(overlay_image::keep_alpha)->value<bool>(), type == Defaults::OverlayType::fxplug);
  }
}

// With the scale off nothing has written the source into the destination: the one repaint reads
// the source, so whatever the destination held before cannot show.
TEST_F(FalseColorsKernelTest, ScaleOffRepaintsFromTheSourceNotTheStaleDestination) {
  const auto source = filled(frame_width, 8, {0, 0, 0, 1});
  const auto destination = filled(frame_width, 8, {0.9f, 0.9f, 0.9f, 1});
  FalseColorsKernel kernel(queue(), nullptr, nullptr, true);
  kernel.update_options({false});
  const mtl::ScopedDispatchTrace trace;
  kernel.process(source, destination);
  const auto records = trace.records(queue());
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().function, false_color::name) << "the bar is at most sized, then one repaint";
  EXPECT_LE(records.size(), 2u);
  EXPECT_EQ(records.back().texture(false_color::source)->object, handle_of(source));
  EXPECT_EQ(records.back().texture(false_color::destination)->object, handle_of(destination));
  for (const Texel& texel : texels_of(*destination)) ASSERT_EQ(texel, stop(0, 1));
}

// The legend through the whole monitor on a black frame: the bar comes out in the palette's
// colours, brightest stop at the top down to the first at the bottom, every stop on it; the
// panel is drawn over the repainted frame at the left edge.
TEST_F(FalseColorsKernelTest, LegendBarShowsEveryStopFromTopToBottom) {
  const auto source = filled(1920, 1080, {0, 0, 0, 1});
  const auto destination = blank(1920, 1080);
  FalseColorsKernel(queue(), nullptr, nullptr, true).process(source, destination);
  const auto result = texels_of(*destination);
  const auto at = [&](std::size_t x, std::size_t y) { return result[y * 1920 + x]; };

  // The bar spans columns 163–222 and rows 151–2008 of the 3840 × 2160 legend: half here.
  std::vector<int> stops;
  for (std::size_t y = 80; y <= 1000; ++y) {
    const int k = stop_of(at(96, y));
    ASSERT_GE(k, 0) << "row " << y << " of the bar is not a palette colour";
    if (stops.empty() || stops.back() != k) stops.push_back(k);
  }
  std::vector<int> descending(16);
  for (int k = 0; k < 16; ++k) descending[static_cast<std::size_t>(k)] = 15 - k;
  EXPECT_EQ(stops, descending);

  EXPECT_EQ(at(1000, 500), stop(0, 1)) << "the picture itself";
  EXPECT_EQ(at(40, 5), stop(0, 1)) << "above the panel";
  EXPECT_EQ(stop_of(at(40, 500)), -1) << "the panel lies over the repaint";
}

// Each frame builds its kernel anew, as the post chain does; the legend images come from the
// caches, decoded once per queue and size class, and are resized once per destination size:
// the first frame of a size resamples both images, later frames of that size reuse the resized
// legend and show the same picture. A destination 3840 wide takes size class 1, the entries
// named 4K; no other test uses these sizes.
TEST_F(FalseColorsKernelTest, LegendIsResizedOncePerQueueSizeClassAndDestinationSize) {
  const auto gradient = overlay::false_color_gradient_cache::Instance().get(queue(), overlay::resolution_4k);
  const auto scale = overlay::false_color_scale_cache::Instance().get(queue(), overlay::resolution_4k);
  ASSERT_TRUE(gradient && scale);
  const auto resampled_in = [&](std::size_t width, std::size_t height, std::vector<Texel>* result = nullptr) {
    const mtl::ScopedDispatchTrace trace;
    const auto source = filled(width, height, {0.25f, 0.25f, 0.25f, 1});
    const auto destination = blank(width, height);
    FalseColorsKernel(queue(), nullptr, nullptr, true).process(source, destination);
    if (result) *result = texels_of(*destination);
    std::vector<const void*> resampled;
    for (const auto& record : trace.records(queue())) {
      if (record.function == "kernel_bicubic") resampled.push_back(record.texture(0)->object);
    }
    return resampled;
  };
  std::vector<Texel> first;
  std::vector<Texel> later;
  EXPECT_EQ(resampled_in(3840, 16, &first), (std::vector<const void*>{handle_of(gradient), handle_of(scale)}));
  for (int frame_number = 1; frame_number < 3; ++frame_number) {
    SCOPED_TRACE(frame_number);
    EXPECT_TRUE(resampled_in(3840, 16, &later).empty());
    EXPECT_EQ(later, first);
  }
  EXPECT_EQ(resampled_in(3000, 24), (std::vector<const void*>{handle_of(gradient), handle_of(scale)}))
      << "a destination of the class that the legend fills at another size has legends of its own";
  EXPECT_TRUE(resampled_in(3840, 16).empty()) << "and the first size keeps its own";
}

// The repaint function with palettes of other lengths (the monitor's own has sixteen stops): each
// texel of a row of 29 (three runs of eight and a tail), at every place in a run, takes the colour
// of the stop its grey level falls in, for palettes held in registers (up to sixteen stops) and
// longer ones, in 32-bit and 16-bit frames. Alpha is kept.
TEST_F(FalseColorsKernelTest, RepaintTakesEveryStopOfPalettesOfAnyLengthAtEveryPlace) {
  constexpr std::size_t width = 29;
  for (const std::size_t stops : {1u, 5u, 8u, 9u, 16u, 17u, 24u}) {
    std::vector<float> palette;
    for (std::size_t k = 0; k < stops; ++k) {
      palette.insert(palette.end(), {k / 32.0f, 1.0f - k / 64.0f, static_cast<float>(k % 3) / 4.0f});
    }
    std::vector<Texel> texels;
    std::vector<std::size_t> want;
    for (std::size_t i = 0; i < width; ++i) {
      want.push_back((i * 7 + i / 8) % stops);
      const float level = (static_cast<float>(want.back()) + 0.5f) / static_cast<float>(stops);
      texels.push_back({level, level, level, static_cast<float>(i) / 32.0f});
    }
    for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
      SCOPED_TRACE(testing::Message() << stops << " stops, format " << format);
      const auto destination = blank(width, 1, format);
      const auto buffer = MemoryHolder::Make(queue(), palette.data(), palette.size() * sizeof(float),
                                             MemoryDesc::read_write);
      Kernel repaint(queue(), false_color::name, frame(width, 1, texels, format), destination, true, "");
      repaint.setup_block = [&](CommandEncoder& encoder) {
        encoder.set(buffer, false_color::palette);
        encoder.set(static_cast<std::int32_t>(stops), false_color::stop_count);
        return CommandEncoder::Size{width, 1, 1};
      };
      repaint.process();
      const auto result = texels_of(*destination);
      for (std::size_t i = 0; i < width; ++i) {
        const float* colour = &palette[3 * want[i]];
        EXPECT_EQ(result[i], stored_as(Texel{colour[0], colour[1], colour[2], texels[i][3]}, format)) << "texel " << i;
      }
    }
  }
}

TEST_F(FalseColorsKernelTest, RefusesToRunWithoutSourceOrDestination) {
  FalseColorsKernel kernel(queue(), nullptr, nullptr, true);
  EXPECT_THROW(kernel.process(), std::logic_error);
  kernel.set_source(blank(8, 8));
  EXPECT_THROW(kernel.process(), std::logic_error);
}

}  // namespace
}  // namespace morvalen::test
