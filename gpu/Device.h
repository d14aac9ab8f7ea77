#pragma once

#include <cstdint>
#include <string>

// Facts of a device handle (as gpu_device_cache hands them out), answered by the Metal back end
// (gpu/metal/Device.h) from the device object itself (mtl::Device, mtl/Device.h).
namespace morvalen::device {

// The device's registry id; 2^64 − 1 for a null device.
std::uint64_t get_id(const void* device);
// The device's name; "unknown" for a null device.
std::string get_name(const void* device);
// The device kind: 2 for every device.
int get_type(const void* device);

}  // namespace morvalen::device
