#pragma once

#include <cstddef>
#include <vector>

#include "common/SimpleSingleton.h"
#include "gpu/GpuDeviceCache.h"
#include "mtl/SystemDevices.h"

namespace morvalen::test {

// How many command queues of the default GPU's pool can be borrowed now (all are handed back).
inline std::size_t free_queues() {
  std::vector<CommandQueueLease> leases;
  while (auto lease =
             SimpleSingleton<gpu_device_cache>::Instance().borrow_command_queue(mtl::default_device_registry_id)) {
    leases.push_back(std::move(lease));
  }
  return leases.size();
}

}  // namespace morvalen::test
