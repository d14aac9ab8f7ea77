/*
 * Checks the mtl command buffers and encoders of the fixture's device and queue. Work recorded
 * through an encoder runs only once its buffer is committed, in queue order, and bindings stay
 * until they are replaced. Encoding rules, argument limits, alignment and blit bounds are refused
 * with ValidationError while recording, while faults found when a function runs mark the buffer
 * with an error status and message and are counted by the queue, which goes on with later buffers.
 * The queue also counts commits, waits and buffers dropped with an open encoder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "MtlFixture.h"
#include "mtl/Validation.h"
#include "shaders/abi/filters/Pass.h"
#include "support/TestShaderContracts.h"

namespace morvalen::mtl {
namespace {

using CommandBufferTest = test::MtlTest;
namespace pass_abi = shaders::abi::pass;
namespace test_abi = shaders::abi::test_library;

// Reads the red channel of texel (x, y) of an rgba32_float texture, whose texels take 16 bytes;
// texel (39, 39) starts at 39 times the row pitch plus 624.
float red_at(const Texture& texture, std::size_t x, std::size_t y) {
  float value;
  std::memcpy(&value, texture.gpu_contents() + y * texture.bytes_per_row() + x * 16, sizeof(value));
  return value;
}

// Sets red in every texel and zeroes the other channels, with a tight row pitch of width times 16
// bytes.
void fill(Texture& texture, float red) {
  std::vector<float> texels(texture.width() * texture.height() * 4, 0.0f);
  for (std::size_t i = 0; i < texels.size(); i += 4) texels[i] = red;
  texture.replace_region(Region{{}, {texture.width(), texture.height(), 1}}, 0, texels.data(), texture.width() * 16);
}

TEST_F(CommandBufferTest, WorkRunsWhenCommittedInQueueOrder) {
  const auto a = texture(PixelFormat::rgba32_float, 40, 40);
  const auto b = texture(PixelFormat::rgba32_float, 40, 40);
  const auto c = texture(PixelFormat::rgba32_float, 40, 40);
  fill(*a, 7.0f);
  const auto pass = pipeline(pass_abi::name);
  const auto copy = [&](Texture& from, Texture& to) {
    auto buffer = queue->command_buffer();
    auto& encoder = buffer->compute_command_encoder();
    encoder.set_compute_pipeline_state(pass);
    encoder.set_texture(&from, pass_abi::source);
    encoder.set_texture(&to, pass_abi::destination);
    // 2x2 threadgroups of 32x32 threads cover the 40x40 texture.
    encoder.dispatch_threadgroups({2, 2, 1}, {32, 32, 1});
    encoder.end_encoding();
    return buffer;
  };
  const auto first = copy(*a, *b);
  const auto second = copy(*b, *c);
  // Still zero: encoding records work without running it.
  EXPECT_EQ(red_at(*b, 39, 39), 0.0f);  // recorded, not run
  first->commit();
  second->commit();
  // Waiting on the second buffer alone is enough, because the first was committed before it and
  // the queue runs buffers in that order; its status below confirms it.
  second->wait_until_completed();
  EXPECT_EQ(first->status(), CommandBuffer::Status::completed);
  EXPECT_EQ(red_at(*c, 39, 39), 7.0f);
  // Two commits, but one wait.
  EXPECT_EQ(queue->committed_count(), 2u);
  EXPECT_EQ(queue->waited_count(), 1u);
}

TEST_F(CommandBufferTest, BindingsPersistAcrossDispatchesAndRebindingReplaces) {
  const auto a = texture(PixelFormat::rgba32_float, 8, 8);
  const auto b = texture(PixelFormat::rgba32_float, 8, 8);
  const auto c = texture(PixelFormat::rgba32_float, 8, 8);
  fill(*a, 1.0f);
  fill(*c, 3.0f);
  auto buffer = queue->command_buffer();
  auto& encoder = buffer->compute_command_encoder();
  encoder.set_compute_pipeline_state(pipeline(pass_abi::name));
  encoder.set_texture(a.get(), pass_abi::source);
  encoder.set_texture(b.get(), pass_abi::destination);
  encoder.dispatch_threadgroups({1, 1, 1}, {8, 8, 1});
  // The second dispatch reads b, which the first one wrote, so c ends with 1 instead of its filled
  // 3; the rebound destination replaces c's binding for this dispatch only.
  encoder.set_texture(b.get(), pass_abi::source);  // source replaced, destination kept
  encoder.set_texture(c.get(), pass_abi::destination);
  encoder.dispatch_threadgroups({1, 1, 1}, {8, 8, 1});
  encoder.end_encoding();
  buffer->commit();
  // Read right after commit, with no wait.
  EXPECT_EQ(red_at(*b, 5, 5), 1.0f);
  EXPECT_EQ(red_at(*c, 5, 5), 1.0f);
}

// Bytes bound after a value of odd length still start aligned, so a function reads them as an
// array of vectors; a buffer bound at an offset that misaligns its elements is refused.
TEST_F(CommandBufferTest, BoundArraysAreAlignedForTheirElements) {
  constexpr std::uint32_t unread_index = 2;  // a place the palette function does not read
  const auto target = texture(PixelFormat::rgba32_float, 2, 1);
  const float palette[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto run = [&](const auto& bind_palette) {
    auto buffer = queue->command_buffer();
    auto& encoder = buffer->compute_command_encoder();
    encoder.set_compute_pipeline_state(pipeline(test_abi::palette::name, true));
    encoder.set_texture(target.get(), test_abi::palette::target);
    const bool flag = true;
    // A single byte occupies its own slot before the palette is bound, giving an odd length to
    // align past.
    encoder.set_bytes(&flag, 1, unread_index);  // one byte stored before the palette
    bind_palette(encoder);
    encoder.dispatch_threadgroups({1, 1, 1}, {2, 1, 1});
    encoder.end_encoding();
    ::testing::internal::CaptureStderr();
    // Errors the run logs to standard error are captured and dropped to keep the test output
    // clean.
    buffer->commit();
    ::testing::internal::GetCapturedStderr();
    return buffer;
  };
  const auto bytes = run(
      [&](ComputeCommandEncoder& encoder) { encoder.set_bytes(palette, sizeof(palette), test_abi::palette::palette); });
  EXPECT_EQ(bytes->status(), CommandBuffer::Status::completed) << bytes->error();
  // The 2x1 target holds 2 texels of 16 bytes, the same 32 bytes as the palette, so a byte compare
  // shows both vectors were read aligned.
  EXPECT_EQ(std::memcmp(target->gpu_contents(), palette, sizeof(palette)), 0);

  const auto source = device->new_buffer(palette, sizeof(palette), 0);
  const auto shifted =
      run([&](ComputeCommandEncoder& encoder) { encoder.set_buffer(source.get(), 4, test_abi::palette::palette); });
  EXPECT_EQ(shifted->status(), CommandBuffer::Status::error);
  EXPECT_EQ(shifted->error(), "kernel_test_palette: buffer argument 1 is not aligned to 16 bytes");
}

TEST_F(CommandBufferTest, BreakingTheEncodingRulesIsRefused) {
  const auto pass = pipeline(pass_abi::name);
  auto buffer = queue->command_buffer();
  auto& encoder = buffer->compute_command_encoder();
  // A blit encoder cannot open while the compute encoder is open.
  EXPECT_THROW(buffer->blit_command_encoder(), ValidationError);  // one encoder at a time
  EXPECT_THROW(buffer->commit(), ValidationError);                // encoder still open
  std::vector<std::byte> bytes(4097);
  constexpr std::uint32_t last = shaders::argument_table_size - 1;
  // 4096 bytes is the largest set_bytes accepts; one more is refused.
  EXPECT_THROW(encoder.set_bytes(bytes.data(), 4097, last), ValidationError);
  EXPECT_NO_THROW(encoder.set_bytes(bytes.data(), 4096, last));
  // One past the last argument slot is refused for bytes and textures alike.
  EXPECT_THROW(encoder.set_bytes(bytes.data(), 4, last + 1), ValidationError);
  EXPECT_THROW(encoder.set_texture(nullptr, last + 1), ValidationError);
  EXPECT_THROW(encoder.dispatch_threadgroups({1, 1, 1}, {8, 8, 1}), ValidationError);  // no pipeline
  encoder.set_compute_pipeline_state(pass);
  // 64 times 32 makes 2048 threads in a group, above the limit of 1024.
  EXPECT_THROW(encoder.dispatch_threadgroups({1, 1, 1}, {64, 32, 1}), ValidationError);  // over 1024 threads
  encoder.end_encoding();
  EXPECT_THROW(encoder.set_texture(nullptr, pass_abi::source), ValidationError);  // ended
  // Waiting on a buffer that was never committed is refused.
  EXPECT_THROW(buffer->wait_until_completed(), ValidationError);                  // never committed
  buffer->commit();
  // A buffer commits once, and no encoder opens on it after commit.
  EXPECT_THROW(buffer->commit(), ValidationError);
  EXPECT_THROW(buffer->compute_command_encoder(), ValidationError);
}

TEST_F(CommandBufferTest, ABufferDroppedWithAnOpenEncoderIsCounted) {
  {
    auto buffer = queue->command_buffer();
    // The encoder is never ended before the buffer is dropped, which the queue counts.
    buffer->compute_command_encoder();
  }
  EXPECT_EQ(queue->abandoned_encoder_count(), 1u);
  {
    auto buffer = queue->command_buffer();
    // An ended encoder leaves the count unchanged.
    buffer->blit_command_encoder().end_encoding();
  }
  EXPECT_EQ(queue->abandoned_encoder_count(), 1u);
}

TEST_F(CommandBufferTest, AFailingFunctionMarksItsBufferAndSkipsTheRest) {
  const auto target = texture(PixelFormat::rgba32_float, 4, 4);
  auto buffer = queue->command_buffer();
  auto& encoder = buffer->compute_command_encoder();
  // Texture argument 5 is never bound for this function, so it fails when run.
  encoder.set_compute_pipeline_state(pipeline(test_abi::needs_texture::name, true));
  encoder.dispatch_threadgroups({1, 1, 1}, {4, 4, 1});
  encoder.set_compute_pipeline_state(pipeline(test_abi::prefixed::name, true));
  encoder.set_texture(target.get(), test_abi::prefixed::target);
  // This dispatch would write 1 into the target, as the later buffer shows, but it is skipped
  // after the failure, so the target stays 0.
  encoder.dispatch_threadgroups({1, 1, 1}, {4, 4, 1});
  encoder.end_encoding();
  ::testing::internal::CaptureStderr();
  buffer->commit();
  // The failure is also written to standard error.
  const std::string log = ::testing::internal::GetCapturedStderr();
  buffer->wait_until_completed();
  EXPECT_EQ(buffer->status(), CommandBuffer::Status::error);
  EXPECT_EQ(buffer->error(), "kernel_test_needs_texture: texture argument 5 is not bound");
  EXPECT_NE(log.find("texture argument 5 is not bound"), std::string::npos);
  EXPECT_EQ(red_at(*target, 0, 0), 0.0f);
  // The queue counts the failure and keeps what the function threw, as it threw it.
  const CommandQueue::Failures failures = queue->failures();
  EXPECT_EQ(failures.count, 1u);
  ASSERT_TRUE(failures.latest);
  try {
    // The stored exception comes back as the std::runtime_error the function threw, with its own
    // message rather than the buffer's prefixed one.
    std::rethrow_exception(failures.latest);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "texture argument 5 is not bound");
  }

  // The queue goes on with the next buffer.
  auto next = queue->command_buffer();
  auto& again = next->compute_command_encoder();
  again.set_compute_pipeline_state(pipeline(test_abi::prefixed::name, true));
  again.set_texture(target.get(), test_abi::prefixed::target);
  again.dispatch_threadgroups({1, 1, 1}, {4, 4, 1});
  again.end_encoding();
  next->commit();
  EXPECT_EQ(next->status(), CommandBuffer::Status::completed);
  EXPECT_EQ(red_at(*target, 3, 3), 1.0f);
  // The successful buffer adds no failure.
  EXPECT_EQ(queue->failures().count, 1u);
}

TEST_F(CommandBufferTest, WritingATextureWithoutWriteUsageFails) {
  const auto source = texture(PixelFormat::rgba32_float, 4, 4);
  // The descriptor leaves usage at its default, without write usage, so writing it in a function
  // fails.
  TextureDescriptor read_only;
  read_only.pixel_format = PixelFormat::rgba32_float;
  read_only.width = read_only.height = 4;
  const auto target = device->new_texture(read_only);
  auto buffer = queue->command_buffer();
  auto& encoder = buffer->compute_command_encoder();
  encoder.set_compute_pipeline_state(pipeline(pass_abi::name));
  encoder.set_texture(source.get(), pass_abi::source);
  encoder.set_texture(target.get(), pass_abi::destination);
  encoder.dispatch_threadgroups({1, 1, 1}, {4, 4, 1});
  encoder.end_encoding();
  ::testing::internal::CaptureStderr();
  buffer->commit();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(buffer->status(), CommandBuffer::Status::error);
  EXPECT_EQ(buffer->error(), "kernel_morvalen_pass: texture argument 1 cannot be written: usage 1");
}

TEST_F(CommandBufferTest, BlitsCopyBetweenBuffersAndTexturesWithinBounds) {
  // rgba8_uint takes 4 bytes a texel, so a row of 3 texels is 12 bytes.
  const auto target = texture(PixelFormat::rgba8_uint, 3, 2);
  std::vector<std::uint8_t> bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const auto source = device->new_buffer(bytes.data(), bytes.size(), 0);
  const auto back = device->new_buffer(24, 0);
  auto buffer = queue->command_buffer();
  auto& blit = buffer->blit_command_encoder();
  // Rows of 12 bytes, 16 apart, from offset 4.
  blit.copy_from_buffer(source.get(), 4, 16, 32, {3, 2, 1}, target.get(), 0, 0, {});
  // Copies back into 24 packed bytes, rows 12 apart, so back[0..11] hold 4 to 15 and back[12..23]
  // hold 20 to 31, as checked below.
  blit.copy_from_texture(target.get(), 0, 0, {}, {3, 2, 1}, back.get(), 0, 12, 24);
  // From offset 20, row 1 would start at 36 and need 12 bytes up to 48, past the 40-byte buffer.
  EXPECT_THROW(blit.copy_from_buffer(source.get(), 20, 16, 32, {3, 2, 1}, target.get(), 0, 0, {}), ValidationError);
  // An origin of x 1 with a width of 3 reaches column 3, past the 3-texel-wide texture.
  EXPECT_THROW(blit.copy_from_texture(target.get(), 0, 0, {1, 0, 0}, {3, 2, 1}, back.get(), 0, 12, 24),
               ValidationError);
  blit.end_encoding();
  buffer->commit();
  const auto* copied = static_cast<const std::uint8_t*>(back->contents());
  EXPECT_EQ(copied[0], 4);
  EXPECT_EQ(copied[11], 15);
  EXPECT_EQ(copied[12], 20);
  EXPECT_EQ(copied[23], 31);
}

}  // namespace
}  // namespace morvalen::mtl
