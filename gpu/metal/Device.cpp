/*
 * Lists the system's devices and reads a device handle's registry id and name, with fixed answers
 * for a null handle.
 */
#include "gpu/metal/Device.h"

#include <limits>

#include "gpu/metal/Handles.h"
#include "mtl/SystemDevices.h"

namespace morvalen::metal {

std::vector<std::shared_ptr<mtl::Device>> MTLGetAllDevices() { return mtl::copy_all_devices(); }

namespace device {

std::uint64_t get_id(const void* device) {
  return device ? device_of(device)->registry_id() : std::numeric_limits<std::uint64_t>::max();
}

std::string get_name(const void* device) { return device ? device_of(device)->name() : "unknown"; }

// The handle is not read, so even null gives 2.
int get_type(const void*) { return 2; }

}  // namespace device

}  // namespace morvalen::metal
