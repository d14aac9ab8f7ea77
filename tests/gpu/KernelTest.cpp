/*
 * Drives Kernel and Function over the test library's shaders on the fixture's queue, recording
 * each dispatch with mtl::ScopedDispatchTrace to read back the textures, buffers and grid it was
 * given. A Kernel binds its optional source and destination textures, then lets setup_block bind
 * its own arguments, and takes its grid from its textures or, with neither, from an overridden
 * get_encoder_size. The fixture queue's counters of waits, commits and abandoned encoders show
 * whether process waited, committed or left an encoder open. Function is checked through execute
 * with a ready layout, and Command through make_texture's choice of type and format.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "GpuFixture.h"
#include "gpu/Kernel.h"
#include "mtl/DispatchTrace.h"
#include "support/TestShaderContracts.h"

namespace morvalen {
namespace {

using KernelTest = test::GpuTest;
namespace nothing_abi = shaders::abi::test_library::nothing;

// A kernel binds its source first, at 0; its own arguments go after the two textures.
constexpr std::uint32_t source_index = 0;
constexpr int own_index = 2;

// A kernel over the test library's function that does nothing, to watch bindings and grids.
std::shared_ptr<Kernel> watched(const void* queue, const std::shared_ptr<TextureHolder>& source,
                                const std::shared_ptr<TextureHolder>& destination) {
  return std::make_shared<Kernel>(queue, nothing_abi::name, source, destination, Command::WAIT_UNTIL_COMPLETED,
                                  test::test_library_path);
}

// One binding layout: which textures the kernel gets, the slot the destination must land in (-1
// when there is none) and the expected grid width.
struct BindingCase {
  bool source;
  bool destination;
  int destination_index;
  std::size_t grid_width;  // threads; the destination is 64 wide, the source 100
};

TEST_F(KernelTest, BindsSourceThenDestinationAndTakesTheGridFromTheDestination) {
  const auto source = desc(100, 50).make(queue());
  const auto destination = desc(64, 64).make(queue());
  // With both textures the destination follows the source at 1; without a source it moves to 0;
  // without a destination the grid comes from the 100-wide source and is rounded up to whole
  // threadgroups, 128 threads.
  const BindingCase cases[] = {{true, true, 1, 64}, {false, true, 0, 64}, {true, false, -1, 128}};
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << c.destination);
    const auto kernel = watched(queue(), c.source ? source : nullptr, c.destination ? destination : nullptr);
    // setup_block runs with the textures already bound and adds its own argument; whatever size it
    // returns, the grid still comes from the textures.
    kernel->setup_block = [](CommandEncoder& encoder) {
      encoder.set(7, own_index);
      return CommandEncoder::Size{1, 1, 1};  // ignored
    };
    mtl::ScopedDispatchTrace trace;
    kernel->process();
    const auto records = trace.records(queue());
    ASSERT_EQ(records.size(), 1u);
    const mtl::TracedDispatch& dispatch = records[0];
    if (c.source) {
      ASSERT_NE(dispatch.texture(source_index), nullptr);
      EXPECT_EQ(dispatch.texture(source_index)->object, source->get_memory());
    }
    if (c.destination) {
      ASSERT_NE(dispatch.texture(c.destination_index), nullptr);
      EXPECT_EQ(dispatch.texture(c.destination_index)->object, destination->get_memory());
    }
    EXPECT_EQ(dispatch.buffer(own_index)->value<int>(), 7);
    // The grid is measured as threadgroups times threads per group, so rounding up to whole groups
    // shows: 64 stays 64, 100 becomes 128.
    EXPECT_EQ(dispatch.threadgroups.width * dispatch.threads_per_threadgroup.width, c.grid_width);
  }
}

TEST_F(KernelTest, WithoutTexturesTheGridMustBeDefined) {
  const auto kernel = watched(queue(), nullptr, nullptr);
  try {
    kernel->process();
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "get_encoder_size must be defined for kernel: kernel_test_nothing");
  }

  struct Sized : Kernel {
    using Kernel::Kernel;
    CommandEncoder::Size get_encoder_size() const override { return {40, 3, 1}; }
  };
  // The overridden size 40×3×1 becomes the grid; 40 threads across take two threadgroups.
  Sized sized(queue(), "kernel_test_nothing", nullptr, nullptr, false, test::test_library_path);
  mtl::ScopedDispatchTrace trace;
  sized.process();
  EXPECT_EQ(trace.records(queue()).at(0).threadgroups.width, 2u);
}

// An exception inside the binding code leaves no encoder open and the queue usable.
TEST_F(KernelTest, AnExceptionWhileBindingLeavesNoEncoderOpen) {
  const auto destination = desc(8, 8).make(queue());
  const auto kernel = watched(queue(), nullptr, destination);
  // setup_block is handed a live encoder, so throwing from it tests the clean-up of an encoder in
  // use.
  kernel->setup_block = [](CommandEncoder&) -> CommandEncoder::Size { throw std::invalid_argument("bad argument"); };
  mtl::ScopedDispatchTrace trace;
  EXPECT_THROW(kernel->process(), std::invalid_argument);
  EXPECT_THROW(watched(queue(), nullptr, nullptr)->process(), std::runtime_error);  // get_encoder_size
  // Neither failure abandons an encoder or commits a command buffer.
  EXPECT_EQ(metal_queue().abandoned_encoder_count(), 0u);
  EXPECT_EQ(metal_queue().committed_count(), 0u);
  // Cleared, setup_block is skipped and the same kernel dispatches once with just its destination,
  // so the queue still works.
  kernel->setup_block = nullptr;
  kernel->process();
  EXPECT_EQ(trace.records(queue()).size(), 1u);
}

TEST_F(KernelTest, ProcessWithTexturesGoesThroughTheVirtualSetters) {
  struct Counting : Kernel {
    using Kernel::Kernel;
    void process() override { ++runs; }
    int runs = 0;
  };
  Counting kernel(queue(), "kernel_test_nothing", nullptr, nullptr, false, test::test_library_path);
  const auto a = desc(4, 4).make(queue());
  const auto b = desc(4, 4).make(queue());
  // The two-texture overload sets source and destination through the setters and then calls the
  // virtual process once, here Counting's.
  kernel.Kernel::process(a, b);
  EXPECT_EQ(kernel.runs, 1);
  EXPECT_EQ(kernel.get_source(), a);
  EXPECT_EQ(kernel.get_destination(), b);
}

TEST_F(KernelTest, WaitsOnlyWhenItsFlagIsSet) {
  const auto destination = desc(8, 8).make(queue());
  const auto kernel = watched(queue(), nullptr, destination);
  // Off after construction, even though watched passes WAIT_UNTIL_COMPLETED.
  EXPECT_FALSE(kernel->get_wait_completed());
  kernel->process();
  EXPECT_EQ(metal_queue().waited_count(), 0u);
  kernel->set_wait_completed(true);  // changes nothing
  EXPECT_FALSE(kernel->get_wait_completed());
  kernel->process();
  EXPECT_EQ(metal_queue().waited_count(), 0u);
  // Only enable_wait_completed turns waiting on; of the three commits only this last one is waited
  // for.
  kernel->enable_wait_completed(true);
  kernel->process();
  EXPECT_EQ(metal_queue().waited_count(), 1u);
  EXPECT_EQ(metal_queue().committed_count(), 3u);
}

TEST_F(KernelTest, FunctionExecuteWithAReadyLayout) {
  Function function(queue(), "kernel_test_nothing", false, test::test_library_path);
  mtl::ScopedDispatchTrace trace;
  function.execute(function.ask_compute_size(64, 64, 1), nullptr);  // an empty block does nothing
  EXPECT_TRUE(trace.records(queue()).empty());
  function.execute(function.ask_compute_size(64, 64, 1),
                   [](CommandEncoder& encoder) { encoder.set(1.5f, nothing_abi::unused); });
  ASSERT_EQ(trace.records(queue()).size(), 1u);
  // The 64-wide layout spans two threadgroups.
  EXPECT_EQ(trace.records(queue())[0].threadgroups.width, 2u);
  // The one-argument execute invokes its block unchecked, so an empty std::function throws
  // bad_function_call instead of being skipped as the null block above is.
  EXPECT_THROW(function.execute(std::function<CommandEncoder::Size(CommandEncoder&)>()), std::bad_function_call);
  EXPECT_EQ(function.get_library_path(), test::test_library_path);
  EXPECT_EQ(function.get_arg_list().size(), 1u);
}

TEST_F(KernelTest, MakeTextureChoosesTypeAndFormatBySize) {
  Command command(queue(), false);
  struct Case {
    std::size_t width, height, depth;
    TextureDesc::Type type;
    TextureDesc::PixelFormat format;
  };
  // Depth above 1 gives a 3D rgba16float texture even when height is 1 (8×1×2); height and depth
  // of 1 give 1D, anything else 2D, both rgba32float.
  const Case cases[] = {{256, 1, 1, TextureDesc::type_1d, TextureDesc::rgba32float},
                        {33, 33, 33, TextureDesc::type_3d, TextureDesc::rgba16float},
                        {64, 64, 1, TextureDesc::type_2d, TextureDesc::rgba32float},
                        {8, 1, 2, TextureDesc::type_3d, TextureDesc::rgba16float}};
  for (const Case& c : cases) {
    const auto texture = command.make_texture(c.width, c.height, c.depth);
    const TextureDesc d = texture->get_desc();
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.pixel_format, c.format);
    EXPECT_EQ(d.channels, 4u);
    EXPECT_EQ(d.mem_flags, MemoryDesc::read_write);
    EXPECT_TRUE(d.label.empty());
  }
  // Limits of the fixture's default device: 2D textures up to 16384 wide, 3D up to 2048 deep.
  EXPECT_EQ(command.get_texture_info(TextureDesc::type_2d).max_width, 16384u);
  EXPECT_EQ(command.get_texture_info(TextureDesc::type_3d).max_depth, 2048u);
}

}  // namespace
}  // namespace morvalen
