// The split and merge of every channel at once (the channel kernels' path for planes of one
// size) against one split or merge dispatch per channel: the same bits for frames of awkward
// floats, odd sizes, reduced and full-size planes, transforms and switches.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "BlurTesting.h"
#include "filters/ChannelTransformBinding.h"
#include "filters/ChannelsHolder.h"
#include "filters/ChannelsInput.h"
#include "filters/ChannelsOutput.h"
#include "gpu/Function.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/abi/filters/ImageToOneChannel.h"
#include "shaders/abi/filters/OneChannelToImage.h"

namespace morvalen {
namespace {

using test::Image;

namespace split_one = shaders::abi::image_to_one_channel;
namespace merge_one = shaders::abi::one_channel_to_image;
namespace planes_abi = shaders::abi::channel_planes;

// Zeros of both signs, denormals, infinities, NaN, huge and ordinary values of both signs.
float awkward_value(std::uint32_t i) {
  // Mixes i so that neighbouring indices land in different cases; h % 13 picks one of nine
  // specific kinds, or an ordinary value for the four remaining residues.
  const std::uint32_t h = i * 2654435761u ^ (i >> 3);
  switch (h % 13) {
    case 0:
      return 0.0f;
    case 1:
      return -0.0f;
    case 2:
      // A multiple, from 1 to 97, of the smallest denormal.
      return std::numeric_limits<float>::denorm_min() * static_cast<float>(h % 97 + 1);
    case 3:
      return std::numeric_limits<float>::infinity();
    case 4:
      return -std::numeric_limits<float>::infinity();
    case 5:
      return std::numeric_limits<float>::quiet_NaN();
    case 6:
      return 3.0e38f;
    case 7:
      return -6.0e4f;
    case 8:
      return 1.0e-6f * static_cast<float>(h % 1000);
    default:
      // Ordinary values from −10000/1024 to 10000/1024, about ±9.77, in steps of 1/1024.
      return (static_cast<float>(h % 20001) - 10000.0f) / 1024.0f;
  }
}

Image awkward_image(std::size_t width, std::size_t height, std::uint32_t seed) {
  Image image(width, height);
  // Each seed starts the counter at a different point. Braced initialisers are evaluated left to
  // right, so r, g, b and a take four consecutive indices.
  std::uint32_t i = seed * 7919u;
  for (test::Rgba& t : image.texels)
    t = {awkward_value(i++), awkward_value(i++), awkward_value(i++), awkward_value(i++)};
  return image;
}

// The same bits, or NaN both: where two NaNs meet in a sum, which one's sign and payload comes
// out follows the order the compiler gave the operands, in the one-channel functions as here.
bool same_float(float a, float b) {
  // Comparing bits keeps 0.0f and −0.0f apart and compares denormals exactly.
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The same for one stored value of `bytes` bytes: a half or a float.
bool same_stored(const std::byte* a, const std::byte* b, std::size_t bytes) {
  // A 4-byte stored value is read as a float; any other width is read as a 2-byte half.
  if (bytes == 4) {
    float x;
    float y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return same_float(x, y);
  }
  std::uint16_t x;
  std::uint16_t y;
  std::memcpy(&x, a, 2);
  std::memcpy(&y, b, 2);
  // In IEEE 754 binary16, a NaN has all five exponent bits set and a nonzero ten-bit mantissa, so
  // infinities must still match exactly.
  const auto nan = [](std::uint16_t h) { return (h & 0x7c00u) == 0x7c00u && (h & 0x03ffu) != 0; };
  return x == y || (nan(x) && nan(y));
}

// One configuration run by both tests: the frame's format and size, the plane scale shared by all
// four channels, which channels are active, and the transform.
struct PlaneCase {
  std::string name;
  TextureDesc::PixelFormat format;
  std::size_t width, height;
  float scale;  // of every active channel's plane
  ChannelsDesc::Active active;
  ChannelsDesc::Transform transform;
  bool first_image;  // the merge takes the unmerged channels from the source, not the destination
};

ChannelsDesc::Transform curve(std::int32_t direction, bool input_enabled = true) {
  ChannelsDesc::Transform t;
  // Distinct factors and gains per channel, so confusing one channel with another would change the
  // result.
  t.factor = math::float4{6.35f, 12.75f, 0.0f, 2.0f};
  t.gain = math::float4{1.0f, 2.0f, 3.0f, 0.5f};
  // The last mask's first byte is 0: its switch is off, as the one-channel functions read it.
  t.channel_mask = math::uint4{1u, 1u, 1u, 0x100u};
  t.direction = direction;
  // The split binds input_enabled as its switch; merge_one_channel_at_a_time binds output_enabled
  // instead, which curve leaves at its default.
  t.input_enabled = input_enabled;
  return t;
}

std::vector<PlaneCase> cases() {
  // The three Active sets pick the colour channels only, all four, and green with alpha; the odd
  // frame sizes and scales keep planes from dividing the frame evenly.
  const ChannelsDesc::Active colour{true, true, true, false};
  const ChannelsDesc::Active all{true, true, true, true};
  const ChannelsDesc::Active two{false, true, false, true};
  return {
      {"half_quarter_colour", TextureDesc::rgba16float, 37, 11, 0.25f, colour, {}, true},
      {"half_full_colour", TextureDesc::rgba16float, 19, 5, 1.0f, colour, {}, true},
      {"float_quarter_all", TextureDesc::rgba32float, 37, 11, 0.25f, all, {}, false},
      {"float_third_two", TextureDesc::rgba32float, 29, 13, 0.3f, two, {}, true},
      {"half_eighth_curve_forward", TextureDesc::rgba16float, 67, 17, 0.125f, all, curve(0), true},
      {"float_half_curve_inverse", TextureDesc::rgba32float, 33, 9, 0.5f, colour, curve(1), false},
      {"half_full_curve_split_off", TextureDesc::rgba16float, 21, 3, 1.0f, all, curve(0, false), true},
  };
}

class ChannelPlanesTest : public test::BlurTest {
protected:
  // Channel c of the source through the one-channel split into `plane`.
  void split_one_channel(const std::shared_ptr<TextureHolder>& source, const ChannelsHolder& planes, int c,
                         const std::shared_ptr<MemoryHolder>& plane, const ChannelsDesc::Transform& transform) {
    Function f(queue(), split_one::name, true, "");
    f.execute([&](CommandEncoder& encoder) {
      encoder.set(source, split_one::source);
      encoder.set(plane, split_one::plane);
      // The plane sizes come from the ChannelsHolder the combined split produced, so the reference
      // writes a plane of the same size.
      encoder.set(static_cast<int>(planes.get_width(c)), split_one::width);
      encoder.set(static_cast<int>(planes.get_height(c)), split_one::height);
      encoder.set(c, split_one::channel);
      // The transform for channel c is bound with input_enabled as its switch.
      bind_channel_transform(encoder, transform, c, transform.input_enabled, split_one::transform);
      // The grid covers the plane, not the source frame.
      return CommandEncoder::Size{planes.get_width(c), planes.get_height(c), 1};
    });
  }

  // Every plane through the one-channel merge, one after another, into `destination`.
  void merge_one_channel_at_a_time(const std::shared_ptr<TextureHolder>& first_image,
                                   const std::shared_ptr<TextureHolder>& destination, const ChannelsHolder& planes,
                                   const ChannelsDesc::Transform& transform) {
    Function f(queue(), merge_one::name, true, "");
    // The first dispatch reads unmerged channels from first_image; each later one reads
    // destination, which already holds the channels merged so far.
    std::shared_ptr<TextureHolder> image = first_image;
    for (int c = 0; c < 4; ++c) {
      // Channels without a plane get no dispatch; the rest go in order 0 to 3.
      if (!planes.at(c)) continue;
      f.execute([&](CommandEncoder& encoder) {
        encoder.set(image, merge_one::image);
        encoder.set(destination, merge_one::destination);
        encoder.set(planes.at(c), merge_one::plane);
        encoder.set(static_cast<int>(planes.get_width(c)), merge_one::width);
        encoder.set(static_cast<int>(planes.get_height(c)), merge_one::height);
        encoder.set(c, merge_one::channel);
        bind_channel_transform(encoder, transform, c, transform.output_enabled, merge_one::transform);
        // Unlike the split, the merge grid covers the whole destination frame rather than the
        // plane.
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
      });
      image = destination;
    }
  }
};

TEST_F(ChannelPlanesTest, SplittingEveryChannelAtOnceGivesTheBitsOfOneSplitPerChannel) {
  for (const PlaneCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // Every channel gets the same scale, which is what makes the combined path apply, as the
    // single-dispatch check below confirms.
    const auto source = texture_of(awkward_image(c.width, c.height, 3), c.format);
    const ChannelsDesc::Scales scales{{{c.scale, c.scale}, {c.scale, c.scale}, {c.scale, c.scale}, {c.scale, c.scale}}};
    ChannelsInput input(queue(), source, c.transform, scales, c.active, true);
    mtl::ScopedDispatchTrace trace;
    input.process();
    // Exactly one dispatch, the combined split, for all the active channels.
    EXPECT_EQ(test::functions_of(trace.records(queue())), std::vector<std::string>{planes_abi::split_name});
    const ChannelsHolder& planes = *input.get_channels();
    for (int k = 0; k < 4; ++k) {
      if (!planes.at(k)) continue;
      // Prefilled with −7, so a value the reference split did not write shows up as a mismatch
      // rather than matching by chance.
      const auto reference = buffer_of(queue(), std::vector<float>(planes.get_width(k) * planes.get_height(k), -7.0f));
      split_one_channel(source, planes, k, reference, c.transform);
      const std::vector<float> expected = floats_of(*reference);
      const std::vector<float> got = floats_of(*planes.at(k));
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        // Bits must agree, so 0 and −0 differ; only NaN against NaN passes whatever its bits.
        ASSERT_TRUE(same_float(got[i], expected[i]))
            << "channel " << k << " value " << i << ": " << got[i] << " for " << expected[i];
      }
    }
  }
}

TEST_F(ChannelPlanesTest, MergingEveryChannelAtOnceGivesTheBitsOfOneMergePerChannel) {
  for (const PlaneCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto source = texture_of(awkward_image(c.width, c.height, 5), c.format);
    const ChannelsDesc::Scales scales{{{c.scale, c.scale}, {c.scale, c.scale}, {c.scale, c.scale}, {c.scale, c.scale}}};
    ChannelsInput input(queue(), source, c.transform, scales, c.active, true);
    input.process();
    // The merge runs the transform in the reverse direction of the split that made the planes.
    ChannelsDesc::Transform back = c.transform;
    back.direction = reversed_direction(c.transform.direction);
    // Seed 9 gives the destination's prior contents, and expected and merged both start from this
    // same image.
    const Image kept = awkward_image(c.width, c.height, 9);
    const auto expected = texture_of(kept, c.format);
    // The reference merges one channel at a time into `expected`, starting from the source or from
    // expected itself, as first_image says.
    merge_one_channel_at_a_time(c.first_image ? source : expected, expected, *input.get_channels(), back);

    const auto merged = texture_of(kept, c.format);
    ChannelsOutput output(queue(), merged, input.get_channels(), back, true);
    // Mirrors the reference: the combined merge reads unmerged channels from the source only in
    // first_image cases.
    if (c.first_image) output.set_first_image(source);
    mtl::ScopedDispatchTrace trace;
    output.process();
    EXPECT_EQ(test::functions_of(trace.records(queue())), std::vector<std::string>{planes_abi::merge_name});
    const std::vector<std::byte> got = stored(*merged);
    const std::vector<std::byte> want = stored(*expected);
    ASSERT_EQ(got.size(), want.size());
    // Stored values are compared one at a time at their own width: 2 bytes for half, 4 for float.
    const std::size_t value_bytes = c.format == TextureDesc::rgba16float ? 2 : 4;
    for (std::size_t i = 0; i < got.size(); i += value_bytes) {
      ASSERT_TRUE(same_stored(&got[i], &want[i], value_bytes)) << "value " << i / value_bytes;
    }
  }
}

// Planes of different sizes, or a merge across formats, go one channel at a time.
TEST_F(ChannelPlanesTest, PlanesOfDifferentSizesOrFormatsGoOneChannelAtATime) {
  const auto source = texture_of(awkward_image(16, 8, 1), TextureDesc::rgba16float);
  // Green's scale of 0.5 gives it a smaller plane than red, so the split uses one one-channel
  // dispatch per active channel.
  ChannelsInput input(queue(), source, {}, {{{1.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.0f, 1.0f}}},
                      {true, true, false, false}, true);
  mtl::ScopedDispatchTrace split_trace;
  input.process();
  EXPECT_EQ(test::functions_of(split_trace.records(queue())),
            (std::vector<std::string>{split_one::name, split_one::name}));

  // Equal scales keep this split combined, so the two one-channel merges below come from the
  // rgba32float destination against the rgba16float first image.
  ChannelsInput same(queue(), source, {}, {{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}},
                     {true, true, false, false}, true);
  same.process();
  const auto other_format = texture_of(awkward_image(16, 8, 2), TextureDesc::rgba32float);
  ChannelsOutput output(queue(), other_format, same.get_channels(), {}, true);
  output.set_first_image(source);
  mtl::ScopedDispatchTrace merge_trace;
  output.process();
  EXPECT_EQ(test::functions_of(merge_trace.records(queue())),
            (std::vector<std::string>{merge_one::name, merge_one::name}));
}

}  // namespace
}  // namespace morvalen
