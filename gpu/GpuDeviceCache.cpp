/*
 * Puts the device cache's public calls onto one shared implementation object, and every query,
 * lend and return goes to it. The device list is the exception: it asks the system directly and
 * does not touch the cache.
 */
#include "gpu/GpuDeviceCache.h"

#include "gpu/metal/Device.h"
#include "gpu/metal/GpuDeviceCache.h"

namespace morvalen {

gpu_device_cache::gpu_device_cache() : impl_(std::make_shared<impl::gpu_device_cache>()) {}
gpu_device_cache::~gpu_device_cache() = default;

std::vector<void*> gpu_device_cache::get_device_list() { return get_device_list(6); }

std::vector<void*> gpu_device_cache::get_device_list(int) {
  std::vector<void*> devices;
  // The vector keeps only the raw pointers taken with get() from the system's device list.
  for (const auto& device : metal::MTLGetAllDevices()) devices.push_back(device.get());
  return devices;
}

const void* gpu_device_cache::get_device(std::uint64_t registry_id) { return impl_->get_device(registry_id); }
const void* gpu_device_cache::get_default_device() { return impl_->get_default_device(); }
const void* gpu_device_cache::get_command_queue(std::uint64_t registry_id) {
  return impl_->get_command_queue(registry_id);
}
const void* gpu_device_cache::get_default_command_queue() { return impl_->get_default_command_queue(); }
void gpu_device_cache::return_command_queue(const void* command_queue) { impl_->return_command_queue(command_queue); }

CommandQueueLease gpu_device_cache::borrow_command_queue(std::uint64_t registry_id) {
  const metal::LentQueue lent = impl_->lend_command_queue(registry_id);
  // The lease is built from the shared implementation, the lent queue and the pool's ticket for
  // that loan.
  return CommandQueueLease(impl_, lent.queue, lent.ticket);
}

CommandQueueLease gpu_device_cache::borrow_default_command_queue() {
  const metal::LentQueue lent = impl_->lend_default_command_queue();
  return CommandQueueLease(impl_, lent.queue, lent.ticket);
}

}  // namespace morvalen
