#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "color/ColorTesting.h"
#include "color/print/FilmPrintKernel.h"
#include "gpu/CommandEncoder.h"
#include "gpu/Kernel.h"
#include "mtl/DispatchTrace.h"
#include "mtl/Storage.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/abi/color/FilmPrintLut.h"
#include "support/PrintStates.h"

namespace morvalen {
namespace {

namespace bake = shaders::abi::film_print_lut;
namespace apply = shaders::abi::film_print;
using test::Rgba;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using Settings = test::PrintSettings;
using test::print_state;

class FilmPrintKernelTest : public test::ColorTest {
protected:
  // The print LUT the settings bake.
  std::vector<Rgba> baked(const Settings& s) {
    FilmPrintKernel kernel(queue(), print_state(s), nullptr, nullptr, true, "");
    kernel.get_profile()->process();
    return test::texels_of(*kernel.get_profile()->get_print_lut()->get_texture());
  }

  // The print applied to a frame of the colours.
  std::vector<Rgba> printed(const Settings& s, const std::vector<Rgba>& colours,
                            TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    const auto source = image(colours.size(), 1, colours, format);
    const auto destination = desc(colours.size(), 1, format).make(queue());
    FilmPrintKernel(queue(), print_state(s), source, destination, true, "").process();
    return test::texels_of(*destination);
  }

  // A grey ramp through the lattice's range and on to 2, past it.
  static std::vector<Rgba> greys() {
    std::vector<Rgba> colours;
    for (int i = 0; i <= 80; ++i) colours.push_back({i / 40.0f, i / 40.0f, i / 40.0f, 1.0f});
    return colours;
  }
};

// The working space's encoding: light^(1 / 2.2), and back.
float encoded(float light) { return std::pow(light, 1.0f / 2.2f); }
float light_of(float value) { return std::pow(value, 2.2f); }

// s = min(1, ln(500 t + 1)), t = |exposure / 3| + |contrast| + |colour density| (normalised);
// 1 whenever print film emulation is on.
TEST(FilmPrintStrength, FollowsTheSettingsDistanceFromNeutral) {
  const struct {
    Settings settings;
    float strength;
  } cases[] = {
      {{}, 0.0f},
      {{.exposure = -0.003f}, std::log(1.5f)},
      {{.exposure = 0.003f}, std::log(1.5f)},
      {{.exposure = 0.03f}, 1.0f},
      {{.emulation = true}, 1.0f},
      {{.tonal_contrast = -50.0f}, 1.0f},
      {{.color_density = 0.1f}, std::log(1.5f)},
      {{.exposure = inf}, 1.0f},
      {{.exposure = nan}, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settings.exposure << " " << c.settings.tonal_contrast << " "
                                    << c.settings.color_density << " " << c.settings.emulation);
    EXPECT_NEAR(FilmPrintKernel::get_strength(print_state(c.settings).print_options), c.strength, 1e-4f);
  }
}

// At neutral settings the stage is the identity, bit for bit, and so is its LUT at the lattice.
TEST_F(FilmPrintKernelTest, NeutralSettingsChangeNothing) {
  const std::vector<Rgba> colours = {{0.1f, 0.2f, 0.3f, 0.5f}, {1.5f, -0.25f, 0.75f, 1.0f}, {0, 0, 0, 0}};
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    const auto source = image(colours.size(), 1, colours, format);
    const auto destination = desc(colours.size(), 1, format).make(queue());
    FilmPrintKernel(queue(), State(), source, destination, true, "").process();
    EXPECT_EQ(stored(*destination), stored(*source));
  }
  const std::vector<Rgba> lut = baked({});
  const std::vector<Rgba> identity = test::lattice_of(65, test::identity_of);
  EXPECT_EQ(lut, identity);
}

// More exposure is brighter, in both exposure models, with and without emulation; with
// emulation mid grey stays mid grey and the curve rolls off towards the print's range.
TEST_F(FilmPrintKernelTest, ExposureIsMonotonicAndEmulationKeepsMidGrey) {
  for (const bool emulation : {false, true}) {
    for (const std::int32_t model : {bake::model_printer_light, bake::model_after_print}) {
      SCOPED_TRACE(testing::Message() << "emulation " << emulation << " model " << model);
      std::vector<Rgba> previous;
      for (const float exposure : {-2.0f, -0.5f, -0.01f, 0.0f, 0.01f, 0.5f, 2.0f}) {
        const std::vector<Rgba> out = printed({.exposure = exposure, .emulation = emulation, .model = model}, greys());
        for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i][1], out[i - 1][1]) << "ramp at " << i;
        if (!previous.empty()) {
          for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GT(out[i][1], previous[i][1]) << exposure << " at " << i;
        }
        previous = out;
      }
    }
  }
  const float mid = encoded(0.18f);
  const std::vector<Rgba> grey = printed({.emulation = true}, {{mid, mid, mid, 1.0f}, {1, 1, 1, 1}});
  EXPECT_NEAR(grey[0][0], mid, 1e-3f);
  EXPECT_LT(grey[1][0], 1.0f);  // the shoulder
  EXPECT_GT(grey[1][0], 0.8f);
}

