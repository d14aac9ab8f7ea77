/*
 * Tests the channel split and merge filters. The first tests check what `ChannelsDesc` works out
 * on its own: its hash, plane sizes and `reversed_direction`. The rest run `ChannelsInput`, whose
 * `process()` fills a `ChannelsHolder` with one float plane per active channel, and then
 * `ChannelsOutput`, which writes those planes back into a texture. `mtl::ScopedDispatchTrace`
 * records each dispatch, so tests can check the function names and the buffers and values bound to
 * them. Read-back planes and textures are compared with CPU references: `area_mean` for the split
 * and `test::stretch` for the merge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "BlurTesting.h"
#include "filters/ChannelsHolder.h"
#include "filters/ChannelsInput.h"
#include "filters/ChannelsOutput.h"
#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/abi/filters/ImageToOneChannel.h"
#include "shaders/abi/filters/OneChannelToImage.h"

namespace morvalen {
namespace {

using test::Image;
using test::Rgba;

using ChannelsTest = test::BlurTest;
namespace split_abi = shaders::abi::image_to_one_channel;
namespace merge_abi = shaders::abi::one_channel_to_image;
namespace planes_abi = shaders::abi::channel_planes;

// Used as scale values to check that scales with no number, or infinite ones, get a defined result
// instead of an undefined float-to-integer conversion.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// `Scales` holds one (x, y) pair per channel, four pairs in all; this gives every channel scale s
// along both axes.
ChannelsDesc::Scales all_scales(float s) { return {{{s, s}, {s, s}, {s, s}, {s, s}}}; }

// A transform whose split is switched off and whose merge is on, with a factor and a gain of its
// own for each channel.
ChannelsDesc::Transform merge_only_transform(math::uint4 channel_mask) {
  ChannelsDesc::Transform transform;
  transform.channel_mask = channel_mask;
  // Split off and merge on, so tests can see the two switches bound in different forms: a one-byte
  // false for the split, and the channel mask for the merge.
  transform.input_enabled = false;
  transform.output_enabled = true;
  transform.direction = 0;
  // Factors and gains differ per channel, so a bound value can only match the channel it was meant
  // for.
  transform.factor = math::float4{2.0f, 3.0f, 4.0f, 5.0f};
  transform.gain = math::float4{6.0f, 7.0f, 8.0f, 9.0f};
  return transform;
}

// The expected hashes are exact values; each case is checked for both its size and its four scale
// pairs.
TEST(ChannelsDescTest, HashOfSizeAndScales) {
  struct Case {
    std::size_t width, height;
    ChannelsDesc::Scales scales;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {1920, 1080, all_scales(1.0f), 1930800151500u},
      {1920, 1080, all_scales(0.5f), 1930800075750u},
      {10, 20, {{{0.25f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}}, 10200000000u + 2600u + 14u * 10100u},
      // Scales that have no number, or a negative one, count as 0 instead of an undefined conversion.
      {0, 0, {{{nan, nan}, {-1.0f, -1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}}, 0u},
      {0, 0, {{{inf, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}}, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    ChannelsDesc desc;
    desc.width = c.width;
    desc.height = c.height;
    desc.scale = c.scales;
    EXPECT_EQ(desc.get_hash(), c.hash) << c.width << " x " << c.height;
  }
}

// The extent is `floor(extent × scale)`. For example 1001 × 0.3 = 300.3 gives 300, and 7 × 0.1 =
// 0.7 gives 0. A zero, negative, NaN or −inf scale gives 0, and a scale above 1 enlarges (100 ×
// 1.5 = 150). An infinite scale, or a product as large as 100000 × 30000 = 3·10⁹, throws
// `out_of_range` instead of returning a size.
TEST(ChannelsDescTest, PlaneExtentIsTheFlooredProductAndRefusesWhatCannotBeBound) {
  struct Case {
    std::size_t extent;
    float scale;
    std::size_t plane;
  };
  const Case cases[] = {{1920, 0.5f, 960}, {1080, 0.5f, 540}, {1001, 0.3f, 300}, {1080, 0.125f, 135}, {7, 0.1f, 0},
                        {100, 0.0f, 0},    {100, -2.0f, 0},   {100, nan, 0},     {100, -inf, 0},      {100, 1.5f, 150}};
  for (const Case& c : cases) EXPECT_EQ(plane_extent(c.extent, c.scale), c.plane) << c.extent << " at " << c.scale;
  EXPECT_THROW(plane_extent(100, inf), std::out_of_range);
  EXPECT_THROW(plane_extent(100000, 30000.0f), std::out_of_range);
}

// 0 and 1 swap places, and the other values tried here (2 and −7) both give 2.
TEST(ChannelsDescTest, ReversedDirection) {
  EXPECT_EQ(reversed_direction(0), 1);
  EXPECT_EQ(reversed_direction(1), 0);
  EXPECT_EQ(reversed_direction(2), 2);
  EXPECT_EQ(reversed_direction(-7), 2);
}

// Worked sizes: channel 0 is 1920 × 0.5 by 1080 × 0.5 = 960 × 540, and channel 2 is 1920 × 0.25 by
// 1080 × 0.125 = 480 × 135. Channel 3 floors 1920 × 0.0001 = 0.192 to width 0, so it gets no plane
// even though it is active. The holder still reports four slots, and an inactive or empty slot
// holds null.
TEST_F(ChannelsTest, HolderMakesPlanesForActiveChannelsOfNonZeroSize) {
  ChannelsDesc desc;
  desc.width = 1920;
  desc.height = 1080;
  desc.scale = {{{0.5f, 0.5f}, {1.0f, 1.0f}, {0.25f, 0.125f}, {0.0001f, 1.0f}}};
  const auto holder = desc.make(queue(), {true, false, true, true});
  ASSERT_EQ(holder->size(), 4u);
  EXPECT_EQ(holder->get_width(0), 960u);
  EXPECT_EQ(holder->get_height(0), 540u);
  EXPECT_EQ(holder->get_width(2), 480u);
  EXPECT_EQ(holder->get_height(2), 135u);
  EXPECT_EQ(holder->get_scale(2).y, 0.125f);
  ASSERT_TRUE(holder->at(0));
  // Length is in bytes: 960 × 540 floats of 4 bytes each.
  EXPECT_EQ(holder->at(0)->get_length(), 960u * 540u * 4u);
  EXPECT_FALSE(holder->at(1)) << "inactive";
  EXPECT_TRUE(holder->at(2));
  EXPECT_EQ(holder->get_width(3), 0u);
  EXPECT_FALSE(holder->at(3)) << "a plane of size zero is never made";
  EXPECT_EQ(holder->get_desc().get_hash(), desc.get_hash());

  // −1 is refused just as 4 is, so a negative index is never wrapped into range.
  for (const int c : {4, -1}) {
    try {
      holder->at(c);
      ADD_FAILURE() << "nothing thrown for " << c;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "array::at");
    }
    EXPECT_THROW(holder->get_width(c), std::out_of_range);
  }
}

// Splits an image on its own, keeping the planes for inspection.
std::shared_ptr<ChannelsInput> splitter(const void* queue, const std::shared_ptr<TextureHolder>& source,
                                        const ChannelsDesc::Transform& transform, const ChannelsDesc::Scales& scales,
                                        const ChannelsDesc::Active& active) {
  return std::make_shared<ChannelsInput>(queue, source, transform, scales, active, true);
}

// The planes made by `process()` survive a new source of the same size and a repeated set of
// identical scales. Any change of scale, or of source height, drops them until the next
// `process()`. A null source drops them as well.
TEST_F(ChannelsTest, PlanesAreKeptWhileTheSourceSizeAndScalesStay) {
  const auto source = desc(32, 16).make(queue());
  const auto input = splitter(queue(), source, {}, all_scales(0.5f), {true, true, true, true});
  EXPECT_FALSE(input->get_channels());
  input->process();
  const auto planes = input->get_channels();
  ASSERT_TRUE(planes);

  input->set_source(desc(32, 16).make(queue()));
  EXPECT_EQ(input->get_channels(), planes) << "same size";
  input->set_scale(all_scales(0.5f));
  EXPECT_EQ(input->get_channels(), planes) << "same scales";
  // The split has no destination texture of its own, so setting one is ignored and
  // `get_destination()` stays null.
  input->set_destination(source);
  EXPECT_FALSE(input->get_destination()) << "the planes are the output";

  auto changed = all_scales(0.5f);
  changed[3].y = 0.25f;
  input->set_scale(changed);
  EXPECT_FALSE(input->get_channels());

  input->process();
  ASSERT_TRUE(input->get_channels());
  input->set_source(desc(32, 17).make(queue()));
  EXPECT_FALSE(input->get_channels()) << "other height";
  input->process();
  input->set_source(nullptr);
  EXPECT_FALSE(input->get_channels()) << "no source";
}

// A fixed seed makes every run see the same texels, with each channel in [0, 4). A braced
// initializer evaluates its four `value(engine)` calls left to right, so the channel order is
// fixed too.
Image random_image(std::size_t width, std::size_t height, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> value(0.0f, 4.0f);
  Image image(width, height);
  for (Rgba& t : image.texels) t = {value(engine), value(engine), value(engine), value(engine)};
  return image;
}

// The area average of source texels [x0, x1) × [y0, y1) of channel c, fractional edges included.
double area_mean(const Image& image, int c, double x0, double x1, double y0, double y1) {
  double sum = 0;
  for (std::size_t y = 0; y < image.height; ++y) {
    const double wy = std::max(0.0, std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y)));
    for (std::size_t x = 0; x < image.width; ++x) {
      const double wx = std::max(0.0, std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x)));
      sum += wx * wy * image.channel(x, y, c);
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

// A 10 × 8 image with four different plane sizes: 10×8, 5×4, 3×4 and 2×2. Planes of different
// sizes get one `image_to_one_channel` dispatch each, recorded in channel order.
TEST_F(ChannelsTest, SplitTakesTheChannelAndAveragesTheAreaUnderEachSmallerPlaneTexel) {
  const Image image = random_image(10, 8, 5);
  const auto input = splitter(queue(), texture_of(image), {},
                              {{{1.0f, 1.0f}, {0.5f, 0.5f}, {0.3f, 0.5f}, {0.25f, 0.25f}}}, {true, true, true, true});
  mtl::ScopedDispatchTrace trace;
  input->process();
  const auto records = trace.records(queue());
  ASSERT_EQ(records.size(), 4u);
  const ChannelsHolder& planes = *input->get_channels();
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const mtl::TracedDispatch& d = records[static_cast<std::size_t>(c)];
    EXPECT_EQ(d.function, "image_to_one_channel");
    EXPECT_EQ(d.buffer(split_abi::plane)->object, planes.at(c)->get_memory());
    EXPECT_EQ(d.buffer(split_abi::width)->value<int>(), static_cast<int>(planes.get_width(c)));
    EXPECT_EQ(d.buffer(split_abi::height)->value<int>(), static_cast<int>(planes.get_height(c)));
    EXPECT_EQ(d.buffer(split_abi::channel)->value<int>(), c);
    const std::vector<float> values = floats_of(*planes.at(c));
    const std::size_t w = planes.get_width(c);
    const std::size_t h = planes.get_height(c);
    // The covered source span is the source size divided by the plane size, not 1 / scale, because
    // each plane covers the whole image. For channel 3 the width is floor(10 × 0.25) = 2, so each
    // plane texel averages 10 / 2 = 5 source columns, not 4.
    const double fx = 10.0 / static_cast<double>(w);
    const double fy = 8.0 / static_cast<double>(h);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        EXPECT_NEAR(values[y * w + x], area_mean(image, c, x * fx, (x + 1) * fx, y * fy, (y + 1) * fy), 2e-6)
            << x << "," << y;
  }
  EXPECT_EQ(planes.get_width(2), 3u) << "10 × 0.3";
}

// Channel 2 has no plane, so the merge makes three dispatches and leaves its destination value
// untouched. Channels 0 and 3 come back exactly, and green comes back as its 4×2 plane stretched
// to 8×4.
TEST_F(ChannelsTest, MergeStretchesEachPlaneOverItsChannelAndKeepsTheOthers) {
  const Image image = random_image(8, 4, 7);
  const auto source = texture_of(image);
  const auto input = splitter(queue(), source, {}, {{{1.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.0f, 1.0f}}},
                              {true, true, false, true});
  input->process();
  // The destination is prefilled with distinct negative values, so any channel the merge skips, or
  // writes by mistake, shows up.
  const auto destination = texture_of(Image(8, 4, {-1.0f, -2.0f, -3.0f, -4.0f}));
  ChannelsOutput output(queue(), destination, input->get_channels(), {}, true);
  mtl::ScopedDispatchTrace trace;
  output.process();
  EXPECT_EQ(test::functions_of(trace.records(queue())).size(), 3u) << "no dispatch for the channel without a plane";

  const Image merged = image_of(*destination);
  const std::vector<float> green = floats_of(*input->get_channels()->at(1));
  test::Plane half(4, 2);
  half.values.assign(green.begin(), green.end());
  const test::Plane stretched = test::stretch(half, 8, 4);
  for (std::size_t y = 0; y < 4; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      EXPECT_EQ(merged.at(x, y).r, image.at(x, y).r);
      EXPECT_NEAR(merged.at(x, y).g, stretched.at(x, y), 1e-6);
      EXPECT_EQ(merged.at(x, y).b, -3.0f) << "kept";
      EXPECT_EQ(merged.at(x, y).a, image.at(x, y).a);
    }
  }
}

// Half-float texels take the merged channel eight at a time and the rest of a row one by one;
// the texels' other channels keep their bits.
TEST_F(ChannelsTest, AMergeIntoHalfFloatsWritesOnlyItsChannel) {
  const Image image = random_image(13, 3, 17);
  const Image kept = random_image(13, 3, 23);
  // One active channel at a time, so each pass merges exactly one channel into a texture whose
  // other three channels must keep their bits.
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    ChannelsDesc::Active active{};
    active[static_cast<std::size_t>(c)] = true;
    const auto input = splitter(queue(), texture_of(image, TextureDesc::rgba16float), {}, all_scales(1.0f), active);
    input->process();
    const auto destination = texture_of(kept, TextureDesc::rgba16float);
    ChannelsOutput(queue(), destination, input->get_channels(), {}, true).process();
    const Image merged = image_of(*destination);
    // Both references go through `rgba16float` themselves, so exact equality holds after
    // half-float rounding. The 13-texel width leaves a remainder of 5 after one group of 8.
    const Image expected = image_of(*texture_of(image, TextureDesc::rgba16float));
    const Image others = image_of(*texture_of(kept, TextureDesc::rgba16float));
    for (std::size_t y = 0; y < 3; ++y) {
      for (std::size_t x = 0; x < 13; ++x) {
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(merged.channel(x, y, k), (k == c ? expected : others).channel(x, y, k)) << x << "," << y << "," << k;
        }
      }
    }
  }
}

// The channels include a zero factor and a zero gain. The tolerance is relative above 1, so for
// 1000 it is 2e-6 × 1000 = 2e-3.
TEST_F(ChannelsTest, AMergeInTheReversedDirectionUndoesTheSplit) {
  Image image = random_image(16, 4, 11);
  image.at(3, 2) = {0.0f, -2.5f, 1000.0f, 1.0f};  // zero, negative and large values travel too
  ChannelsDesc::Transform transform;
  transform.factor = math::float4{6.35f, 12.75f, 0.0f, 1.0f};
  transform.gain = math::float4{1.0f, 2.0f, 3.0f, 0.0f};
  transform.channel_mask = math::uint4{1u, 1u, 1u, 1u};
  for (const int direction : {0, 1}) {
    SCOPED_TRACE(direction);
    transform.direction = direction;
    const auto input = splitter(queue(), texture_of(image), transform, all_scales(1.0f), {true, true, true, true});
    input->process();
    // Something happened in between: the split did transform the values.
    EXPECT_NE(floats_of(*input->get_channels()->at(0))[1], image.texels[1].r);
    ChannelsDesc::Transform back = transform;
    back.direction = reversed_direction(direction);
    const auto destination = desc(16, 4).make(queue());
    ChannelsOutput(queue(), destination, input->get_channels(), back, true).process();
    const Image merged = image_of(*destination);
    for (std::size_t i = 0; i < image.texels.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        const float expected = image.channel(i % 16, i / 16, c);
        EXPECT_NEAR(merged.channel(i % 16, i / 16, c), expected, 2e-6 * std::max(1.0f, std::fabs(expected))) << i;
      }
    }
  }
}

// Channel 1 is at half scale, so the two planes differ in size. That gives one split and one merge
// per channel instead of one combined dispatch. Channels 2 and 3 are inactive and get none.
TEST_F(ChannelsTest, EachDirectionBindsItsOwnSwitch) {
  const ChannelsDesc::Transform transform = merge_only_transform(math::uint4{1u, 0u, 1u, 1u});
  const auto source = desc(4, 4).make(queue());
  // Planes of two sizes: one split and one merge per channel.
  auto scales = all_scales(1.0f);
  scales[1] = {0.5f, 0.5f};
  const auto input = splitter(queue(), source, transform, scales, {true, true, false, false});
  mtl::ScopedDispatchTrace trace;
  input->process();
  // The merge reads from and writes to the texture it was split from; the checks below show the
  // same memory bound as both image and destination.
  ChannelsOutput(queue(), source, input->get_channels(), transform, true).process();
  const auto records = trace.records(queue());
  ASSERT_EQ(test::functions_of(records), (std::vector<std::string>{"image_to_one_channel", "image_to_one_channel",
                                                                   "one_channel_to_image", "one_channel_to_image"}));
  for (int c = 0; c < 2; ++c) {
    const mtl::TracedDispatch& split = records[static_cast<std::size_t>(c)];
    EXPECT_EQ(split.buffer(split_abi::factor)->value<float>(), transform.factor[c]);
    EXPECT_EQ(split.buffer(split_abi::gain)->value<float>(), transform.gain[c]);
    EXPECT_EQ(split.buffer(split_abi::enabled)->length, 1u) << "input disabled: a one-byte false";
    EXPECT_EQ(split.buffer(split_abi::enabled)->value<bool>(), false);
    EXPECT_EQ(split.buffer(split_abi::direction)->value<int>(), 0);
    EXPECT_EQ(split.buffer(split_abi::type)->value<int>(), 0);

    const mtl::TracedDispatch& merge = records[static_cast<std::size_t>(c + 2)];
    EXPECT_EQ(merge.texture(merge_abi::image)->object, source->get_memory());
    EXPECT_EQ(merge.texture(merge_abi::destination)->object, source->get_memory());
    EXPECT_EQ(merge.buffer(merge_abi::plane)->object, input->get_channels()->at(c)->get_memory());
    EXPECT_EQ(merge.buffer(merge_abi::channel)->value<int>(), c);
    EXPECT_EQ(merge.buffer(merge_abi::enabled)->length, 4u) << "output enabled: the mask as 32 bits";
    EXPECT_EQ(merge.buffer(merge_abi::enabled)->value<std::uint32_t>(), transform.channel_mask[c]);
  }
}

// Planes of one size: one split and one merge of every plane, the layout carrying each channel's
// transform with its switch as the one-channel functions read it (the mask's first byte).
TEST_F(ChannelsTest, PlanesOfOneSizeAreSplitAndMergedInOneDispatchEach) {
  const ChannelsDesc::Transform transform = merge_only_transform(math::uint4{1u, 0x100u, 1u, 1u});
  const auto source = desc(6, 4).make(queue());
  const auto input = splitter(queue(), source, transform, all_scales(0.5f), {true, true, false, false});
  mtl::ScopedDispatchTrace trace;
  input->process();
  ChannelsOutput(queue(), source, input->get_channels(), transform, true).process();
  const auto records = trace.records(queue());
  ASSERT_EQ(test::functions_of(records), (std::vector<std::string>{planes_abi::split_name, planes_abi::merge_name}));
  const ChannelsHolder& planes = *input->get_channels();
  const mtl::TracedDispatch& split = records[0];
  const mtl::TracedDispatch& merge = records[1];
  EXPECT_EQ(merge.texture(planes_abi::merge::image)->object, source->get_memory());
  EXPECT_EQ(merge.texture(planes_abi::merge::destination)->object, source->get_memory());
  for (const mtl::TracedDispatch* d : {&split, &merge}) {
    const bool is_split = d == &split;
    const std::uint32_t layout_index =
        is_split ? std::uint32_t{planes_abi::split::layout} : std::uint32_t{planes_abi::merge::layout};
    const auto layout = d->buffer(layout_index)->value<planes_abi::Layout>();
    EXPECT_EQ(layout.width, 3);
    EXPECT_EQ(layout.height, 2);
    for (std::uint32_t c = 0; c < 4; ++c) {
      SCOPED_TRACE(c);
      const std::uint32_t index = is_split ? planes_abi::split::plane(c) : planes_abi::merge::plane(c);
      // Channels 2 and 3 are inactive, so their plane slots are left unbound.
      if (c > 1) {
        EXPECT_FALSE(d->buffer(index)) << "no plane";
        continue;
      }
      ASSERT_TRUE(d->buffer(index));
      EXPECT_EQ(d->buffer(index)->object, planes.at(static_cast<int>(c))->get_memory());
      const shaders::abi::ChannelTransformRecord& t = layout.transform[c];
      EXPECT_EQ(t.factor, transform.factor[c]);
      EXPECT_EQ(t.gain, transform.gain[c]);
      EXPECT_EQ(t.direction, 0);
      EXPECT_EQ(t.type, 0);
      // Input disabled: off in the split; output enabled: the mask's first byte in the merge.
      EXPECT_EQ(t.enabled, is_split || c == 1 ? 0u : 1u);
    }
  }
}

// A merge with no holder, a merge with no destination, and a split with no source each return
// without dispatching anything.
TEST_F(ChannelsTest, WithoutHolderOrDestinationTheMergeDoesNothing) {
  const auto destination = desc(4, 4).make(queue());
  mtl::ScopedDispatchTrace trace;
  ChannelsOutput(queue(), destination, nullptr, {}, true).process();
  const auto planes = ChannelsHolder::Make(queue(), 4, 4, {true, true, true, true});
  ChannelsOutput(queue(), nullptr, planes, {}, true).process();
  ChannelsInput(queue(), nullptr, {}, all_scales(1.0f), {true, true, true, true}, true).process();
  EXPECT_TRUE(trace.records(queue()).empty());
}

}  // namespace
}  // namespace morvalen
