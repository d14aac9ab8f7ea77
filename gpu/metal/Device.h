#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvalen::mtl {
class Device;
}

namespace morvalen::metal {

// The Metal back end of the GPU layer's device functions (gpu/Device.h), over the devices of
// the Metal stand-in (mtl::Device, mtl/Device.h).

// Every device of the system, in the order the system lists them.
std::vector<std::shared_ptr<mtl::Device>> MTLGetAllDevices();

namespace device {
// The device's registry id; 2^64 − 1 for a null device.
std::uint64_t get_id(const void* device);
// The device's name; "unknown" for a null device.
std::string get_name(const void* device);
// The device kind: 2 for every device.
int get_type(const void* device);
}  // namespace device

}  // namespace morvalen::metal
