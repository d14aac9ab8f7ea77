/*
 * Tests GaussianBlur in two parts. The first is its static weight_function, which maps a channel's
 * radius and an accuracy to a tap list and a working scale. The second is the filter's runs, which
 * take one of two paths. One splits filtered channels into planes, convolves each along rows then
 * columns (reducing it for large radii), and merges them back; the other convolves whole texels in
 * one convolve_channels dispatch. Double-precision references check the pixel values, dispatch
 * traces check the order and bindings, and bitwise comparisons check that the two paths agree.
 * Channels with no valid radius must keep the source's exact texels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "BlurTesting.h"
#include "common/ConvolutionWeights.h"
#include "filters/GaussianBlur.h"
#include "shaders/abi/filters/Convolve.h"
#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/abi/filters/ImageToOneChannel.h"
#include "shaders/abi/filters/OneChannelToImage.h"
#include "shaders/abi/filters/Pass.h"

namespace morvalen {
namespace {

using test::Image;
using test::Plane;

using GaussianBlurTest = test::BlurTest;
namespace split_abi = shaders::abi::image_to_one_channel;
namespace convolve_abi = shaders::abi::convolve;
namespace one_pass_abi = shaders::abi::convolve_channels;
namespace merge_abi = shaders::abi::one_channel_to_image;
namespace pass_abi = shaders::abi::pass;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Wraps one radius for all four channels, and an accuracy, in the optional any that
// weight_function reads.
std::optional<std::any> options(float radius, float accuracy = 0.001f) {
  return std::any(GaussianBlurOptions{{radius, radius, radius, radius}, accuracy});
}

// sigma is the working radius over 2, and the working scale halves the radius until it is small
// enough. Radius 17 stays at scale 1 with sigma 8.5, while 17.5 halves to 8.75, giving sigma
// 4.375. Radius 40 gives scale 0.25 and sigma 5, and 100 gives scale 0.125 and sigma 6.25.
TEST(GaussianWeightsTest, RadiusRulesGiveTheWorkedSizes) {
  struct Case {
    float radius;
    float accuracy;
    std::size_t taps;
    float sigma;
    float scale;
  };
  // At accuracy 0.001 the tap count follows sigma: sigma 5 gives 23 taps, and 0.5 and 0.125 both
  // give 7. A finer accuracy widens the kernel, so radius 17 has 53 taps at 1e-8 against 39.
  const Case cases[] = {
      {1.0f, 0.001f, 7, 0.5f, 1.0f},
      {10.0f, 0.001f, 23, 5.0f, 1.0f},
      {17.0f, 0.001f, 39, 8.5f, 1.0f},
      {17.5f, 0.001f, 23, 4.375f, 0.5f},
      {40.0f, 0.001f, 23, 5.0f, 0.25f},
      {100.0f, 0.001f, 31, 6.25f, 0.125f},
      {0.25f, 0.001f, 7, 0.125f, 1.0f},
      {17.0f, 1e-8f, 53, 8.5f, 1.0f},
      {3.0f, 0.001f, 11, 1.5f, 1.0f},
      // An accuracy outside (0, 1) is clamped: at 1 and above only the sigma rule counts.
      {10.0f, 1.0f, 23, 5.0f, 1.0f},
      {10.0f, 5.0f, 23, 5.0f, 1.0f},
      {10.0f, nan, 23, 5.0f, 1.0f},
  };
  // Starts non-empty to show that weight_function replaces the vector rather than appending.
  std::vector<float> weights{9.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " accuracy " << c.accuracy);
    // Each channel has the same radius, so channel 1 stands for all. The taps must equal
    // math::make_gaussian_kernel bit for bit.
    EXPECT_EQ(GaussianBlur::weight_function(1, weights, options(c.radius, c.accuracy)), c.scale);
    ASSERT_EQ(weights.size(), c.taps);
    std::vector<float> expected;
    math::make_gaussian_kernel(expected, c.taps, c.sigma);
    EXPECT_EQ(weights, expected);
  }
}

// A radius of zero, negative zero, a negative value, NaN or infinity gives scale 1 and no weights;
// a missing user_data does too.
TEST(GaussianWeightsTest, RadiiWithoutABlurGiveNoWeights) {
  std::vector<float> weights;
  for (const float radius : {0.0f, -0.0f, -3.0f, nan, inf, -inf}) {
    weights.assign(3, 1.0f);
    EXPECT_EQ(GaussianBlur::weight_function(0, weights, options(radius)), 1.0f) << radius;
    EXPECT_TRUE(weights.empty()) << radius;
  }
  // The largest radii halve to a bounded size; the tiniest accuracy keeps a bounded tap count.
  EXPECT_EQ(GaussianBlur::weight_function(0, weights, options(std::numeric_limits<float>::max())),
            std::ldexp(1.0f, -124));
  // Float max halves down by 2^124 and still yields a finite 35-tap kernel.
  EXPECT_EQ(weights.size(), 35u);
  // An accuracy of 0 or below is clamped and caps the kernel at 69 taps for radius 10.
  for (const float accuracy : {0.0f, -1.0f}) {
    GaussianBlur::weight_function(0, weights, options(10.0f, accuracy));
    EXPECT_EQ(weights.size(), 69u) << accuracy;
  }
  EXPECT_EQ(GaussianBlur::weight_function(0, weights, std::nullopt), 1.0f);
  EXPECT_TRUE(weights.empty());
}

// Only a GaussianBlurOptions in the any is accepted, and the channel index must be 0 to 3.
TEST(GaussianWeightsTest, WrongUserDataOrChannelThrows) {
  std::vector<float> weights;
  EXPECT_THROW(GaussianBlur::weight_function(0, weights, std::any(3.0f)), std::bad_any_cast);
  try {
    // Channel 4 is past the four radii, and std::array::at throws out_of_range; the test also
    // checks the what() text.
    GaussianBlur::weight_function(4, weights, options(2.0f));
    FAIL() << "nothing thrown";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "array::at");
  }
}

// An image with an impulse in red, an impulse near a corner in green, flat blue and an alpha
// ramp, over a destination filled with a value no step writes.
struct ImpulseCase {
  // Texture size, then the red impulse's position; green's impulse is always at (1, 2), two texels
  // from the top-left corner.
  std::size_t width, height;
  std::size_t x, y;  // the red impulse
};

// Blue is a flat 0.3, and alpha repeats i % 7 / 7 along the texels so that any change to it shows.
Image impulse_image(const ImpulseCase& c) {
  Image image(c.width, c.height, {0.0f, 0.0f, 0.3f, 0.0f});
  image.at(c.x, c.y).r = 1.0f;
  image.at(1, 2).g = 0.5f;
  for (std::size_t i = 0; i < image.texels.size(); ++i) image.texels[i].a = static_cast<float>(i % 7) / 7.0f;
  return image;
}

// The scalar radius 5 blurs red, green and blue and leaves alpha at 0: sigma 2.5, 15 taps, scale
// 1.
TEST_F(GaussianBlurTest, AnImpulseAtFullSizeMatchesTheDoubleReference) {
  const ImpulseCase c{48, 40, 20, 17};
  const Image image = impulse_image(c);
  const auto destination = texture_of(Image(c.width, c.height, {9.0f, 9.0f, 9.0f, 9.0f}));
  GaussianBlur blur(queue(), texture_of(image), destination, 5.0f, {}, MVLN_EdgeMode_Clamp, 0.001f, true);
  blur.process();
  const Image out = image_of(*destination);

  // Radius 5: sigma 2.5, 15 taps, full-size planes.
  const std::vector<double> taps = test::gaussian(15, 2.5);
  // Red and green must match the clamped double convolution within 1e-6. Blue is flat, so its blur
  // returns the same value.
  EXPECT_LT(test::max_difference(out, 0, test::convolve(test::plane_of(image, 0), taps)), 1e-6);
  EXPECT_LT(test::max_difference(out, 1, test::convolve(test::plane_of(image, 1), taps)), 1e-6) << "clamped border";
  EXPECT_LT(test::max_difference(out, 2, test::plane_of(image, 2)), 1e-6);
  // Alpha has no radius, so it is copied exactly and not convolved.
  EXPECT_EQ(test::max_difference(out, 3, test::plane_of(image, 3)), 0.0) << "alpha is the source's";
}

// Only red is blurred, at radius 40: scale 0.25, so 4 × 4 block means, sigma 5 and 23 taps. The
// reference stretches the 64 × 64 result back to 256 × 256.
TEST_F(GaussianBlurTest, AnImpulseOnQuarterPlanesMatchesTheDoubleReferenceAndSpreadsByHalfTheRadius) {
  const ImpulseCase c{256, 256, 129, 130};
  const Image image = impulse_image(c);
  const auto destination = desc(c.width, c.height).make(queue());
  GaussianBlur blur(queue(), texture_of(image), destination, std::array<float, 4>{40.0f, 0.0f, 0.0f, 0.0f}, {},
                    MVLN_EdgeMode_Clamp, 0.001f, true);
  blur.process();
  const Image out = image_of(*destination);

  // Radius 40: quarter-size planes (4 × 4 block means), sigma 5, 23 taps, stretched back.
  const Plane expected =
      test::stretch(test::convolve(test::box_reduce(test::plane_of(image, 0), 4), test::gaussian(23, 5.0)), 256, 256);
  EXPECT_LT(test::max_difference(out, 0, expected), 1e-7);

  // In image pixels the blur keeps the impulse's weight and spreads it as its 23 taps do, four
  // times over (sigma 20, radius / 2, before the taps cut the tails), plus what the linear
  // stretch adds, about (4² − 1) / 6.
  const std::vector<double> taps = test::gaussian(23, 5.0);
  // The variance of the 23 taps about their centre index 11, in plane texels.
  double tap_variance = 0;
  for (std::size_t k = 0; k < taps.size(); ++k) tap_variance += taps[k] * std::pow(k - 11.0, 2);
  double sum = 0, mean = 0, variance = 0;
  for (std::size_t x = 0; x < c.width; ++x)
    for (std::size_t y = 0; y < c.height; ++y) {
      sum += out.at(x, y).r;
      mean += x * static_cast<double>(out.at(x, y).r);
    }
  // mean is the weighted centre in x of the blurred red; variance below is the weighted spread
  // about it.
  mean /= sum;
  for (std::size_t x = 0; x < c.width; ++x)
    for (std::size_t y = 0; y < c.height; ++y) variance += std::pow(x - mean, 2) * out.at(x, y).r;
  EXPECT_NEAR(sum, 1.0, 1e-4);
  // The taps' variance is scaled by 4² = 16 for the quarter-size plane, and the stretch adds about
  // 15 / 6. The 0.5 tolerance absorbs the block mean.
  EXPECT_NEAR(variance / sum, 16 * tap_variance + 15.0 / 6, 0.5);
  // The spread is more than 18 texels, near sigma 20 = radius / 2 and well above the plane's own
  // 5.
  EXPECT_GT(std::sqrt(16 * tap_variance), 18.0);
  EXPECT_EQ(test::max_difference(out, 1, test::plane_of(image, 1)), 0.0) << "radius 0: the source's value";
}

// Radii {3, 0, 40, 0}. Red runs at full size (64 × 64) with sigma 1.5 and 11 taps, and blue on a
// 16 × 16 quarter plane with 23 taps. Both are split first, then convolved row then column each,
// then merged in channel order.
TEST_F(GaussianBlurTest, PassesRunInOrderWithTheirPlanesAndWeights) {
  const auto source = texture_of(Image(64, 64, {1.0f, 1.0f, 1.0f, 1.0f}));
  const auto destination = desc(64, 64).make(queue());
  ChannelsDesc::Transform transform;
  transform.direction = 0;
  GaussianBlur blur(queue(), source, destination, std::array<float, 4>{3.0f, 0.0f, 40.0f, 0.0f}, transform,
                    MVLN_EdgeMode_Mirror, 0.001f, true);
  mtl::ScopedDispatchTrace trace;
  blur.process();
  const auto records = trace.records(queue());
  // Both splits run before any convolution, and both merges after.
  ASSERT_EQ(
      test::functions_of(records),
      (std::vector<std::string>{"image_to_one_channel", "image_to_one_channel", "kernel_convolve_horizontal",
                                "kernel_convolve_vertical", "kernel_convolve_horizontal", "kernel_convolve_vertical",
                                "one_channel_to_image", "one_channel_to_image"}));
  struct Channel {
    int c;
    int size;  // plane width and height
    int taps;
  };
  // Red's plane is 64 wide with 11 taps; blue's is 16 wide with 23 taps.
  const Channel channels[] = {{0, 64, 11}, {2, 16, 23}};
  for (std::size_t i = 0; i < 2; ++i) {
    const Channel& ch = channels[i];
    SCOPED_TRACE(ch.c);
    const mtl::TracedDispatch& split = records[i];
    const mtl::TracedDispatch& horizontal = records[2 + 2 * i];
    const mtl::TracedDispatch& vertical = records[3 + 2 * i];
    const mtl::TracedDispatch& merge = records[6 + i];
    // The plane buffer written by the split is followed through every later step of that channel.
    const void* plane = split.buffer(split_abi::plane)->object;
    EXPECT_EQ(split.texture(split_abi::source)->object, source->get_memory());
    EXPECT_EQ(split.buffer(split_abi::width)->value<int>(), ch.size);
    EXPECT_EQ(split.buffer(split_abi::channel)->value<int>(), ch.c);
    EXPECT_EQ(split.buffer(split_abi::direction)->value<int>(), 0);
    // The horizontal pass reads the plane and writes a separate intermediate. The vertical pass
    // reads that intermediate back into the plane, so the plane never feeds itself within a pass.
    EXPECT_EQ(horizontal.buffer(convolve_abi::input)->object, plane);
    EXPECT_EQ(vertical.buffer(convolve_abi::output)->object, plane);
    EXPECT_EQ(vertical.buffer(convolve_abi::input)->object, horizontal.buffer(convolve_abi::output)->object)
        << "through the intermediate plane";
    EXPECT_NE(horizontal.buffer(convolve_abi::output)->object, plane);
    for (const mtl::TracedDispatch* pass : {&horizontal, &vertical}) {
      EXPECT_EQ(pass->buffer(convolve_abi::width)->value<int>(), ch.size);
      EXPECT_EQ(pass->buffer(convolve_abi::height)->value<int>(), ch.size);
      EXPECT_EQ(pass->buffer(convolve_abi::weights)->length, ch.taps * sizeof(float));
      EXPECT_EQ(pass->buffer(convolve_abi::count)->value<int>(), ch.taps);
      EXPECT_EQ(pass->buffer(convolve_abi::edge_mode)->value<int>(), MVLN_EdgeMode_Mirror);
      EXPECT_EQ(pass->buffer(convolve_abi::channel)->value<int>(), ch.c);
    }
    EXPECT_EQ(merge.buffer(merge_abi::plane)->object, plane);
    EXPECT_EQ(merge.buffer(merge_abi::channel)->value<int>(), ch.c);
    // The split ran with direction 0, and the merge must carry direction 1 to undo it.
    EXPECT_EQ(merge.buffer(merge_abi::direction)->value<int>(), 1) << "the merge reverses the direction";
    EXPECT_EQ(merge.texture(merge_abi::destination)->object, destination->get_memory());
    // The unfiltered channels come with the first merge, from the source; no copy runs first.
    EXPECT_EQ(merge.texture(merge_abi::image)->object, (i == 0 ? source : destination)->get_memory());
  }
}

// Red has radius 2. Green and blue get a radius with no blur (0, negative, NaN or infinite), and
// alpha gets 0. Each of those channels must hold the source value exactly even though the
// destination held 7s.
TEST_F(GaussianBlurTest, ChannelsWithoutWeightsTakeTheSourceValueWhateverTheDestinationHeld) {
  Image image(12, 10);
  for (std::size_t i = 0; i < image.texels.size(); ++i) {
    const float v = static_cast<float>(i) * 0.01f;
    image.texels[i] = {v, v + 1.0f, v + 2.0f, v + 3.0f};
  }
  const auto source = texture_of(image);
  // A fresh destination of 7s for each radius, so a copied 7 cannot pass.
  for (const float odd_radius : {0.0f, -4.0f, nan, inf}) {
    SCOPED_TRACE(odd_radius);
    const auto destination = texture_of(Image(12, 10, {7.0f, 7.0f, 7.0f, 7.0f}));
    GaussianBlur blur(queue(), source, destination, std::array<float, 4>{2.0f, odd_radius, odd_radius, 0.0f}, {},
                      MVLN_EdgeMode_Clamp, 0.001f, true);
    blur.process();
    const Image out = image_of(*destination);
    for (int c = 1; c < 4; ++c) EXPECT_EQ(test::max_difference(out, c, test::plane_of(image, c)), 0.0) << c;
    // Neighbouring red values differ by 0.01, so a radius-2 blur moves some of them by more than
    // 1e-3.
    EXPECT_GT(test::max_difference(out, 0, test::plane_of(image, 0)), 1e-3) << "red is blurred";
  }
}

// Green's radius 20 reduces its plane while the others stay at full size. The run in place must
// equal the run into a separate texture component by component.
TEST_F(GaussianBlurTest, InPlaceGivesTheSameAsIntoAnotherTexture) {
  Image image = impulse_image({40, 30, 12, 9});
  image.at(30, 20) = {2.0f, 3.0f, 4.0f, 5.0f};
  const auto separate = desc(40, 30).make(queue());
  const auto shared = texture_of(image);
  // Built without textures; each process call supplies its own source and destination.
  GaussianBlur blur(queue(), std::array<float, 4>{4.0f, 20.0f, 1.0f, 0.0f}, {}, MVLN_EdgeMode_Clamp, 0.001f, true);
  blur.process(texture_of(image), separate);
  blur.process(shared, shared);
  EXPECT_EQ(image_of(*shared).texels.size(), image_of(*separate).texels.size());
  const Image a = image_of(*shared);
  const Image b = image_of(*separate);
  for (std::size_t i = 0; i < a.texels.size(); ++i) {
    // The index i is split into x = i % 40 and y = i / 40 for the 40-wide image.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.channel(i % 40, i / 40, c), b.channel(i % 40, i / 40, c)) << i;
  }
}

// Channels left out of a blur through reduced planes keep the source's texels, whatever the
// destination held: bit for bit when both textures share a float format (signalling and quiet
// NaNs, infinities, signed zeros and subnormals included), by value through a conversion when
// they differ. The width leaves a run shorter than a vector at the end of every row.
TEST_F(GaussianBlurTest, UnfilteredChannelsKeepTheSourceTexels) {
  // An odd width of 21 leaves a partial run at the end of each row; red at radius 40 forces
  // reduced planes.
  constexpr std::size_t width = 21;
  constexpr std::size_t height = 11;
  const std::uint16_t odd_halves[] = {0x7c01, 0x7e00, 0xfc00, 0x7c00, 0x8000, 0x0000, 0x0001, 0x83ff, 0x7bff, 0x3c00};
  const std::uint32_t odd_floats[] = {0x7f800001u, 0x7fc00000u, 0xff800000u, 0x7f800000u, 0x80000000u,
                                      0x00000000u, 0x00000001u, 0x807fffffu, 0x7f7fffffu, 0x3f800000u};
  const auto source_bytes = [&](TextureDesc::PixelFormat format) {
    std::vector<std::byte> bytes;
    for (std::size_t i = 0; i < 4 * width * height; ++i) {
      // The filtered channels hold ordinary values; the others cycle through the odd ones.
      const std::size_t c = i % 4;
      // Green and alpha are the unfiltered channels and take the odd bit patterns; red and blue
      // take ordinary values from (i · 37) % 101 / 50.
      const bool odd = c == 1 || c == 3;
      const float plain = static_cast<float>((i * 37) % 101) / 50.0f;
      if (format == TextureDesc::rgba16float) {
        const std::uint16_t h = odd ? odd_halves[(i / 4) % 10] : shaders::float_to_half(plain);
        // Half-float texels are stored with the low byte first, and float texels byte by byte from
        // the lowest bits.
        bytes.insert(bytes.end(), {static_cast<std::byte>(h & 0xff), static_cast<std::byte>(h >> 8)});
      } else {
        std::uint32_t bits;
        std::memcpy(&bits, &plain, 4);
        if (odd) bits = odd_floats[(i / 4) % 10];
        // bits holds either the float's own bytes, copied with memcpy, or the odd pattern that
        // replaces it for green and alpha.
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::byte>(bits >> (8 * b)));
      }
    }
    return bytes;
  };
  struct Case {
    TextureDesc::PixelFormat source, destination;
  };
  // Both same-format pairs are compared byte for byte, and both mixed pairs by value after
  // conversion.
  const Case cases[] = {{TextureDesc::rgba16float, TextureDesc::rgba16float},
                        {TextureDesc::rgba32float, TextureDesc::rgba32float},
                        {TextureDesc::rgba16float, TextureDesc::rgba32float},
                        {TextureDesc::rgba32float, TextureDesc::rgba16float}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "formats " << c.source << " into " << c.destination);
    const auto source = texture(desc(width, height, c.source), source_bytes(c.source));
    const auto destination = texture_of(Image(width, height, {7.0f, 7.0f, 7.0f, 7.0f}), c.destination);
    GaussianBlur blur(queue(), source, destination, std::array<float, 4>{40.0f, 0.0f, 3.0f, 0.0f}, {},
                      MVLN_EdgeMode_Clamp, 0.001f, true);
    blur.process();
    // With equal formats, channels 1 and 3 of each texel must match the source in every stored
    // byte, NaN payloads and signs included.
    if (c.source == c.destination) {
      const std::vector<std::byte> in = stored(*source);
      const std::vector<std::byte> out = stored(*destination);
      const std::size_t bytes = c.source == TextureDesc::rgba16float ? 2 : 4;
      for (std::size_t t = 0; t < width * height; ++t) {
        for (const std::size_t ch : {1u, 3u}) {
          // Byte offset of component ch in texel t: (4 · t + ch) times the component size.
          const std::size_t at = (4 * t + ch) * bytes;
          ASSERT_TRUE(std::equal(in.begin() + at, in.begin() + at + bytes, out.begin() + at)) << t << ", " << ch;
        }
      }
    } else {
      const Image in = image_of(*source);
      const Image out = image_of(*destination);
      for (std::size_t t = 0; t < width * height; ++t) {
        for (const int ch : {1, 3}) {
          // Into a half-float destination the expected value is the source rounded through a half.
          // A NaN only needs to stay a NaN, because NaNs never compare equal.
          const float expected = c.destination == TextureDesc::rgba16float
                                     ? shaders::half_to_float(shaders::float_to_half(in.channel(t % width, t / width, ch)))
                                     : in.channel(t % width, t / width, ch);
          const float got = out.channel(t % width, t / width, ch);
          ASSERT_TRUE(std::isnan(expected) ? std::isnan(got) : got == expected) << t << ", " << ch << ": " << got;
        }
      }
    }
    // Red is filtered, so its texel cannot still hold the destination's 7.
    EXPECT_NE(image_of(*destination).channel(3, 3, 0), 7.0f) << "red is written";
  }
}

// A frame of varied values, negative ones included, for the bit-for-bit comparisons.
Image patterned_image(std::size_t width, std::size_t height) {
  Image image(width, height);
  for (std::size_t i = 0; i < image.texels.size(); ++i) {
    // (i · 7919) % 1013 / 101.3 − 1 spreads v from −1 to about 8.99. Green is 2v², blue is |v| +
    // 0.5 and alpha is v / 4.
    const float v = static_cast<float>((i * 7919) % 1013) / 101.3f - 1.0f;
    image.texels[i] = {v, 2.0f * v * v, std::fabs(v) + 0.5f, 0.25f * v};
  }
  return image;
}

// A log-linear transform of red, green and blue, each with its own factor and gain.
ChannelsDesc::Transform log_linear_on_colour() {
  ChannelsDesc::Transform transform;
  transform.direction = 0;
  transform.factor = {9.5f, 6.5f, 0.0f, 3.0f};
  transform.gain = {1.0f, 1.5f, 2.0f, 1.0f};
  // Alpha is masked out, so only red, green and blue pass through the transform.
  transform.channel_mask = {1u, 1u, 1u, 0u};
  return transform;
}

// The components of an image, texel by texel.
std::vector<float> components_of(const Image& image) {
  // Components are laid out in texel order: r, g, b, a per texel.
  std::vector<float> values;
  values.reserve(4 * image.texels.size());
  for (const test::Rgba& t : image.texels) values.insert(values.end(), {t.r, t.g, t.b, t.a});
  return values;
}

// Planes of the texture's size are split, convolved and merged in one pass (in place through a
// work texture). It gives the bits of the plane functions, which still serve blurs with a reduced
// plane: each channel is blurred alone, so the reference takes the red, green and blue of a
// blur whose alpha is reduced and the alpha of one whose red is. Rows are shared out in several
// row ranges; every edge mode, a transform and per-channel radii.
TEST_F(GaussianBlurTest, OnePassGivesTheBitsOfThePlanePasses) {
  // 150 rows is tall enough for several row ranges. The test covers both float formats, every edge
  // mode, and with and without the transform.
  constexpr std::size_t width = 37;
  constexpr std::size_t height = 150;
  const Image image = patterned_image(width, height);
  const ChannelsDesc::Transform log_linear = log_linear_on_colour();
  for (const TextureDesc::PixelFormat format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    for (const MVLN_EdgeMode mode : {MVLN_EdgeMode_Clamp, MVLN_EdgeMode_Mirror, MVLN_EdgeMode_Zero}) {
      for (const bool transformed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " edge mode " << mode << " transform "
                                        << transformed);
        const ChannelsDesc::Transform transform = transformed ? log_linear : ChannelsDesc::Transform{};
        // Runs one blur into a new texture or into the source itself and returns the read-back
        // components and the kernel names dispatched.
        const auto blurred = [&](const std::array<float, 4>& radius, bool in_place) {
          GaussianBlur blur(queue(), radius, transform, mode, 0.001f, true);
          const auto source = texture_of(image, format);
          // In place, the destination is the source texture.
          const auto destination = in_place ? source : desc(width, height, format).make(queue());
          mtl::ScopedDispatchTrace trace;
          blur.process(source, destination);
          return std::pair{components_of(image_of(*destination)), test::functions_of(trace.records(queue()))};
        };
        // Alpha's radius 40 gives a reduced plane, so this run takes the plane functions; its red,
        // green and blue form the reference.
        std::vector<float> expected = blurred({10.0f, 0.0f, 3.0f, 40.0f}, false).first;
        // Here red's radius 40 forces the plane path, so alpha at 16 is blurred by the plane
        // functions and gives the reference alpha.
        const std::vector<float> alpha = blurred({40.0f, 0.0f, 0.0f, 16.0f}, false).first;
        for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = alpha[i];

        // No radius here is above 17, so nothing is reduced and one convolve_channels dispatch
        // does all four channels.
        const auto [separate, separate_functions] = blurred({10.0f, 0.0f, 3.0f, 16.0f}, false);
        EXPECT_EQ(separate_functions, std::vector<std::string>{one_pass_abi::name});
        EXPECT_EQ(separate, expected);
        const auto [shared, shared_functions] = blurred({10.0f, 0.0f, 3.0f, 16.0f}, true);
        // In place, the one-pass result goes to a work texture and a pass copies it back into the
        // source.
        EXPECT_EQ(shared_functions, (std::vector<std::string>{one_pass_abi::name, pass_abi::name}));
        EXPECT_EQ(shared, expected);
      }
    }
  }
}

// Channels of one radius go through the one-pass function as whole texels. Each still gets the
// bits of the plane functions (the reference: a blur whose extra channel has a reduced plane),
// whatever its own transform, and a channel left out keeps the source's bits. The frame is wider
// than a strip of texels and tall enough for several row ranges; every edge mode, both formats.
TEST_F(GaussianBlurTest, ChannelsOfOneRadiusGiveTheBitsOfThePlanePasses) {
  // 131 texels is wider than a strip of texels and 150 rows spans several row ranges. Colour at
  // radius 6 goes through the one-pass function as whole texels.
  constexpr std::size_t width = 131;
  constexpr std::size_t height = 150;
  const Image image = patterned_image(width, height);
  const ChannelsDesc::Transform mixed = log_linear_on_colour();
  constexpr float r = 6.0f;
  for (const TextureDesc::PixelFormat format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    for (const MVLN_EdgeMode mode : {MVLN_EdgeMode_Clamp, MVLN_EdgeMode_Mirror, MVLN_EdgeMode_Zero}) {
      for (const bool transformed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " edge mode " << mode << " transform "
                                        << transformed);
        const ChannelsDesc::Transform transform = transformed ? mixed : ChannelsDesc::Transform{};
        // Read back through a texture of the format, so half-float rounding is already in the
        // source values used for comparison.
        const std::vector<float> source_values = components_of(image_of(*texture_of(image, format)));
        const auto blurred = [&](const std::array<float, 4>& radius) {
          GaussianBlur blur(queue(), radius, transform, mode, 0.001f, true);
          const auto destination = texture_of(Image(width, height, {7.0f, 7.0f, 7.0f, 7.0f}), format);
          blur.process(texture_of(image, format), destination);
          return components_of(image_of(*destination));
        };
        // Alpha at 40 reduces its plane, so colour at radius 6 is produced by the plane functions
        // here.
        std::vector<float> expected = blurred({r, r, r, 40.0f});
        // Red at 40 forces the plane path, so alpha at radius 6 is produced by the plane functions
        // too.
        const std::vector<float> alpha = blurred({40.0f, 0.0f, 0.0f, r});
        for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = alpha[i];
        // All four channels at radius 6 run as whole texels and must match the spliced plane
        // reference bit for bit.
        EXPECT_EQ(blurred({r, r, r, r}), expected);

        std::vector<float> colour_only = expected;
        // With alpha left out, it must keep the source's values while colour keeps the blurred
        // ones.
        for (std::size_t i = 3; i < colour_only.size(); i += 4) colour_only[i] = source_values[i];
        EXPECT_EQ(blurred({r, r, r, 0.0f}), colour_only);
      }
    }
  }
}

TEST_F(GaussianBlurTest, TheBlurRunsInLogLinearSpaceAndComesBack) {
  // A step from 0 to 1, blurred in log-linear space with factor k: the log-linear curve keeps 0
  // and 1, so the blurred step comes back through y -> ((1 + k)^y − 1) / k; flat areas stay.
  Image image(40, 8, {0.0f, 0.0f, 0.7f, 1.0f});
  // Red steps from 0 to 1 at x = 20 in every row; blue and alpha are flat.
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 20; x < 40; ++x) image.at(x, y).r = 1.0f;
  ChannelsDesc::Transform transform;
  transform.factor = math::float4{12.75f, 12.75f, 12.75f, 0.0f};
  transform.gain = math::float4{1.0f, 1.0f, 1.0f, 0.0f};
  transform.channel_mask = math::uint4{1u, 1u, 1u, 0u};
  transform.direction = 0;
  const auto destination = desc(40, 8).make(queue());
  // Scalar radius 6: red, green and blue get sigma 3 and 15 taps, and alpha has radius 0 and is
  // also outside the transform's mask.
  GaussianBlur blur(queue(), texture_of(image), destination, 6.0f, transform, MVLN_EdgeMode_Clamp, 0.001f, true);
  blur.process();
  const Image out = image_of(*destination);
  // Radius 6: 15 taps of sigma 3. Column 19 gathers the taps right of the centre from the
  // side of 1s, column 20 all but those left of the centre: v and 1 − v in log-linear space.
  const std::vector<double> taps = test::gaussian(15, 3.0);
  // Column 19 is one left of the step. Taps at offsets +1 to +7 reach the 1s, so its value is the
  // right-hand half without the centre: (1 − taps[7]) / 2.
  const double v = (1.0 - taps[7]) / 2.0;
  const double k = 12.75;
  const auto linear = [k](double y) { return (std::pow(1.0 + k, y) - 1.0) / k; };
  EXPECT_NEAR(out.at(19, 4).r, linear(v), 1e-5);
  EXPECT_NEAR(out.at(20, 4).r, linear(1.0 - v), 1e-5);
  // The curve y → ((1 + k)^y − 1) / k is convex with ends 0 and 1, so f(v) + f(1 − v) stays below
  // 1.
  EXPECT_LT(out.at(19, 4).r + out.at(20, 4).r, 0.8f) << "blurred in linear space the two would make 1";
  EXPECT_NEAR(out.at(0, 4).r, 0.0f, 1e-6);
  EXPECT_NEAR(out.at(39, 4).r, 1.0f, 1e-5);
  EXPECT_NEAR(out.at(10, 3).b, 0.7f, 1e-6);
  // Alpha is untouched: no radius, and masked out of the transform.
  EXPECT_EQ(out.at(10, 3).a, 1.0f);
}

// A scalar radius fills red, green and blue and leaves alpha at 0. Setting the radius or the
// accuracy keeps the other value in the stored options.
TEST_F(GaussianBlurTest, RadiusAndAccuracyReplaceEachOtherKeepingTheRest) {
  GaussianBlur blur(queue(), 8.0f, {}, MVLN_EdgeMode_Clamp, 1e-6f, true);
  EXPECT_EQ(blur.get_radius(), (std::array<float, 4>{8.0f, 8.0f, 8.0f, 0.0f}));
  blur.set_radius(std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f});
  // set_radius replaced the four radii but kept the accuracy 1e-6 from construction.
  EXPECT_EQ(std::any_cast<GaussianBlurOptions>(*blur.get_options().user_data).accuracy, 1e-6f);
  blur.set_accuracy(0.01f);
  EXPECT_EQ(blur.get_radius(), (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
  blur.set_radius(5.0f);
  EXPECT_EQ(blur.get_radius(), (std::array<float, 4>{5.0f, 5.0f, 5.0f, 0.0f}));
  EXPECT_EQ(std::any_cast<GaussianBlurOptions>(*blur.get_options().user_data).accuracy, 0.01f);

  blur.set_user_data(std::nullopt);
  // With no user_data, get_radius reports zeros instead of throwing.
  EXPECT_EQ(blur.get_radius(), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  blur.set_radius(2.0f);
  // Setting a radius with no user_data creates options with the default accuracy 0.001.
  EXPECT_EQ(std::any_cast<GaussianBlurOptions>(*blur.get_options().user_data).accuracy, 0.001f);
  blur.set_user_data(std::nullopt);
  blur.set_accuracy(0.5f);
  // set_accuracy on empty user_data leaves the radius at zero.
  EXPECT_EQ(blur.get_radius(), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));

  // user_data holding another type makes every accessor throw bad_any_cast and not overwrite it.
  blur.get_options().user_data = std::any(1);
  EXPECT_THROW(blur.get_radius(), std::bad_any_cast);
  EXPECT_THROW(blur.set_radius(1.0f), std::bad_any_cast);
  EXPECT_THROW(blur.set_accuracy(1.0f), std::bad_any_cast);
}

// Red only at radius 2, so the blur runs as one convolve_channels dispatch; amplify 2 doubles each
// weight before upload.
TEST_F(GaussianBlurTest, AmplifyScalesEveryUploadedWeight) {
  const auto source = texture_of(Image(16, 16, {1.0f, 1.0f, 1.0f, 1.0f}));
  const auto destination = desc(16, 16).make(queue());
  GaussianBlur blur(queue(), source, destination, std::array<float, 4>{2.0f, 0.0f, 0.0f, 0.0f}, {}, MVLN_EdgeMode_Clamp,
                    0.001f, true);
  blur.set_amplify(2.0f);
  mtl::ScopedDispatchTrace trace;
  blur.process();
  const auto records = trace.records(queue());
  std::vector<float> expected;
  // The unscaled taps come from the same weight function, then are doubled to match the buffer.
  GaussianBlur::weight_function(0, expected, blur.get_options().user_data);
  for (float& w : expected) w *= 2.0f;
  ASSERT_EQ(test::functions_of(records), std::vector<std::string>{one_pass_abi::name});
  std::vector<float> both = expected;
  both.insert(both.end(), expected.begin(), expected.end());
  // The one weight buffer holds the row taps followed by the column taps.
  EXPECT_EQ(floats_of(records.at(0).buffer(one_pass_abi::weights)->object), both) << "along rows, then columns";
  // On a flat 1, each direction sums to 2, so the centre texel becomes 2 · 2 = 4.
  EXPECT_NEAR(image_of(*destination).at(8, 8).r, 4.0f, 1e-5) << "twice in each direction";
}

TEST_F(GaussianBlurTest, WithoutUserDataNothingIsFilteredAndTheSourceIsCopied) {
  Image image(8, 8);
  for (std::size_t i = 0; i < image.texels.size(); ++i) image.texels[i] = {float(i), 1.0f, 2.0f, 3.0f};
  const auto source = texture_of(image);
  const auto destination = texture_of(Image(8, 8, {5.0f, 5.0f, 5.0f, 5.0f}));
  // The Gaussian weight function is used for rows and columns but no user_data is given, so every
  // channel gets empty weights.
  UnaryKernel::Options options;
  options.row = &GaussianBlur::weight_function;
  options.column = &GaussianBlur::weight_function;
  UnaryKernel kernel(queue(), source, destination, options, {}, true);
  mtl::ScopedDispatchTrace trace;
  kernel.process();
  // With nothing to filter, only a pass copy runs, and the destination's 5s are replaced by the
  // source bytes.
  EXPECT_EQ(test::functions_of(trace.records(queue())), (std::vector<std::string>{"kernel_morvalen_pass"}));
  EXPECT_EQ(stored(*destination), stored(*source));
}

// With no source, process returns without dispatching and without throwing.
TEST_F(GaussianBlurTest, WithoutASourceARunDoesNothing) {
  GaussianBlur blur(queue(), nullptr, desc(8, 8).make(queue()), 3.0f, {}, MVLN_EdgeMode_Clamp, 0.001f, true);
  mtl::ScopedDispatchTrace trace;
  blur.process();
  EXPECT_TRUE(trace.records(queue()).empty());
}

}  // namespace
}  // namespace morvalen