// Exposure is in stops of light: +1 doubles it and −1 halves it, in both exposure models, at
// every level (past the lattice as well); the print curve's pivot is scene mid grey, light 0.18,
// so one stop under mid grey printed one stop up is mid grey again.
TEST_F(FilmPrintKernelTest, OneStopDoublesTheLightAboutMidGrey) {
  const std::vector<float> lights = {0.01f, 0.09f, 0.18f, 0.36f, 0.8f, 1.0f, 2.0f};
  std::vector<Rgba> colours;
  for (const float l : lights) colours.push_back({encoded(l), encoded(l), encoded(l), 1.0f});
  for (const std::int32_t model : {bake::model_printer_light, bake::model_after_print}) {
    for (const float stops : {1.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", " << stops << " stop");
      const std::vector<Rgba> out = printed({.exposure = stops, .model = model}, colours);
      for (std::size_t i = 0; i < lights.size(); ++i) {
        EXPECT_NEAR(light_of(out[i][1]) / lights[i], std::exp2(stops), 2e-3f) << "light " << lights[i];
      }
    }
  }
  const float under = encoded(0.09f);
  const std::vector<Rgba> pivot = printed({.exposure = 1.0f, .emulation = true}, {{under, under, under, 1.0f}});
  EXPECT_NEAR(light_of(pivot[0][1]), 0.18f, 1e-3f);
  // A gain of the printed result: mid grey prints as mid grey, then doubles.
  const float mid = encoded(0.18f);
  const std::vector<Rgba> after = printed({.exposure = 1.0f, .emulation = true, .model = bake::model_after_print},
                                          {{mid, mid, mid, 1.0f}});
  EXPECT_NEAR(light_of(after[0][1]), 0.36f, 2e-3f);
}

// Highlights above 1 follow the print curve past the LUT's lattice instead of sticking at its
// value at 1: a ramp of grey, or of one channel of a colour, keeps rising through 1 and beyond,
// without a step at the lattice's face; at full strength and in between.
TEST_F(FilmPrintKernelTest, HighlightsPastTheLatticeFollowTheCurve) {
  const Settings looks[] = {{.exposure = 0.03f},
                            {.exposure = 0.4f, .tonal_contrast = 15, .color_density = 30, .emulation = true},
                            {.exposure = -0.7f, .color_density = -50, .emulation = true, .model = 100},
                            {.exposure = 0.001f}};  // strength below 1
  for (const Settings& look : looks) {
    SCOPED_TRACE(testing::Message() << look.exposure << " " << look.emulation);
    for (int channel = -1; channel < 3; ++channel) {
      std::vector<Rgba> ramp;
      for (int i = 0; i <= 300; ++i) {
        const float v = 0.5f + i / 200.0f;  // 0.5 to 2
        Rgba c = channel < 0 ? Rgba{v, v, v, 1.0f} : Rgba{0.35f, 0.6f, 0.45f, 1.0f};
        if (channel >= 0) c[channel] = v;
        ramp.push_back(c);
      }
      const std::vector<Rgba> out = printed(look, ramp);
      const int watched = channel < 0 ? 1 : channel;
      for (std::size_t i = 1; i < out.size(); ++i) {
        ASSERT_GT(out[i][watched], out[i - 1][watched]) << "channel " << channel << " at " << ramp[i][watched];
        ASSERT_LT(out[i][watched] - out[i - 1][watched], 0.03f) << "channel " << channel << " at " << ramp[i][watched];
      }
      EXPECT_GT(out[280][watched] - out[140][watched], 0.05f) << "1.9 and 1.2 differ";
    }
  }
  // Without the curve, exposure is a gain of light past the lattice too: 1.5 one stop up.
  const std::vector<Rgba> gain = printed({.exposure = 1.0f}, {{1.2f, 1.5f, 0.5f, 1.0f}});
  EXPECT_NEAR(gain[0][0], 1.2f * encoded(2.0f), 2e-3f);
  EXPECT_NEAR(gain[0][1], 1.5f * encoded(2.0f), 2e-3f);
  EXPECT_NEAR(gain[0][2], 0.5f * encoded(2.0f), 2e-3f);
  // Half-float frames alike, with the largest half float held.
  const std::vector<Rgba> half = printed({.exposure = 2.0f}, {{1.2f, 1.5f, 65504.0f, 1.0f}}, TextureDesc::rgba16float);
  EXPECT_NEAR(half[0][0], 1.2f * encoded(4.0f), 4e-3f);
  EXPECT_NEAR(half[0][1], 1.5f * encoded(4.0f), 4e-3f);
  EXPECT_EQ(half[0][2], 65504.0f);
}

