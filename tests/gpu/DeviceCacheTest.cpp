/*
 * Tests gpu_device_cache, which lends each device's command queues from a pool of 16 looked up by
 * registry id. The tests cover lending order, unknown ids, and devices that appear after the
 * cache. CommandQueueLease hands its queue back on destruction, move and reassignment, and a
 * ticket on each loan stops a stale return from freeing a queue that has since been lent to
 * someone else. Pools are shared between cache objects, so tests return what they borrowed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gpu/Device.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/metal/DeviceCache.h"
#include "mtl/SystemDevices.h"
#include "support/GpuTest.h"

namespace morvalen {
namespace {

TEST(DeviceCache, SixteenQueuesPerDeviceThenNull) {
  const auto device = test::attach_device();
  gpu_device_cache cache;
  std::vector<const void*> lent;
  // Sixteen calls drain the pool. The set size proves they are all distinct.
  for (int i = 0; i < 16; ++i) lent.push_back(cache.get_command_queue(device->registry_id()));
  EXPECT_EQ(std::set<const void*>(lent.begin(), lent.end()).size(), 16u);
  EXPECT_EQ(std::count(lent.begin(), lent.end(), nullptr), 0);
  // The seventeenth request finds the pool empty and returns null instead of blocking or growing
  // the pool.
  EXPECT_EQ(cache.get_command_queue(device->registry_id()), nullptr);
  // The lowest free entry is lent next.
  cache.return_command_queue(lent[9]);
  cache.return_command_queue(lent[4]);
  // lent[4] comes back first although lent[9] was returned earlier, so lending follows slot
  // position, not return order.
  EXPECT_EQ(cache.get_command_queue(device->registry_id()), lent[4]);
  EXPECT_EQ(cache.get_command_queue(device->registry_id()), lent[9]);
  // Queues of one device's pool are its own; a stranger handle is ignored.
  int stranger = 0;
  cache.return_command_queue(&stranger);
  // All 16 queues are lent again at this point, so a null here shows the stranger handle freed no
  // slot.
  EXPECT_EQ(cache.get_command_queue(device->registry_id()), nullptr);
  // Refills the device's pool, which other cache objects share.
  for (const void* queue : lent) cache.return_command_queue(queue);
}

TEST(DeviceCache, DevicesByRegistryId) {
  gpu_device_cache cache;
  const void* default_device = cache.get_default_device();
  ASSERT_NE(default_device, nullptr);
  // A null device answers with the largest uint64 as id and "unknown" as name.
  EXPECT_EQ(device::get_id(default_device), mtl::default_device_registry_id);
  EXPECT_EQ(device::get_name(default_device), "Morvalen CPU");
  EXPECT_EQ(device::get_type(default_device), 2);
  EXPECT_EQ(cache.get_device(mtl::default_device_registry_id), default_device);
  EXPECT_EQ(device::get_id(nullptr), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(device::get_name(nullptr), "unknown");
  // Calling get_device_list with 0 gives the same list as the default argument, and the default
  // device comes first.
  EXPECT_EQ(cache.get_device_list(0), cache.get_device_list());
  EXPECT_EQ(cache.get_device_list().front(), default_device);
}

TEST(DeviceCache, ALateDeviceJoinsOnItsFirstBorrowing) {
  gpu_device_cache cache;
  ASSERT_NE(cache.get_default_device(), nullptr);  // the cache is made before the device appears
  const std::uint64_t unknown = 0xDEAD0000BEEFull;
  // An id the cache has never seen gives neither a queue nor a device.
  EXPECT_EQ(cache.get_command_queue(unknown), nullptr);
  EXPECT_EQ(cache.get_device(unknown), nullptr);

  const auto late = test::attach_device();
  EXPECT_EQ(cache.get_device(late->registry_id()), nullptr);  // not asked for yet
  // Asking for a queue is what brings the late device into the cache. After this, get_device finds
  // it.
  const void* queue = cache.get_command_queue(late->registry_id());
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(cache.get_device(late->registry_id()), late.get());
  // Another front shares the same pools.
  gpu_device_cache other;
  // A queue lent by one cache object is accepted back by another, so both work on one pool.
  other.return_command_queue(queue);
  EXPECT_EQ(cache.get_command_queue(late->registry_id()), queue);
  cache.return_command_queue(queue);
}

TEST(DeviceCache, ALeaseHandsItsQueueBackAlsoWhenAnExceptionPasses) {
  const auto device = test::attach_device();
  gpu_device_cache cache;
  const void* first = nullptr;
  try {
    // The lease's destructor runs during unwinding and returns the queue, so nothing leaks when an
    // exception passes.
    const CommandQueueLease lease = cache.borrow_command_queue(device->registry_id());
    first = lease.get();
    throw std::runtime_error("render failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_NE(first, nullptr);
  CommandQueueLease again = cache.borrow_command_queue(device->registry_id());
  // The returned queue is the lowest free slot again, so the next borrow gets it back.
  EXPECT_EQ(again.get(), first);

  // Moving hands the lease on; reassigning returns the old queue.
  CommandQueueLease moved = std::move(again);
  EXPECT_EQ(again.get(), nullptr);
  EXPECT_EQ(moved.get(), first);
  moved = cache.borrow_command_queue(device->registry_id());
  EXPECT_NE(moved.get(), first);
  EXPECT_EQ(cache.get_command_queue(device->registry_id()), first);
  cache.return_command_queue(first);
}

TEST(DeviceCache, ALeaseNeverFreesAQueueLentToSomeoneElse) {
  const auto device = test::attach_device();
  gpu_device_cache cache;
  CommandQueueLease a = cache.borrow_command_queue(device->registry_id());
  const void* queue = a.get();
  // The first give_back returns the queue; the second finds nothing left to return.
  a.give_back();
  a.give_back();  // nothing more
  const CommandQueueLease b = cache.borrow_command_queue(device->registry_id());
  EXPECT_EQ(b.get(), queue);
  // a no longer holds a loan, so this does not free the queue now lent to b.
  a.give_back();
  EXPECT_NE(cache.get_command_queue(device->registry_id()), queue);  // still lent to b

  // The same at the pool: a stale ticket changes nothing.
  auto item = metal::MorvalenMTLDeviceCacheItem_::make(test::attach_device());
  // Each loan carries a ticket. A return counts only when its ticket matches the queue's current
  // loan.
  const metal::LentQueue lent = item->get_next_free_command_queue();
  item->return_command_queue(lent.queue, lent.ticket);
  const metal::LentQueue relent = item->get_next_free_command_queue();
  ASSERT_EQ(relent.queue, lent.queue);
  // The ticket from the first loan is stale after the re-lend, so this return is ignored and the
  // queue stays lent.
  item->return_command_queue(lent.queue, lent.ticket);
  EXPECT_NE(item->get_next_free_command_queue().queue, lent.queue);
  item->return_command_queue(relent.queue, relent.ticket);
  // The current ticket frees it, and the queue is again the first one lent.
  EXPECT_EQ(item->get_next_free_command_queue().queue, lent.queue);
}

TEST(DeviceCache, ConcurrentBorrowersNeverShareAQueue) {
  const auto device = test::attach_device();
  gpu_device_cache cache;
  std::vector<const void*> lent(32);
  std::vector<std::thread> threads;
  // 8 threads × 4 requests = 32 requests against 16 queues. Each thread writes only its own slots
  // t·4 + i, so the vector is never written twice at one place.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) lent[t * 4 + i] = cache.get_command_queue(device->registry_id());
    });
  }
  for (auto& thread : threads) thread.join();
  std::erase(lent, nullptr);
  // Exactly 16 requests succeed, and no two of them got the same queue.
  EXPECT_EQ(lent.size(), 16u);
  EXPECT_EQ(std::set<const void*>(lent.begin(), lent.end()).size(), 16u);
  for (const void* queue : lent) cache.return_command_queue(queue);
}

TEST(DeviceCache, AnEmptyPoolLendsNoLease) {
  const auto device = test::attach_device();
  gpu_device_cache cache;
  std::vector<CommandQueueLease> leases;
  for (int i = 0; i < 16; ++i) leases.push_back(cache.borrow_command_queue(device->registry_id()));
  const CommandQueueLease none = cache.borrow_command_queue(device->registry_id());
  // A lease converts to false when the pool is empty, and also when the id is unknown. The 16
  // leases return their queues when leases is destroyed.
  EXPECT_FALSE(none);
  EXPECT_FALSE(cache.borrow_command_queue(0xDEAD0000BEEFull));
}

}  // namespace
}  // namespace morvalen
