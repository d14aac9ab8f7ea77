// The grain functions dispatched directly, with the arguments each test chooses.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "GrainTesting.h"
#include "gpu/Kernel.h"
#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/abi/kernels/grain/FilmGrainResampler.h"
#include "shaders/abi/kernels/grain/ScanGrain.h"

namespace morvalen {
namespace {

namespace generator = shaders::abi::film_grain_generator;
namespace resampler = shaders::abi::film_grain_resampler;
namespace scan = shaders::abi::scan_grain;

using test::Pixel;

// Used to give the shaders arguments that are not finite.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The defaults match the values FilmGrainKernel binds for the default grain state in
// DefaultStateBindsTheWorkedValues. The seed is fixed so that runs repeat.
struct Noise {
  float cluster_size = 1.6f;
  float scale = 1.0f;
  float color = 0.5f;
  float rotation = 1.0f;
  float seed = 0.25f;
};

// The defaults match the strengths the resampler receives from the default grain state.
struct Strength {
  float amount = 0.3408f;
  float shadows = 0.57f;
  float midtones = 0.7775f;
  float highlights = 0.57f;
};

class GrainFunctionsTest : public test::GrainTest {
protected:
  // The generator's grain in a texture of that size and format.
  std::shared_ptr<TextureHolder> generate(std::size_t width, std::size_t height, const Noise& noise,
                                          TextureDesc::PixelFormat format = TextureDesc::rgba16float) const {
    const auto grain = desc(width, height, format).make(queue());
    // An rgba8 grain texture selects the generator's 8-bit variant.
    Kernel kernel(queue(), format == TextureDesc::rgba8 ? generator::name_8bit : generator::name, flat(4, 4, 0.5f),
                  grain, true, "");
    kernel.setup_block = [&](CommandEncoder& encoder) {
      // option_a and option_b are bound as 1, the values FilmGrainKernel binds by default.
      encoder.set(1, generator::option_a);
      encoder.set(noise.cluster_size, generator::cluster_size);
      encoder.set(noise.scale, generator::scale);
      encoder.set(1, generator::option_b);
      encoder.set(noise.color, generator::color);
      encoder.set(noise.rotation, generator::rotation);
      encoder.set(noise.seed, generator::seed);
      return CommandEncoder::Size{};
    };
    kernel.process();
    return grain;
  }

  // The grain laid over the frame in place.
  void resample(const std::shared_ptr<TextureHolder>& frame, const std::shared_ptr<TextureHolder>& grain,
                const Strength& strength, float scale = 1.0f) const {
    // 8-bit grain is read by the resampler's 8-bit twin; any other format is read by the float
    // resampler.
    const bool encoded = grain->get_pixel_format() == TextureDesc::rgba8;
    // The frame is both source and destination, so the grain lands in place.
    Kernel kernel(queue(), encoded ? resampler::name_8bit : resampler::name, frame, frame, true, "");
    kernel.setup_block = [&](CommandEncoder& encoder) {
      encoder.set(grain, resampler::grain);
      encoder.set(scale, resampler::scale);
      encoder.set(strength.amount, resampler::amount);
      encoder.set(strength.shadows, resampler::shadows);
      encoder.set(strength.midtones, resampler::midtones);
      encoder.set(strength.highlights, resampler::highlights);
      return CommandEncoder::Size{};
    };
    kernel.process();
  }

  void scan_grain(const std::shared_ptr<TextureHolder>& frame, float grain_size, const Noise& noise,
                  const Strength& strength) const {
    Kernel kernel(queue(), scan::name, frame, frame, true, "");
    kernel.setup_block = [&](CommandEncoder& encoder) {
      encoder.set(grain_size, scan::grain_size);
      encoder.set(strength.amount, scan::amount);
      encoder.set(strength.shadows, scan::shadows);
      encoder.set(strength.midtones, scan::midtones);
      encoder.set(strength.highlights, scan::highlights);
      encoder.set(noise.cluster_size, scan::cluster_size);
      encoder.set(1, scan::option_b);
      encoder.set(noise.color, scan::color);
      encoder.set(noise.rotation, scan::rotation);
      encoder.set(noise.seed, scan::seed);
      return CommandEncoder::Size{};
    };
    kernel.process();
  }

