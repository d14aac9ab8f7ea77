/*
 * Tests for the dispatch trace. A ScopedDispatchTrace turns tracing on for its lifetime, and each
 * dispatch committed meanwhile is recorded with its function name, its queue, its threadgroup size
 * and every binding. Textures and buffers are looked up by place in separate tables, and bytes
 * bindings keep a copy of their value. When the scope ends, tracing stops and the recorded
 * dispatches are dropped.
 */
#include <gtest/gtest.h>

#include "MtlFixture.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/Pass.h"

namespace morvalen::mtl {
namespace {

using DispatchTraceTest = test::MtlTest;
namespace pass_abi = shaders::abi::pass;

// The trace records what is bound, read by the function or not: two places the pass does not read.
constexpr std::uint32_t extra_buffer = 2;
constexpr std::uint32_t extra_bytes = 3;

TEST_F(DispatchTraceTest, RecordsEachDispatchWithItsBindings) {
  const auto source = texture(PixelFormat::rgba16_float, 20, 10);
  const auto target = texture(PixelFormat::rgba32_float, 20, 10);
  const auto weights = device->new_buffer(64, 0);
  // Encodes one dispatch that binds two textures, a buffer at offset 16 and 4 bytes of scale, then
  // commits it.
  const auto run = [&] {
    auto buffer = queue->command_buffer();
    auto& encoder = buffer->compute_command_encoder();
    encoder.set_compute_pipeline_state(pipeline(pass_abi::name));
    encoder.set_texture(source.get(), pass_abi::source);
    encoder.set_texture(target.get(), pass_abi::destination);
    encoder.set_buffer(weights.get(), 16, extra_buffer);
    const float scale = 2.5f;
    encoder.set_bytes(&scale, sizeof(scale), extra_bytes);
    encoder.dispatch_threadgroups({1, 1, 1}, {32, 32, 1});
    encoder.end_encoding();
    buffer->commit();
  };

  run();  // not traced: the trace is off by default
  ScopedDispatchTrace trace;
  // Only this second run falls inside the trace, which is why exactly one record is expected.
  run();
  const auto records = trace.records();
  ASSERT_EQ(records.size(), 1u);
  const TracedDispatch& dispatch = records.front();
  EXPECT_EQ(dispatch.function, "kernel_morvalen_pass");
  EXPECT_EQ(dispatch.command_queue, queue.get());
  EXPECT_EQ(dispatch.threads_per_threadgroup.width, 32u);
  // Four bindings: two textures, one buffer and one set_bytes value.
  EXPECT_EQ(dispatch.bindings.size(), 4u);
  ASSERT_NE(dispatch.texture(pass_abi::source), nullptr);
  EXPECT_EQ(dispatch.texture(pass_abi::source)->object, source.get());
  EXPECT_EQ(dispatch.texture(pass_abi::source)->size.width, 20u);
  EXPECT_EQ(dispatch.texture(pass_abi::source)->size.height, 10u);
  EXPECT_EQ(dispatch.texture(pass_abi::source)->pixel_format, PixelFormat::rgba16_float);
  EXPECT_EQ(dispatch.texture(pass_abi::destination)->object, target.get());
  EXPECT_EQ(dispatch.buffer(extra_buffer)->kind, TracedBinding::Kind::buffer);
  EXPECT_EQ(dispatch.buffer(extra_buffer)->object, weights.get());
  EXPECT_EQ(dispatch.buffer(extra_bytes)->kind, TracedBinding::Kind::bytes);
  // value<float>() reads back the bytes copied by set_bytes, after the local scale has gone out of
  // scope.
  EXPECT_EQ(dispatch.buffer(extra_bytes)->value<float>(), 2.5f);
  EXPECT_EQ(dispatch.texture(extra_buffer), nullptr) << "textures and buffers have places of their own";
  const auto other = device->new_command_queue();
  // records(queue) keeps only that queue's dispatches, so a queue that never dispatched gets none.
  EXPECT_TRUE(trace.records(other.get()).empty());
}

TEST_F(DispatchTraceTest, StopsWithItsScope) {
  { ScopedDispatchTrace trace; }
  // Ending the scope both turns tracing off and clears the static records.
  EXPECT_FALSE(DispatchTrace::active());
  EXPECT_TRUE(DispatchTrace::records().empty());
}

}  // namespace
}  // namespace morvalen::mtl
