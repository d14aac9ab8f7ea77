#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mtl/Device.h"

// The devices of the system. There is one CPU device from the start, with a fixed registry id;
// tests may add more, as if a device had been attached while the process runs.
namespace morvalen::mtl {

inline constexpr std::uint64_t default_device_registry_id = 0x100000A11ull;

// Every device, in the order they appeared; the default device first.
std::vector<std::shared_ptr<Device>> copy_all_devices();
std::shared_ptr<Device> create_system_default_device();

// Attaches a device; a registry id already present is refused (null).
std::shared_ptr<Device> add_system_device(DeviceConfig config);

}  // namespace morvalen::mtl