// The baked LUT holds the print model, step by step as the model states it, in light about mid
// grey 0.18: printer light, colour density about the luminance, contrast as a power about mid
// grey, the characteristic curve p · 10^(h · tanh(log10(L / p) / h)), h half the density range
// above the base 0.06, and the gain after the print for model 100; to within a half float's
// rounding of a double-precision evaluation.
TEST_F(FilmPrintKernelTest, TheLutHoldsThePrintModel) {
  const Settings cases[] = {
      {.exposure = 0.6f, .tonal_contrast = 20, .color_density = 40, .emulation = true, .print_density = 3.0f},
      {.exposure = -1.5f, .tonal_contrast = -30, .color_density = -60, .emulation = false},
      {.exposure = 1.2f, .tonal_contrast = 10, .emulation = true, .print_density = 5.0f, .model = 100},
  };
  for (const Settings& s : cases) {
    SCOPED_TRACE(testing::Message() << s.exposure << " " << s.model);
    const double gain = std::exp2(static_cast<double>(s.exposure));
    const double contrast = 1.0 + s.tonal_contrast / 100.0;
    const double colour = 1.0 + s.color_density / 100.0;
    const double h = 0.5 * (s.print_density - 0.06);
    const auto model = [&](std::array<double, 3> c) {
      for (double& v : c) v = std::pow(v, 2.2) * (s.model == 100 ? 1.0 : gain);
      const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      for (double& v : c) {
        v = std::max(y + colour * (v - y), 0.0);
        v = v > 0.0 ? 0.18 * std::pow(v / 0.18, contrast) : 0.0;
        if (s.emulation) v = 0.18 * std::pow(10.0, h * std::tanh(std::log10(std::max(v, 1e-10) / 0.18) / h));
        v = std::pow(v * (s.model == 100 ? gain : 1.0), 1.0 / 2.2);
      }
      return c;
    };
    const std::vector<Rgba> lut = baked(s);
    for (std::size_t k = 0; k < lut.size(); k += 997) {
      const std::array<double, 3> node = {(k % 65) / 64.0, (k / 65 % 65) / 64.0, (k / 4225) / 64.0};
      const std::array<double, 3> expected = model(node);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lut[k][c], expected[c], 1e-3 * std::max(1.0, expected[c])) << "node " << k << " channel " << c;
      }
    }
  }
}

// The bake prints each colour of its source on its own, whatever its neighbours: rows that repeat
// the row before but for one red, rows of one green and blue, rows of many, for a print that
// treats the channels alone and for one that mixes them. Each texel is compared with the bake of
// a one-texel source holding its colour.
TEST_F(FilmPrintKernelTest, TheBakePrintsEachColourAlone) {
  const auto bake_of = [&](const std::shared_ptr<TextureHolder>& source, const Settings& s) {
    const auto target = desc(source->get_width(), source->get_height()).make(queue());
    Kernel kernel(queue(), bake::name, source, target, true, "");
    const states::Print print = print_state(s).print_options;
    kernel.setup_block = [&print](CommandEncoder& e) {
      e.set(print.exposure, bake::exposure), e.set(print.print_film_emulation, bake::print_film_emulation);
      e.set(print.tonal_contrast.get_normalized_value(), bake::tonal_contrast);
      e.set(print.print_density, bake::print_density);
      e.set(print.color_density.get_normalized_value(), bake::color_density);
      e.set(static_cast<std::int32_t>(print.print_model), bake::print_model);
      return CommandEncoder::Size{};
    };
    kernel.process();
    return test::texels_of(*target);
  };
  const float reds[5] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
  std::vector<Rgba> colours;
  for (int row = 0; row < 4; ++row) {
    for (int x = 0; x < 5; ++x) {
      const float red = row > 0 && x == 2 ? 0.55f : reds[x];
      const float green = row == 2 ? 0.2f * x : 0.4f;
      const float blue = row == 3 ? 0.3f * x : 0.8f;
      colours.push_back({red, green, blue, 1.0f});
    }
  }
  for (const Settings& s : {Settings{.exposure = 0.6f, .tonal_contrast = 20, .emulation = true},
                            Settings{.exposure = -0.4f, .tonal_contrast = -10, .color_density = 30}}) {
    SCOPED_TRACE(testing::Message() << "colour density " << s.color_density);
    const std::vector<Rgba> together = bake_of(image(5, 4, colours), s);
    for (std::size_t k = 0; k < colours.size(); ++k) {
      EXPECT_EQ(together[k], bake_of(image(1, 1, {colours[k]}), s)[0]) << "texel " << k;
    }
  }
}

