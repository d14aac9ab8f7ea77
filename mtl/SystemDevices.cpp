/*
 * Keeps one process-wide, mutex-guarded list of shared devices, seeded with the default device on
 * first use. Each public function takes the same lock, so copying, reading the front and appending
 * never interleave. The list only grows and the default device is put in first, so front() always
 * returns it.
 */
#include "mtl/SystemDevices.h"

#include <mutex>

namespace morvalen::mtl {

namespace {

struct SystemDevices {
  std::mutex mutex;
  // The default device is created with the list itself, so front() never runs on an empty vector.
  std::vector<std::shared_ptr<Device>> devices{Device::make(DeviceConfig{.registry_id = default_device_registry_id})};
};

SystemDevices& system_devices() {
  // Never destroyed: objects released at exit may still hold their device.
  static SystemDevices* devices = new SystemDevices;
  return *devices;
}

}  // namespace

std::vector<std::shared_ptr<Device>> copy_all_devices() {
  SystemDevices& system = system_devices();
  std::lock_guard lock(system.mutex);
  // Returns a copy, so callers can iterate after the lock is released while other threads append.
  return system.devices;
}

std::shared_ptr<Device> create_system_default_device() {
  SystemDevices& system = system_devices();
  std::lock_guard lock(system.mutex);
  return system.devices.front();
}

std::shared_ptr<Device> add_system_device(DeviceConfig config) {
  SystemDevices& system = system_devices();
  std::lock_guard lock(system.mutex);
  for (const auto& device : system.devices) {
    // Duplicate ids are checked under the lock, so two threads adding the same id cannot both
    // succeed.
    if (device->registry_id() == config.registry_id) return nullptr;
  }
  return system.devices.emplace_back(Device::make(std::move(config)));
}

}  // namespace morvalen::mtl
