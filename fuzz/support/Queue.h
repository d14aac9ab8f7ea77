#pragma once

#include "gpu/GpuDeviceCache.h"
#include "mtl/SystemDevices.h"

namespace morvalen::fuzz {

// A command queue of the system's default device, borrowed for the whole run.
inline const void* command_queue() {
  static gpu_device_cache cache;
  static CommandQueueLease lease = cache.borrow_command_queue(mtl::default_device_registry_id);
  return lease.get();
}

}  // namespace morvalen::fuzz
