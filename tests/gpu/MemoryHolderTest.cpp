/*
 * Checks MemoryHolder, which makes device buffers on the fixture's queue from a length or host
 * bytes, or wraps an existing buffer handle, and reads them back with get_contents. Failures at
 * making throw runtime_errors that carry the requested length; failures at reading return Error
 * values. The storage chosen follows the memory flags and whether the device has unified memory,
 * and MemoryDesc::make chooses between making and wrapping by its kind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "GpuFixture.h"
#include "gpu/MemoryHolder.h"
#include "mtl/Buffer.h"

namespace morvalen {
namespace {

using MemoryHolderTest = test::GpuTest;

// Returns the runtime_error's message, or "nothing thrown" so a call that succeeds fails the
// comparison visibly; other exception types pass through.
std::string failure(const std::function<void()>& make) {
  try {
    make();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "nothing thrown";
}

// get_memory is a type-erased handle; these tests read it as an mtl::Buffer.
const mtl::Buffer& metal_buffer(const MemoryHolder& holder) {
  return *static_cast<const mtl::Buffer*>(holder.get_memory());
}

TEST_F(MemoryHolderTest, MakingFailsWithTheLength) {
  EXPECT_EQ(failure([&] { MemoryHolder::Make(queue(), std::vector<std::uint8_t>{}); }),
            "Device memory could not be allocated with size: 0");
  EXPECT_EQ(failure([&] { MemoryHolder::Make(queue(), std::size_t{0}); }),
            "Device memory could not be allocated with size: 0");
  // 2^32 + 1 bytes; the message gives the length in decimal.
  const std::size_t huge = (std::size_t{1} << 32) + 1;  // beyond the device's largest buffer
  EXPECT_EQ(failure([&] { MemoryHolder::Make(queue(), huge); }),
            "Device memory could not be allocated with size: 4294967297");
  EXPECT_EQ(failure([&] { MemoryHolder::Make(queue(), static_cast<void const*>(nullptr)); }),
            "Device memory could not bind with device handler object");
}

TEST_F(MemoryHolderTest, StorageFollowsTheFlagsAndTheDevice) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  const auto filled = MemoryHolder::Make(queue(), bytes);
  EXPECT_EQ(metal_buffer(*filled).resource_options(), 16u);  // managed on unified memory
  std::vector<std::uint8_t> back;
  // Reading back this buffer waits once on the queue.
  ASSERT_FALSE(filled->get_contents(back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(metal_queue().waited_count(), 1u);

  // Private storage: the buffer is made, but its contents cannot be read from the host.
  const auto hidden = MemoryHolder::Make(queue(), nullptr, 64, MemoryDesc::device_private);
  EXPECT_EQ(metal_buffer(*hidden).resource_options(), 32u);
  const Error hidden_error = hidden->get_contents(back);
  EXPECT_EQ(hidden_error.value(), 505);
  EXPECT_EQ(hidden_error.message(), "Morvalen error: Device memory object is private");

  // A device without unified memory, reached through the shared cache, gets resource options 0
  // instead of 16.
  const auto discrete = test::attach_device({.has_unified_memory = false});
  const CommandQueueLease discrete_queue = cache.borrow_command_queue(discrete->registry_id());
  EXPECT_EQ(metal_buffer(*MemoryHolder::Make(discrete_queue.get(), std::size_t{8})).resource_options(), 0u);
}

TEST_F(MemoryHolderTest, ReadBackNeedsRoomForTheWholeBuffer) {
  const auto buffer = MemoryHolder::Make(queue(), std::size_t{16});
  std::vector<std::uint8_t> small(15, 9);
  const Error error = buffer->get_contents(small.data(), small.size());
  EXPECT_EQ(error.value(), 503);
  EXPECT_EQ(error.message(), "Morvalen error: Device memory length greater then buffer allocated");
  // A refused read leaves the too-short destination as it was.
  EXPECT_EQ(small, std::vector<std::uint8_t>(15, 9));
}

TEST_F(MemoryHolderTest, WrappingLeavesTheBufferToItsOwner) {
  std::shared_ptr<MemoryHolder> owner = MemoryHolder::Make(queue(), std::size_t{24});
  std::weak_ptr<mtl::Buffer> watch = static_cast<mtl::Buffer*>(owner->get_memory())->shared_from_this();
  // Making from a handle wraps it: same handle, length taken from the buffer, and get_pointer
  // points at the handle itself.
  const auto wrapped = MemoryHolder::Make(queue(), owner->get_memory());
  EXPECT_EQ(wrapped->get_memory(), owner->get_memory());
  EXPECT_EQ(wrapped->get_length(), 24u);
  EXPECT_EQ(*static_cast<void* const*>(wrapped->get_pointer()), owner->get_memory());
  owner.reset();
  EXPECT_TRUE(watch.expired());  // the wrapper did not keep it
}

TEST_F(MemoryHolderTest, DescriptionsMakeOrWrap) {
  const std::vector<std::uint8_t> bytes = {5, 6, 7, 8};
  MemoryDesc desc;
  desc.length = 4;
  desc.mem_flags = MemoryDesc::device_private;
  const auto made = desc.make(queue(), bytes.data());
  EXPECT_EQ(metal_buffer(*made).resource_options(), 32u);
  // Kind 1 makes the description wrap the handle it is given instead of allocating.
  desc.kind = 1;
  const auto wrapped = desc.make(queue(), made->get_memory());
  EXPECT_EQ(wrapped->get_memory(), made->get_memory());

  // Through MemoryHolder::Make a description of kind 0 makes an empty buffer with flags 1.
  desc.kind = 0;
  const auto plain = MemoryHolder::Make(queue(), bytes.data(), desc);
  std::vector<std::uint8_t> back;
  ASSERT_FALSE(plain->get_contents(back));
  EXPECT_EQ(back, std::vector<std::uint8_t>(4, 0));
}

}  // namespace
}  // namespace morvalen