// Small slider moves make small changes: the light of the baked LUT moves by a bounded amount
// per step of each setting, near neutral and away from it (in light, as the model mixes it: the
// encoding is steep near black).
TEST_F(FilmPrintKernelTest, TheLutIsContinuousInEverySetting) {
  const Settings bases[] = {{}, {.exposure = 0.7f, .tonal_contrast = 20, .color_density = -40, .emulation = true}};
  for (const Settings& base : bases) {
    const std::vector<Rgba> reference = baked(base);
    for (int setting = 0; setting < 4; ++setting) {
      Settings moved = base;
      if (setting == 0) moved.exposure += 1e-3f;
      if (setting == 1) moved.tonal_contrast += 0.1f;
      if (setting == 2) moved.color_density += 0.1f;
      if (setting == 3) moved.print_density += 1e-3f;
      const std::vector<Rgba> lut = baked(moved);
      float largest = 0;
      for (std::size_t k = 0; k < lut.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
          const float before = light_of(reference[k][c]);
          largest = std::max(largest, std::fabs(light_of(lut[k][c]) - before) / std::max(before, 1.0f));
        }
      }
      EXPECT_LT(largest, 6e-3f) << "setting " << setting << " from emulation " << base.emulation;
    }
  }
}

// Whatever the sliders or the state hold (infinities, NaN from a slider whose bounds are
// equal, absurd densities and models), the LUT and the printed frame stay finite.
TEST_F(FilmPrintKernelTest, NoSettingMakesNaNOrInfinity) {
  const Settings cases[] = {
      {.exposure = 1e30f},
      {.exposure = -1e30f, .emulation = true},
      {.exposure = nan, .tonal_contrast = nan, .color_density = nan, .print_density = nan},
      {.tonal_contrast = 1e9f, .color_density = -1e9f, .emulation = true, .print_density = -5.0f},
      {.tonal_contrast = -1e9f, .color_density = 1e9f, .print_density = 1e30f, .model = 100},
      {.exposure = inf, .tonal_contrast = -inf, .emulation = true, .print_density = 0.0f, .model = -7},
  };
  for (const Settings& s : cases) {
    SCOPED_TRACE(testing::Message() << s.exposure << " " << s.tonal_contrast << " " << s.color_density << " "
                                    << s.print_density);
    for (const Rgba& entry : baked(s)) {
      for (float v : entry) ASSERT_TRUE(std::isfinite(v));
    }
    for (const Rgba& texel : printed(s, greys(), TextureDesc::rgba16float)) {
      for (float v : texel) ASSERT_TRUE(std::isfinite(v));
    }
  }
  State equal_bounds = print_state({});
  equal_bounds.print_options.tonal_contrast.min = equal_bounds.print_options.tonal_contrast.max = 0.0f;
  const auto source = image(3, 1, {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}});
  const auto destination = desc(3, 1).make(queue());
  FilmPrintKernel(queue(), equal_bounds, source, destination, true, "").process();
  for (const Rgba& texel : test::texels_of(*destination)) {
    for (float v : texel) EXPECT_TRUE(std::isfinite(v));
  }
}

