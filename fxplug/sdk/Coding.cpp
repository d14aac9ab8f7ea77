/*
 * Reads a coded integer by key; a key that was never encoded gives 0.
 */
#include "fxplug/sdk/Coding.h"

namespace morvalen::fxplug::sdk {

std::int32_t KeyedCoder::decode_int32(std::string_view key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? 0 : found->second;
}

}  // namespace morvalen::fxplug::sdk
