/*
 * Pools command queues per device. The process-wide MTLDeviceCache holds one item per device under
 * a reader-writer lock; each item owns its device and sixteen queues made when it is built, lent
 * and returned under the item's own mutex with a rising ticket per lending. Items are only
 * appended and are heap-held, so item pointers stay valid after the list lock is released.
 */
#include "gpu/metal/DeviceCache.h"

#include "mtl/CommandQueue.h"
#include "mtl/Device.h"
#include "mtl/SystemDevices.h"

namespace morvalen::metal {

MorvalenMTLDeviceCacheItem_::MorvalenMTLDeviceCacheItem_(std::shared_ptr<mtl::Device> device)
    : device_(std::move(device)) {
  // Every queue is made here, so the pool's queue pointers never change afterwards, which lets
  // contains_command_queue search without the lock.
  for (Entry& entry : command_queue_cache_) entry.command_queue = device_->new_command_queue();
}

std::unique_ptr<MorvalenMTLDeviceCacheItem_> MorvalenMTLDeviceCacheItem_::make(std::shared_ptr<mtl::Device> device) {
  if (!device) return nullptr;
  return std::unique_ptr<MorvalenMTLDeviceCacheItem_>(new MorvalenMTLDeviceCacheItem_(std::move(device)));
}

LentQueue MorvalenMTLDeviceCacheItem_::get_next_free_command_queue() {
  std::lock_guard lock(command_queue_cache_lock_);
  for (Entry& entry : command_queue_cache_) {
    if (entry.in_use) continue;
    entry.in_use = true;
    if (entry.command_queue) {
      // Tickets start at 1 and rise with each lending, so no two lendings of this item share a
      // ticket.
      entry.ticket = next_ticket_++;
      return {entry.command_queue.get(), entry.ticket};
    }
  }
  return {};
}

void MorvalenMTLDeviceCacheItem_::return_command_queue(const void* queue) {
  std::lock_guard lock(command_queue_cache_lock_);
  for (Entry& entry : command_queue_cache_) {
    if (entry.command_queue.get() == queue) {
      entry.in_use = false;
      return;
    }
  }
}

void MorvalenMTLDeviceCacheItem_::return_command_queue(const void* queue, std::uint64_t ticket) {
  std::lock_guard lock(command_queue_cache_lock_);
  for (Entry& entry : command_queue_cache_) {
    if (entry.command_queue.get() == queue) {
      // Example: a queue lent under ticket 5, returned, then lent under ticket 6 ignores a late
      // return under 5 but is freed by one under 6.
      if (entry.in_use && entry.ticket == ticket) entry.in_use = false;
      return;
    }
  }
}

bool MorvalenMTLDeviceCacheItem_::contains_command_queue(const void* queue) const {
  // The entries' queues never change after construction: no lock needed.
  for (const Entry& entry : command_queue_cache_) {
    if (entry.command_queue.get() == queue) return true;
  }
  return false;
}

MTLDeviceCache::MTLDeviceCache() {
  for (auto& device : mtl::copy_all_devices()) {
    if (auto item = MorvalenMTLDeviceCacheItem_::make(std::move(device))) device_caches_.push_back(std::move(item));
  }
}

MTLDeviceCache& MTLDeviceCache::device_cache() {
  // Never destroyed: queues stay valid for objects released at exit.
  static MTLDeviceCache* cache = new MTLDeviceCache;
  return *cache;
}

MorvalenMTLDeviceCacheItem_* MTLDeviceCache::item_with_registry_id(std::uint64_t registry_id) const {
  std::shared_lock lock(device_caches_lock_);
  for (const auto& item : device_caches_) {
    if (item->gpu_device()->registry_id() == registry_id) return item.get();
  }
  return nullptr;
}

MorvalenMTLDeviceCacheItem_* MTLDeviceCache::item_holding(const void* queue) const {
  std::shared_lock lock(device_caches_lock_);
  for (const auto& item : device_caches_) {
    if (item->contains_command_queue(queue)) return item.get();
  }
  return nullptr;
}

mtl::Device* MTLDeviceCache::device_with_registry_id(std::uint64_t registry_id) const {
  const MorvalenMTLDeviceCacheItem_* item = item_with_registry_id(registry_id);
  return item ? item->gpu_device() : nullptr;
}

mtl::Device* MTLDeviceCache::device() const {
  const auto system_default = mtl::create_system_default_device();
  // The default device is made afresh and only its registry id is used, so the pointer returned is
  // the cached item's device, which lives as long as the cache.
  return system_default ? device_with_registry_id(system_default->registry_id()) : nullptr;
}

LentQueue MTLDeviceCache::command_queue_with_registry_id(std::uint64_t registry_id) {
  // Fast path under the shared lock; the lending itself runs after that lock is released, under
  // the item's mutex.
  if (auto* item = item_with_registry_id(registry_id)) return item->get_next_free_command_queue();
  MorvalenMTLDeviceCacheItem_* added = nullptr;
  {
    std::unique_lock lock(device_caches_lock_);
    // Searched again under the exclusive lock, since another thread may have added the device
    // between the two locks; without this the device could get two items.
    for (const auto& item : device_caches_) {
      if (item->gpu_device()->registry_id() == registry_id) added = item.get();  // joined meanwhile
    }
    if (!added) {
      for (auto& device : mtl::copy_all_devices()) {
        if (device->registry_id() != registry_id) continue;
        if (auto item = MorvalenMTLDeviceCacheItem_::make(std::move(device))) {
          added = item.get();
          device_caches_.push_back(std::move(item));
        }
        // Stops at the first device with that id, whether or not an item could be made for it.
        break;
      }
    }
  }
  return added ? added->get_next_free_command_queue() : LentQueue{};
}

LentQueue MTLDeviceCache::command_queue() {
  const auto system_default = mtl::create_system_default_device();
  return system_default ? command_queue_with_registry_id(system_default->registry_id()) : LentQueue{};
}

void MTLDeviceCache::return_command_queue_to_cache(const void* queue) {
  if (auto* item = item_holding(queue)) item->return_command_queue(queue);
}

void MTLDeviceCache::return_command_queue_to_cache(const void* queue, std::uint64_t ticket) {
  if (auto* item = item_holding(queue)) item->return_command_queue(queue, ticket);
}

}  // namespace morvalen::metal