  // The correlation of each texel's green grain with its right-hand neighbour's.
  static double neighbour_correlation(const std::vector<Pixel>& grain, std::size_t width) {
    // Each left and right pair is stored in r and g so that test::correlation can compare the two
    // fields.
    std::vector<Pixel> pairs;
    for (std::size_t i = 0; i + 1 < grain.size(); ++i) {
      // Skips i at the end of a row, whose next texel starts the following row.
      if ((i + 1) % width != 0) pairs.push_back({grain[i].g, grain[i + 1].g, 0.0f, 0.0f});
    }
    return test::correlation(pairs, &Pixel::r, &Pixel::g);
  }
};

TEST_F(GrainFunctionsTest, GeneratedGrainHasUnitVarianceAndClumpsAtTheClusterSize) {
  // Clumps of size c are white noise under a Gaussian of σ = c / 2, so neighbours correlate by
  // exp(−1 / (4σ²)) = exp(−1 / c²); below about one texel the grain is white.
  struct Case {
    float cluster_size, scale;
    double neighbours;
  };
  // Scale multiplies the clump size: 2.0 at scale 2 correlates like 4.0 at scale 1, both
  // exp(−1/16) ≈ 0.94. A cluster of 0.5 is expected to be white.
  const Case cases[] = {{0.5f, 1.0f, 0.0},
                        {1.6f, 1.0f, std::exp(-1.0 / (1.6 * 1.6))},
                        {4.0f, 1.0f, std::exp(-1.0 / 16)},
                        {2.0f, 2.0f, std::exp(-1.0 / 16)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cluster_size << " at scale " << c.scale);
    Noise noise;
    noise.cluster_size = c.cluster_size;
    noise.scale = c.scale;
    const std::vector<Pixel> grain = pixels(*generate(256, 256, noise));
    for (float Pixel::*channel : {&Pixel::r, &Pixel::g, &Pixel::b}) {
      const test::ChannelStats s = test::stats(grain, channel);
      // Every colour channel is checked for zero mean and unit deviation, not green alone.
      EXPECT_NEAR(s.mean, 0.0, 0.05);
      EXPECT_NEAR(s.deviation, 1.0, 0.05);
    }
    EXPECT_NEAR(neighbour_correlation(grain, 256), c.neighbours, 0.03);
  }
}

TEST_F(GrainFunctionsTest, EightBitTwinsCarryTheSameGrain) {
  const Noise noise;
  const std::vector<Pixel> exact = pixels(*generate(64, 64, noise));
  const auto encoded = generate(64, 64, noise, TextureDesc::rgba8);
  const std::vector<std::byte> bytes = stored(*encoded);
  for (std::size_t i = 0; i < exact.size(); ++i) {
    // An encoded byte b decodes as (b/255 − 0.5) × 8, so bytes span [−4, 4]. For example, 128
    // gives (0.50196 − 0.5) × 8 ≈ 0.016. The tolerance is half of an 8/255 step plus 0.01.
    const float decoded = (static_cast<float>(std::to_integer<int>(bytes[i * 4 + 1])) / 255.0f - 0.5f) * 8.0f;
    ASSERT_NEAR(decoded, exact[i].g, 4.0f / 255.0f + 0.01f) << i;
  }

  const auto frame = flat(32, 32, 0.18f);
  const auto frame_8bit = flat(32, 32, 0.18f);
  resample(frame, generate(64, 64, noise), Strength{});
  resample(frame_8bit, encoded, Strength{});
  const std::vector<Pixel> a = pixels(*frame);
  const std::vector<Pixel> b = pixels(*frame_8bit);
  // The frames under 8-bit and float grain must agree within 0.5% of the 0.18 level.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i].b, b[i].b, 0.18f * 0.005f) << i;
}

TEST_F(GrainFunctionsTest, FilmGrainChangesDensitySoBlackStaysBlack) {
  const auto grain = generate(64, 64, Noise{});
  const auto frame = flat(32, 32, 0.0f);
  // Every strength is at its full 1.0, and black must still come back exactly zero.
  resample(frame, grain, Strength{1.0f, 1.0f, 1.0f, 1.0f});
  for (const Pixel& p : pixels(*frame)) ASSERT_EQ(p.r, 0.0f);
}

TEST_F(GrainFunctionsTest, FinerGrainAveragesOutOnTheFrame) {
  // The same frame under a grain texture of its own size and of four times its size: each
  // pixel averages 16 grain texels of the finer grain.
  const Noise noise;
  const auto coarse = flat(64, 64, 0.18f);
  const auto fine = flat(64, 64, 0.18f);
  resample(coarse, generate(64, 64, noise), Strength{});
  resample(fine, generate(256, 256, noise), Strength{});
  const double ratio =
      test::stats(pixels(*fine), &Pixel::g).deviation / test::stats(pixels(*coarse), &Pixel::g).deviation;
  // Averaging 16 independent texels would cut the deviation to 1/4, so the ratio is checked in a
  // band from 0.25 to 0.6.
  EXPECT_GT(ratio, 0.25);
  EXPECT_LT(ratio, 0.6);
}

TEST_F(GrainFunctionsTest, ScanGrainIsShotNoiseOverAReadNoiseFloor) {
  // Shadows, midtones and highlights are all 1, so only the level changes the noise.
  const Strength even{0.5f, 1.0f, 1.0f, 1.0f};  // the same strength at every tone
  const auto deviation = [&](float level) {
    const auto frame = flat(128, 128, level);
    scan_grain(frame, 2.4f, Noise{}, even);
    return test::stats(pixels(*frame), &Pixel::g);
  };
  const test::ChannelStats black = deviation(0.0f);
  EXPECT_NEAR(black.mean, 0.0, 0.0005) << "zero-mean noise, not clipped at black";
  // 0.2 × 0.5 × 0.01 = 0.001 at black, within 0.0003.
  EXPECT_NEAR(black.deviation, 0.2 * 0.5 * 0.01, 0.0003);
  // Four times the level gives twice the deviation, so the deviation grows as the square root of
  // the level.
  EXPECT_NEAR(deviation(0.64f).deviation / deviation(0.16f).deviation, 2.0, 0.01);
}

// The grain at a pixel depends on the pixel's own value and place alone: each pixel of a frame
// of mixed values (shadows to highlights, negatives, NaN, the largest floats, varied alpha) comes
// out bit for bit as the same pixel of a frame filled with its value. A row of 13 pixels has
// pixels that are worked on eight at a time and pixels that are worked on alone.
TEST_F(GrainFunctionsTest, ScanGrainAtAPixelDependsOnItsOwnValueAlone) {
  constexpr std::size_t width = 13;
  constexpr std::size_t height = 2;
  const float levels[] = {0.0f, 0.004f, 0.05f, 0.18f, 0.6f, 1.0f, 4.0f, -0.3f, nan, 3.0e38f, -0.0f, 0.9f, 0.02f};
  std::vector<float> texels;
  for (std::size_t i = 0; i < width * height; ++i) {
    // 5 and 13 share no factor, so (i × 5) mod 13 visits all 13 levels in each row.
    const float level = levels[(i * 5) % std::size(levels)];
    texels.insert(texels.end(), {level, levels[(i * 3 + 1) % std::size(levels)], level * 0.5f, 0.25f * (i % 4)});
  }
  // Compared as bit patterns so that NaN equals itself and −0 differs from +0.
  const auto bits = [](const Pixel& p) {
    return std::array<std::uint32_t, 4>{std::bit_cast<std::uint32_t>(p.r), std::bit_cast<std::uint32_t>(p.g),
                                        std::bit_cast<std::uint32_t>(p.b), std::bit_cast<std::uint32_t>(p.a)};
  };
  const auto mixed = texture(desc(width, height), test::bytes_of(texels));
  scan_grain(mixed, 2.4f, Noise{}, Strength{});
  const std::vector<Pixel> grained = pixels(*mixed);
  for (std::size_t i = 0; i < width * height; ++i) {
    SCOPED_TRACE(i);
    std::vector<float> same(width * height * 4);
    // Fills every pixel with pixel i's four channels, alpha included.
    for (std::size_t j = 0; j < same.size(); ++j) same[j] = texels[i * 4 + j % 4];
    const auto uniform = texture(desc(width, height), test::bytes_of(same));
    scan_grain(uniform, 2.4f, Noise{}, Strength{});
    EXPECT_EQ(bits(pixels(*uniform)[i]), bits(grained[i]));
  }
}

TEST_F(GrainFunctionsTest, WithoutStrengthTheFrameIsUnchanged) {
  // A zero, negative or NaN amount must leave both frames byte for byte as they were.
  for (const float amount : {0.0f, -1.0f, nan}) {
    SCOPED_TRACE(amount);
    Strength none;
    none.amount = amount;
    const auto film = flat(32, 32, 0.37f);
    const auto scanned = flat(32, 32, 0.37f);
    const auto before = stored(*film);
    resample(film, generate(64, 64, Noise{}), none);
    scan_grain(scanned, 2.4f, Noise{}, none);
    EXPECT_EQ(stored(*film), before);
    EXPECT_EQ(stored(*scanned), before);
  }
}

TEST_F(GrainFunctionsTest, HostileArgumentsGiveFiniteFrames) {
  struct Case {
    Noise noise;
    Strength strength;
    float scale_or_size;
  };
  // The cases include NaN, infinities, zero, negative and huge values for the noise, the strengths
  // and the scale or size.
  const Case cases[] = {
      {{nan, nan, nan, nan, nan}, {}, 1.0f},           {{inf, -inf, inf, inf, inf}, {}, inf},
      {{-1.0f, 0.0f, -5.0f, 1.0e30f, 1.0f}, {}, 0.0f}, {{}, {inf, inf, inf, inf}, -inf},
      {{}, {1.0e30f, -1.0e30f, nan, 1.0e30f}, nan},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const auto film = flat(32, 32, 0.5f);
    const auto scanned = flat(32, 32, 0.5f);
    // The fourth value serves as the resampler's scale and as the scan grain's grain size.
    resample(film, generate(64, 64, c.noise), c.strength, c.scale_or_size);
    scan_grain(scanned, c.scale_or_size, c.noise, c.strength);
    for (const Pixel& p : pixels(*film)) {
      ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
      // From a level of 0.5 the red channel must stay strictly above zero.
      ASSERT_GT(p.r, 0.0f) << "film grain never turns a pixel black or negative";
    }
    for (const Pixel& p : pixels(*scanned)) ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
  }
}

}  // namespace
}  // namespace morvalen
