/*
 * Checks how CommandEncoder hands values, stream spaces and threadgroup sizes to the GPU. Each
 * value form is bound on a real Metal encoder during a traced dispatch of a kernel that reads
 * nothing, and the trace's buffer bytes are compared with hand-written bytes. A back-end-free
 * RecordingEncoder shows what the base class passes to set(bytes) for a stream space, the packed
 * form, while the Metal encoder passes a larger image. The remaining tests check the threadgroup
 * layout worked out from each pipeline's limits, and that an encoder built only for size questions
 * throws on every binding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "GpuFixture.h"
#include "common/StreamSpace.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/metal/CommandEncoder.h"
#include "mtl/Device.h"
#include "mtl/DispatchTrace.h"

namespace morvalen {
namespace {

using CommandEncoderTest = test::GpuTest;

// kernel_test_nothing reads nothing: values bound to it may take any place.
constexpr int any_index = 3;

// Copies std::byte data into uint8_t so that EXPECT_EQ can compare it with expected bytes written
// as integer lists.
std::vector<std::uint8_t> as_bytes(const std::vector<std::byte>& bytes) {
  std::vector<std::uint8_t> result(bytes.size());
  std::memcpy(result.data(), bytes.data(), bytes.size());
  return result;
}

// Concatenates the host's in-memory bytes of each value: le_bytes<float>({1, 2, 3}) gives 12
// bytes, with no gap between elements.
template <typename T>
std::vector<std::uint8_t> le_bytes(std::initializer_list<T> values) {
  std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// The bytes that one set(value, index) binds on the Metal encoder.
struct ValueCase {
  // Label shown by SCOPED_TRACE when this case fails.
  const char* what;
  // The set(value, any_index) call under test.
  std::function<void(CommandEncoder&)> bind;
  // The exact contents expected in the buffer at any_index. Its length is part of the check, so
  // padding would fail.
  std::vector<std::uint8_t> bytes;
};

// Each case is one dispatch under a single trace, so records[i] belongs to cases[i].
TEST_F(CommandEncoderTest, ValuesBindTheirOwnBytesUnpadded) {
  math::float3x3 matrix;
  // Column-major fill: i = 5 gives row 2, column 1, value 5 = 3·1 + 2. The expected bytes are the
  // 9 floats in storage order, 36 bytes in all.
  for (int i = 0; i < 9; ++i) matrix(i % 3, i / 3) = static_cast<float>(i);  // element (r, c) = 3c + r
  math::bool3 flags;
  flags = {1, 0, 1};
  // Signed and unsigned integers appear low byte first: short −2 is 0xFFFE, stored FE FF, and 513
  // is 0x0201, stored 01 02. Three-element vectors take 3 elements' worth of bytes, not 4.
  const std::vector<ValueCase> cases = {
      {"bool", [](CommandEncoder& e) { e.set(true, any_index); }, {1}},
      {"short", [](CommandEncoder& e) { e.set(short(-2), any_index); }, {0xFE, 0xFF}},
      {"char", [](CommandEncoder& e) { e.set('A', any_index); }, {0x41}},
      {"unsigned short", [](CommandEncoder& e) { e.set(static_cast<unsigned short>(513), any_index); }, {0x01, 0x02}},
      {"int", [](CommandEncoder& e) { e.set(-1, any_index); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"float", [](CommandEncoder& e) { e.set(1.0f, any_index); }, le_bytes<float>({1.0f})},
      {"float3",
       [](CommandEncoder& e) {
         e.set(math::float3{1.0f, 2.0f, 3.0f}, any_index);
       },
       le_bytes<float>({1, 2, 3})},
      {"float4",
       [](CommandEncoder& e) {
         e.set(math::float4{1.0f, 2.0f, 3.0f, 4.0f}, any_index);
       },
       le_bytes<float>({1, 2, 3, 4})},
      {"int2",
       [](CommandEncoder& e) {
         e.set(math::int2{1, -1}, any_index);
       },
       le_bytes<std::int32_t>({1, -1})},
      {"uint3",
       [](CommandEncoder& e) {
         e.set(math::uint3{7, 8, 9}, any_index);
       },
       le_bytes<std::uint32_t>({7, 8, 9})},
      {"float3x3", [&](CommandEncoder& e) { e.set(matrix, any_index); }, le_bytes<float>({0, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"float2x2", [](CommandEncoder& e) { e.set(math::float2x2(arma::fill::eye), any_index); },
       le_bytes<float>({1, 0, 0, 1})},
      {"bool3", [&](CommandEncoder& e) { e.set(flags, any_index); }, {1, 0, 1}},
  };
  Function function(queue(), "kernel_test_nothing", true, test::test_library_path);
  mtl::ScopedDispatchTrace trace;
  for (const ValueCase& c : cases) {
    function.execute([&](CommandEncoder& encoder) {
      c.bind(encoder);
      // A 1 × 1 × 1 grid is enough, because only what gets bound is checked, not any work done.
      return CommandEncoder::Size{1, 1, 1};
    });
  }
  const auto records = trace.records(queue());
  // A case that failed to dispatch would shift every later index, so the count is checked first.
  ASSERT_EQ(records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // ASSERT ends this iteration before a null buffer could be dereferenced.
    ASSERT_NE(records[i].buffer(any_index), nullptr);
    EXPECT_EQ(as_bytes(records[i].buffer(any_index)->bytes), cases[i].bytes);
  }
}

// The encoder without a back end: records what its value forms hand to set(bytes).
class RecordingEncoder : public CommandEncoder {
public:
  // Sizes do not matter here, so this encoder returns zero and an empty layout.
  std::size_t get_block_max_size() const override { return 0; }
  ComputeSize ask_compute_size(std::size_t, std::size_t, std::size_t) const override { return {}; }
  void set(const std::shared_ptr<TextureHolder>&, int) override {}
  void set(const std::shared_ptr<MemoryHolder>&, int) override {}
  // The only override that stores anything. The value forms of set funnel into it, and each call
  // replaces what was bound before.
  void set(const void* bytes, std::size_t length, int) override {
    bound.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + length);
  }
  using CommandEncoder::set;
  std::vector<std::uint8_t> bound;
};

TEST_F(CommandEncoderTest, StreamSpaceBindsTheMetalImageOrThePackedForm) {
  // Moving one forward-matrix element away from identity gives a value whose position can be found
  // in both forms.
  _MVLN_StreamSpace_ space = stream_space_identity();
  space.type = MVLN_StreamSpace_Type_Camera;
  space.transform_func.cs_forward_matrix(1, 0) = 0.5f;

  RecordingEncoder packed;
  packed.set(space, any_index);
  const auto expected_packed = stream_space_packed_argument(space);
  // The packed form is 236 bytes and must match stream_space_packed_argument byte for byte.
  ASSERT_EQ(packed.bound.size(), 236u);
  EXPECT_EQ(std::memcmp(packed.bound.data(), expected_packed.data(), 236), 0);

  Function function(queue(), "kernel_test_nothing", true, test::test_library_path);
  mtl::ScopedDispatchTrace trace;
  function.execute([&](CommandEncoder& encoder) {
    encoder.set(space, any_index);
    return CommandEncoder::Size{1, 1, 1};
  });
  const auto image = trace.records().at(0).buffer(any_index)->bytes;
  const auto expected_image = stream_space_metal_argument(space);
  // On Metal the same stream space is bound as a 480-byte image instead.
  ASSERT_EQ(image.size(), 480u);
  EXPECT_EQ(std::memcmp(image.data(), expected_image.data(), 480), 0);
  float second;
  // Element (1, 0) is second in column-major order, so it sits at 80 + 1 · 4 = 84.
  std::memcpy(&second, image.data() + 84, sizeof(second));  // forward matrix elements start at 80
  EXPECT_EQ(second, 0.5f);
}

// One threadgroup-layout question: the kernel, the grid asked for, and the expected threads per
// group, group counts and total count.
struct SizeCase {
  const char* kernel;
  CommandEncoder::Size grid;
  CommandEncoder::Size threads;
  CommandEncoder::Size groups;
  std::size_t count;
};

TEST_F(CommandEncoderTest, ThreadgroupLayoutFollowsThePipelineLimits) {
  // Groups are the grid divided by threads per group, rounded up on each axis. 1920 / 32 = 60 and
  // 1080 / 32 = 33.75, giving 60 × 34 = 2040. For 100 × 100 with 16 × 64 threads, 7 × 2 = 14. For
  // the 33 × 33 × 5 grid the expected count is 2 × 2 = 4, with no factor taken from depth. An
  // empty grid gives no groups.
  const SizeCase cases[] = {
      {"kernel_test_nothing", {1920, 1080, 1}, {32, 32, 1}, {60, 34, 1}, 2040},
      {"kernel_test_group_256_32", {100, 10, 1}, {32, 8, 1}, {4, 2, 1}, 8},
      {"kernel_test_group_1024_64", {100, 100, 1}, {16, 64, 1}, {7, 2, 1}, 14},
      {"kernel_test_nothing", {33, 33, 5}, {32, 32, 1}, {2, 2, 5}, 4},
      {"kernel_test_nothing", {0, 0, 1}, {32, 32, 1}, {0, 0, 1}, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kernel << " " << c.grid.width << "x" << c.grid.height);
    Function function(queue(), c.kernel, false, test::test_library_path);
    const CommandEncoder::ComputeSize size = function.ask_compute_size(c.grid);
    EXPECT_EQ(size.threads_per_threadgroup.width, c.threads.width);
    EXPECT_EQ(size.threads_per_threadgroup.height, c.threads.height);
    // The depth of a threadgroup is always 1 in these cases.
    EXPECT_EQ(size.threads_per_threadgroup.depth, 1u);
    EXPECT_EQ(size.threadgroups.width, c.groups.width);
    EXPECT_EQ(size.threadgroups.height, c.groups.height);
    EXPECT_EQ(size.threadgroups.depth, c.groups.depth);
    EXPECT_EQ(size.threadgroup_count, c.count);
  }
  Function narrow(queue(), "kernel_test_group_256_32", false, test::test_library_path);
  EXPECT_EQ(narrow.get_block_max_size(), 256u);
}

// With a null command encoder, size questions are still answered from the pipeline, but every
// binding throws.
TEST_F(CommandEncoderTest, AnEncoderForSizeQuestionsRefusesEveryBinding) {
  const auto function = device->new_default_library()->new_function_with_name("kernel_morvalen_pass");
  const auto pipeline = device->new_compute_pipeline_state(function, 0, nullptr);
  metal::CommandEncoder encoder(nullptr, *pipeline, nullptr);
  EXPECT_EQ(encoder.get_block_max_size(), 1024u);
  EXPECT_EQ(encoder.ask_compute_size(64, 64, 1).threadgroup_count, 4u);
  // Returns the runtime_error's text, or "nothing thrown", so a missing throw fails the comparison
  // instead of passing silently. Other exception types propagate.
  const auto message_of = [](auto call) {
    try {
      call();
    } catch (std::runtime_error const& e) {
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  };
  EXPECT_EQ(message_of([&] { encoder.set(std::shared_ptr<TextureHolder>(), any_index); }),
            "Unable to pass texture to null kernel");
  EXPECT_EQ(message_of([&] { encoder.set(std::shared_ptr<MemoryHolder>(), any_index); }),
            "Unable to pass buffer to null kernel");
  // Float, matrix and stream-space values all reach set(bytes), so they share the bytes message.
  EXPECT_EQ(message_of([&] { encoder.set(2.0f, any_index); }), "Unable to pass bytes to null kernel");
  EXPECT_EQ(message_of([&] { encoder.set(math::float4x4(arma::fill::eye), any_index); }),
            "Unable to pass bytes to null kernel");
  EXPECT_EQ(message_of([&] { encoder.set(stream_space_identity(), any_index); }),
            "Unable to pass bytes to null kernel");
}

}  // namespace
}  // namespace morvalen
