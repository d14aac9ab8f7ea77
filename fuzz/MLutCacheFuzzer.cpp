// A mlut container's cache folder opened with the profile key.
#include <cstddef>
#include <cstdint>

#include "support/LutContainers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvalen::fuzz::open_cache_folder<morvalen::MLutXmp>(morvalen::fuzz::text_of(data, size));
  return 0;
}
