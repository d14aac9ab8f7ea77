/*
 * Binds arguments that the filter code never passes to single GPU functions. These include unknown
 * modes, off-axis or extreme directions, weight ranges outside their buffer, mismatched sizes or
 * formats, and one texture used as both input and output. For each case the function's stderr log
 * must contain its message. Every case writes, if at all, into the same 4 × 4 texture b, and b
 * must end as all zeros. The last test gives the warp kernel a singular matrix and checks that the
 * destination comes out zeroed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FilterTesting.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "shaders/abi/filters/Blend.h"
#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/abi/filters/Morphology.h"
#include "shaders/abi/filters/Rotate90.h"
#include "shaders/abi/filters/Warp.h"

namespace morvalen {
namespace {

using FunctionArgumentTest = test::FilterTest;

// Arguments that other callers might bind and the kernels never do: the functions refuse them
// and fail their dispatch with a message rather than read or write out of bounds.
TEST_F(FunctionArgumentTest, FunctionsRefuseArgumentsOutsideTheirTables) {
  // a is the input of every case, b the destination or output that must stay zero, and overlay the
  // blend's second image.
  const auto a = filled(4, 4, 1.0f);
  // b is made from a descriptor only; the final check expects its components to read back as zero.
  const auto b = desc(4, 4).make(queue());
  const auto overlay = filled(4, 4, 2.0f);
  struct Case {
    const char* function;
    std::function<void(CommandEncoder&)> bind;
    const char* message;
  };
  // Builds a binder for kernel_blend with valid textures and opacity, where only the mode and
  // interpolation vary. mode and interpolation are captured by value because the binder outlives
  // this call.
  const auto blend = [&](int mode, int interpolation) {
    namespace blend_abi = shaders::abi::blend;
    return [&, mode, interpolation](CommandEncoder& encoder) {
      encoder.set(a, blend_abi::source);
      encoder.set(b, blend_abi::destination);
      encoder.set(overlay, blend_abi::overlay);
      encoder.set(false, blend_abi::has_mask);
      encoder.set(0.5f, blend_abi::opacity);
      encoder.set(mode, blend_abi::mode);
      encoder.set(interpolation, blend_abi::interpolation);
    };
  };
  // Builds a binder for the morphology kernels with size 1; the output texture and direction vary
  // per case.
  const auto morphology = [&](const std::shared_ptr<TextureHolder>& output, math::int2 direction) {
    namespace morph_abi = shaders::abi::morphology;
    return [&, output, direction](CommandEncoder& encoder) {
      encoder.set(a, morph_abi::input);
      encoder.set(output, morph_abi::output);
      // Size 1, so only the direction or the texture pairing can be at fault.
      encoder.set(1, morph_abi::size);
      encoder.set(direction, morph_abi::direction);
    };
  };
  // Three weights only: a row range of three taps starting at 1 or −1 runs past the buffer's start
  // or end.
  const auto weights = MemoryHolder::Make(queue(), std::vector<float>{0.25f, 0.5f, 0.25f}.data(), 3 * sizeof(float),
                                          MemoryDesc::read_write);
  // The one-pass convolution of red with three row taps from `first` and three column taps.
  const auto one_pass = [&](const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& output,
                            int first) {
    namespace one_pass_abi = shaders::abi::convolve_channels;
    // Builds a binder for convolve_channels that gives red three row and three column taps from
    // index first.
    return [&, source, output, first](CommandEncoder& encoder) {
      // Value-initialised, so every channel other than red has zero taps.
      one_pass_abi::Channels channels{};
      channels.channel[0].row_first = first;
      channels.channel[0].row_count = 3;
      channels.channel[0].column_count = 3;
      encoder.set(source, one_pass_abi::source);
      encoder.set(output, one_pass_abi::destination);
      encoder.set(weights, one_pass_abi::weights);
      encoder.set(&channels, sizeof(channels), one_pass_abi::channels);
      encoder.set(0, one_pass_abi::edge_mode);
    };
  };
  // wide is 5 × 4 against the 4 × 4 textures, for the size-mismatch cases.
  const auto wide = desc(5, 4).make(queue());
  // The merge of every plane: red's 4 x 4 plane from `image` into `destination`.
  const auto plane = MemoryHolder::Make(queue(), std::vector<float>(16, 0.5f).data(), 16 * sizeof(float),
                                        MemoryDesc::read_write);
  // Builds a binder for channel_planes_to_image that merges one 4 × 4 plane of 0.5s into red. It
  // takes the image to read the other channels from and a destination.
  const auto merge_planes = [&](const std::shared_ptr<TextureHolder>& image,
                                const std::shared_ptr<TextureHolder>& destination) {
    namespace planes_abi = shaders::abi::channel_planes;
    return [&, image, destination](CommandEncoder& encoder) {
      planes_abi::Layout layout{};
      layout.width = 4;
      layout.height = 4;
      encoder.set(image, planes_abi::merge::image);
      encoder.set(destination, planes_abi::merge::destination);
      encoder.set(&layout, sizeof(layout), planes_abi::merge::layout);
      encoder.set(plane, planes_abi::merge::plane(0));
    };
  };
  // halves differs in format from b, and bytes is an 8-bit format that the plane merge does not
  // accept.
  const auto halves = desc(4, 4, TextureDesc::rgba16float).make(queue());
  const auto bytes = desc(4, 4, TextureDesc::rgba8).make(queue());

  // The two morphology directions use the lowest int, written as −2147483647 − 1 because
  // 2147483648 does not fit in an int. The direction is reported exactly in the message.
  const Case cases[] = {
      {"kernel_blend", blend(0, 3),
       "kernel_blend: resampling mode 3 is not 0 (bilinear), 1 (bicubic) or 2 (box average)"},
      {"kernel_blend", blend(7, 1), "kernel_blend: blending mode 7 is not 0 (normal), 1 (add) or 2 (multiply)"},
      {"kernel_dilate", morphology(b, {1, 1}), "kernel_dilate: direction (1, 1) is not along one axis"},
      {"kernel_dilate", morphology(b, {-2147483647 - 1, 0}),
       "kernel_dilate: direction (-2147483648, 0) is not along one axis"},
      {"kernel_erode", morphology(b, {0, -2147483647 - 1}),
       "kernel_erode: direction (0, -2147483648) is not along one axis"},
      {"kernel_erode", morphology(a, {0, 1}), "kernel_erode: the input and the output are the same texture"},
      {"kernel_convolve_channels", one_pass(a, b, 1), "row weights 1 + 3 do not fit a buffer of 3 weights"},
      {"kernel_convolve_channels", one_pass(a, b, -1), "row weights -1 + 3 do not fit a buffer of 3 weights"},
      {"kernel_convolve_channels", one_pass(wide, b, 0),
       "the source and destination must be single images of the same size"},
      {"kernel_convolve_channels", one_pass(b, b, 0), "the source and destination must be different textures"},
      {"channel_planes_to_image", merge_planes(halves, b), "the image and destination formats differ"},
      {"channel_planes_to_image", merge_planes(bytes, bytes),
       "the planes are merged into half-float or float texels only"},
      {"channel_planes_to_image", merge_planes(wide, b), "the read and written images differ in size"},
      {"kernel_rotate90",
       [&](CommandEncoder& encoder) {
         namespace rotate90_abi = shaders::abi::rotate90;
         encoder.set(a, rotate90_abi::source);
         encoder.set(b, rotate90_abi::destination);
         // Only the rotate90 mode is out of range here; source and destination are valid.
         encoder.set(3, rotate90_abi::mode);
       },
       "kernel_rotate90: mode 3 is not 0, 1 or 2"},
  };
  // Each case gets its own Function; its stderr is captured around the dispatch and searched for
  // the case's message.
  for (const Case& c : cases) {
    Function function(queue(), c.function, true, "");
    testing::internal::CaptureStderr();
    function.execute([&](CommandEncoder& encoder) {
      c.bind(encoder);
      // Every case dispatches a 4 × 4 × 1 grid, one thread per texel of the small textures.
      return CommandEncoder::Size{4, 4, 1};
    });
    const std::string log = testing::internal::GetCapturedStderr();
    // A substring match, so the messages may carry more text around the expected words.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  // Checked once after all cases: no refused dispatch wrote any component of b.
  EXPECT_EQ(contents(*b), std::vector<float>(4 * 4 * 4, 0.0f));
}

// A singular matrix maps the whole picture onto a line: nothing of it is drawn.
TEST_F(FunctionArgumentTest, ASingularWarpDrawsNothing) {
  // The destination starts at 5, so any texel left untouched would show through.
  const auto source = filled(4, 4, 1.0f);
  const auto destination = filled(4, 4, 5.0f);
  // The first two rows are equal, so the determinant is zero and the matrix maps the plane onto a
  // line.
  const float singular[9] = {1, 1, 0, 1, 1, 0, 0, 0, 1};
  const auto matrix = MemoryHolder::Make(queue(), singular, sizeof(singular), MemoryDesc::read_write);
  Function(queue(), "kernel_warp", true, "").execute([&](CommandEncoder& encoder) {
    encoder.set(source, shaders::abi::warp::source);
    encoder.set(destination, shaders::abi::warp::destination);
    encoder.set(matrix, shaders::abi::warp::matrix);
    return CommandEncoder::Size{4, 4, 1};
  });
  // Every component ends as 0, so the kernel writes each texel and none of them takes a source
  // value.
  EXPECT_EQ(contents(*destination), std::vector<float>(4 * 4 * 4, 0.0f));
}

}  // namespace
}  // namespace morvalen