// The LUT is baked before the first dispatch of the stage and at every update_state; later
// dispatches reuse it. Each bake reads the identity and writes the print LUT, 65³, with the
// settings; the stage binds the print LUT and the strength.
TEST_F(FilmPrintKernelTest, BakesBeforeTheFirstRunAndAtEveryUpdate) {
  const auto source = image(2, 2, std::vector<Rgba>(4, Rgba{0.5f, 0.5f, 0.5f, 1}));
  const auto destination = desc(2, 2).make(queue());
  mtl::ScopedDispatchTrace trace;
  FilmPrintKernel kernel(queue(), print_state({.exposure = 0.5f}), source, destination, true, "");
  const std::size_t identities = trace.records(queue()).size();
  kernel.process();
  kernel.process();
  kernel.update_state(print_state({.exposure = -1.0f, .tonal_contrast = 10, .emulation = true, .model = 100}));
  kernel.process();
  auto records = trace.records(queue());
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(identities));
  std::vector<std::string> order;
  for (const auto& r : records) order.push_back(r.function);
  EXPECT_EQ(order, (std::vector<std::string>{bake::name, apply::name, apply::name, bake::name, apply::name}));

  const mtl::TracedDispatch& first_bake = records[0];
  EXPECT_EQ(first_bake.buffer(bake::exposure)->value<float>(), 0.5f);
  EXPECT_EQ(first_bake.texture(bake::target)->size.depth, 65u);
  EXPECT_EQ(first_bake.threadgroups.depth, 65u);
  const mtl::TracedDispatch& second_bake = records[3];
  EXPECT_EQ(second_bake.buffer(bake::exposure)->value<float>(), -1.0f);
  EXPECT_TRUE(second_bake.buffer(bake::print_film_emulation)->value<bool>());
  EXPECT_FLOAT_EQ(second_bake.buffer(bake::tonal_contrast)->value<float>(), 0.1f);
  EXPECT_EQ(second_bake.buffer(bake::print_density)->value<float>(), 4.0f);
  EXPECT_EQ(second_bake.buffer(bake::color_density)->value<float>(), 0.0f);
  EXPECT_EQ(second_bake.buffer(bake::print_model)->value<std::int32_t>(), 100);
  const mtl::TracedDispatch& run = records[4];
  EXPECT_EQ(run.texture(apply::lut)->object, first_bake.texture(bake::target)->object);
  EXPECT_EQ(run.buffer(apply::strength)->value<float>(), 1.0f);
  EXPECT_EQ(records[1].buffer(apply::strength)->value<float>(), 1.0f);
}

// A kernel refreshed right after construction, as a pipeline built for one frame is, bakes once:
// the refresh's bake already holds the settings the first run would bake again.
TEST_F(FilmPrintKernelTest, AnUpdateBeforeTheFirstRunLeavesNothingToBake) {
  const auto source = image(2, 2, std::vector<Rgba>(4, Rgba{0.5f, 0.5f, 0.5f, 1}));
  const auto destination = desc(2, 2).make(queue());
  const State state = print_state({.exposure = 0.5f});
  mtl::ScopedDispatchTrace trace;
  FilmPrintKernel kernel(queue(), state, source, destination, true, "");
  const std::size_t identities = trace.records(queue()).size();
  kernel.update_state(state);
  kernel.process();
  kernel.process();
  auto records = trace.records(queue());
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(identities));
  std::vector<std::string> order;
  for (const auto& r : records) order.push_back(r.function);
  EXPECT_EQ(order, (std::vector<std::string>{bake::name, apply::name, apply::name}));
  EXPECT_EQ(records[0].buffer(bake::exposure)->value<float>(), 0.5f);
}

// The bake writes every node of the print LUT, so a LUT on recycled storage is not cleared
// first: one baked on a block that held another kernel's LUT holds its own settings alone.
TEST_F(FilmPrintKernelTest, ALutOnRecycledStorageHoldsItsOwnBakeAlone) {
  const std::size_t capacity = mtl::StoragePool::instance().capacity();
  mtl::StoragePool::instance().set_capacity(0);
  const Settings settings{.exposure = 0.4f, .tonal_contrast = 15};
  const std::vector<Rgba> fresh = baked(settings);
  mtl::StoragePool::instance().set_capacity(std::size_t{64} << 20);
  baked({.exposure = -3.0f, .color_density = 80, .emulation = true});  // leaves its LUT's block in the pool
  ASSERT_GT(mtl::StoragePool::instance().pooled_bytes(), 0u);
  const std::vector<Rgba> recycled = baked(settings);
  mtl::StoragePool::instance().set_capacity(capacity);
  ASSERT_EQ(recycled.size(), fresh.size());
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    ASSERT_EQ(recycled[k], fresh[k]) << "node " << k;
  }
}

}  // namespace
}  // namespace morvalen
