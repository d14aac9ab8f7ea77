#include <gtest/gtest.h>

#include "MtlFixture.h"
#include "mtl/DispatchTrace.h"

namespace morvalen::mtl {
namespace {

using DispatchTraceTest = test::MtlTest;

TEST_F(DispatchTraceTest, RecordsEachDispatchWithItsBindings) {
  const auto source = texture(PixelFormat::rgba16_float, 20, 10);
  const auto target = texture(PixelFormat::rgba32_float, 20, 10);
  const auto weights = device->new_buffer(64, 0);
  const auto run = [&] {
    auto buffer = queue->command_buffer();
    auto& encoder = buffer->compute_command_encoder();
    encoder.set_compute_pipeline_state(pipeline("kernel_morvalen_pass"));
    encoder.set_texture(source.get(), 0);
    encoder.set_texture(target.get(), 1);
    encoder.set_buffer(weights.get(), 16, 2);
    const float scale = 2.5f;
    encoder.set_bytes(&scale, sizeof(scale), 3);
    encoder.dispatch_threadgroups({1, 1, 1}, {32, 32, 1});
    encoder.end_encoding();
    buffer->commit();
  };

  run();  // not traced: the trace is off by default
  ScopedDispatchTrace trace;
  run();
  const auto records = trace.records();
  ASSERT_EQ(records.size(), 1u);
  const TracedDispatch& dispatch = records.front();
  EXPECT_EQ(dispatch.function, "kernel_morvalen_pass");
  EXPECT_EQ(dispatch.command_queue, queue.get());
  EXPECT_EQ(dispatch.threads_per_threadgroup.width, 32u);
  EXPECT_EQ(dispatch.bindings.size(), 4u);
  ASSERT_NE(dispatch.texture(0), nullptr);
  EXPECT_EQ(dispatch.texture(0)->object, source.get());
  EXPECT_EQ(dispatch.texture(0)->size.width, 20u);
  EXPECT_EQ(dispatch.texture(0)->size.height, 10u);
  EXPECT_EQ(dispatch.texture(0)->pixel_format, PixelFormat::rgba16_float);
  EXPECT_EQ(dispatch.texture(1)->object, target.get());
  EXPECT_EQ(dispatch.buffer(2)->kind, TracedBinding::Kind::buffer);
  EXPECT_EQ(dispatch.buffer(2)->object, weights.get());
  EXPECT_EQ(dispatch.buffer(3)->kind, TracedBinding::Kind::bytes);
  EXPECT_EQ(dispatch.buffer(3)->value<float>(), 2.5f);
  EXPECT_EQ(dispatch.texture(2), nullptr);
  const auto other = device->new_command_queue();
  EXPECT_TRUE(trace.records(other.get()).empty());
}

TEST_F(DispatchTraceTest, StopsWithItsScope) {
  { ScopedDispatchTrace trace; }
  EXPECT_FALSE(DispatchTrace::active());
  EXPECT_TRUE(DispatchTrace::records().empty());
}

}  // namespace
}  // namespace morvalen::mtl
