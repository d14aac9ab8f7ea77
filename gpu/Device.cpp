/*
 * Forwards each device query unchanged to the Metal back end's function of the same name.
 */
#include "gpu/Device.h"

#include "gpu/metal/Device.h"

namespace morvalen::device {

std::uint64_t get_id(const void* device) { return metal::device::get_id(device); }
std::string get_name(const void* device) { return metal::device::get_name(device); }
int get_type(const void* device) { return metal::device::get_type(device); }

}  // namespace morvalen::device
