/*
 * Declares the device front's Metal side: virtual handle getters and a ticket-less return, plus
 * non-virtual lend and ticketed-return calls that keep each lending's ticket, all bound to the one
 * MTLDeviceCache.
 */
#pragma once

#include <cstdint>

#include "gpu/metal/DeviceCache.h"

namespace morvalen::metal {

// The Metal side of the device front: forwards to the process-wide MTLDeviceCache.
class gpu_device_cache {
public:
  // Every instance refers to the same cache and owns no queues of its own.
  gpu_device_cache() : cache_(MTLDeviceCache::device_cache()) {}
  gpu_device_cache(const gpu_device_cache&) = delete;
  gpu_device_cache& operator=(const gpu_device_cache&) = delete;

  virtual const void* get_device(std::uint64_t registry_id);
  virtual const void* get_default_device();
  virtual const void* get_command_queue(std::uint64_t registry_id);
  virtual const void* get_default_command_queue();
  virtual void return_command_queue(const void* command_queue);
  virtual ~gpu_device_cache() = default;

  // Pair each LentQueue with the ticketed return, so a late return cannot free a queue someone
  // else has borrowed since.
  LentQueue lend_command_queue(std::uint64_t registry_id) { return cache_.command_queue_with_registry_id(registry_id); }
  LentQueue lend_default_command_queue() { return cache_.command_queue(); }
  void return_command_queue(const void* command_queue, std::uint64_t ticket) {
    cache_.return_command_queue_to_cache(command_queue, ticket);
  }

private:
  MTLDeviceCache& cache_;
};

}  // namespace morvalen::metal

namespace morvalen::impl {
// The implementation object of the device front.
class gpu_device_cache : public metal::gpu_device_cache {};
}  // namespace morvalen::impl
