/*
 * Forwards each device-front call to the process-wide MTLDeviceCache, giving queues out as bare
 * handles.
 */
#include "gpu/metal/GpuDeviceCache.h"

namespace morvalen::metal {

const void* gpu_device_cache::get_device(std::uint64_t registry_id) {
  return cache_.device_with_registry_id(registry_id);
}
const void* gpu_device_cache::get_default_device() { return cache_.device(); }
const void* gpu_device_cache::get_command_queue(std::uint64_t registry_id) {
  // The lending's ticket is dropped, so such a queue can only go back through the ticket-less
  // return, which frees it whoever holds it then.
  return cache_.command_queue_with_registry_id(registry_id).queue;
}
const void* gpu_device_cache::get_default_command_queue() { return cache_.command_queue().queue; }
void gpu_device_cache::return_command_queue(const void* command_queue) {
  cache_.return_command_queue_to_cache(command_queue);
}

}  // namespace morvalen::metal
