// A mlut container file opened with the profile key and a cache folder, then from its cache.
#include <cstddef>
#include <cstdint>

#include "support/LutContainers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvalen::fuzz::open_container_file<morvalen::MLutXmp>(morvalen::fuzz::text_of(data, size));
  return 0;
}
