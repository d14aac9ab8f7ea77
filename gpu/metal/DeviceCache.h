#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace morvalen::mtl {
class CommandQueue;
class Device;
}  // namespace morvalen::mtl

namespace morvalen::metal {

// A queue lent from a pool, with the ticket of that lending. Handing it back with its ticket
// frees it only while that same lending lasts.
struct LentQueue {
  const void* queue = nullptr;
  std::uint64_t ticket = 0;
};

// One device with its pool of 16 command queues, made up front, each with an in-use flag.
class MorvalenMTLDeviceCacheItem_ {
public:
  static constexpr std::size_t pool_size = 16;

  // Null when there is no device.
  static std::unique_ptr<MorvalenMTLDeviceCacheItem_> make(std::shared_ptr<mtl::Device> device);

  mtl::Device* gpu_device() const { return device_.get(); }

  // The lowest free queue, now flagged in use; no queue when all 16 are lent.
  LentQueue get_next_free_command_queue();
  // Flags the queue free, whoever borrowed it.
  void return_command_queue(const void* queue);
  // Flags the queue free only when it is still lent under this ticket.
  void return_command_queue(const void* queue, std::uint64_t ticket);
  bool contains_command_queue(const void* queue) const;

private:
  explicit MorvalenMTLDeviceCacheItem_(std::shared_ptr<mtl::Device> device);

  struct Entry {
    bool in_use = false;
    std::uint64_t ticket = 0;
    std::shared_ptr<mtl::CommandQueue> command_queue;
  };

  std::shared_ptr<mtl::Device> device_;
  std::array<Entry, pool_size> command_queue_cache_;
  std::mutex command_queue_cache_lock_;
  std::uint64_t next_ticket_ = 1;
};

// Every device with its queue pool, in the order the devices were found. Made on first use
// with every device present then; a device attached later joins when a queue is first asked
// for by its registry id. Lives until the process exits.
class MTLDeviceCache {
public:
  static MTLDeviceCache& device_cache();

  // The cached device with that registry id, or null.
  mtl::Device* device_with_registry_id(std::uint64_t registry_id) const;
  // The cached system default device, or null.
  mtl::Device* device() const;

  LentQueue command_queue_with_registry_id(std::uint64_t registry_id);
  LentQueue command_queue();

  // Hands the queue back to the pool that holds it; a queue of no pool is ignored.
  void return_command_queue_to_cache(const void* queue);
  void return_command_queue_to_cache(const void* queue, std::uint64_t ticket);

private:
  MTLDeviceCache();
  MorvalenMTLDeviceCacheItem_* item_with_registry_id(std::uint64_t registry_id) const;
  MorvalenMTLDeviceCacheItem_* item_holding(const void* queue) const;

  mutable std::shared_mutex device_caches_lock_;
  std::vector<std::unique_ptr<MorvalenMTLDeviceCacheItem_>> device_caches_;
};

}  // namespace morvalen::metal
