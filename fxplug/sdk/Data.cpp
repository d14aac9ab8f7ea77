/*
 * Makes blobs that own a copy of the caller's bytes.
 */
#include "fxplug/sdk/Data.h"

namespace morvalen::fxplug::sdk {

DataRef Data::with_bytes(const void* bytes, std::size_t length) {
  const char* first = static_cast<const char*>(bytes);
  std::vector<char> copy;
  // For length 0 the source is never read, so `bytes` may be null.
  if (length != 0) copy.assign(first, first + length);
  return DataRef(new Data(std::move(copy)));
}

}  // namespace morvalen::fxplug::sdk
