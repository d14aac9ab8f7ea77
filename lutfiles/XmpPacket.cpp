#include "lutfiles/XmpPacket.h"

#include <mutex>

namespace morvalen::xmp {

namespace {

std::mutex& library_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int decode_packet(const std::string& text, Exiv2::XmpData& data) {
  const std::lock_guard lock(library_mutex());
  const int result = Exiv2::XmpParser::decode(data, text);
  if (result == 0) Exiv2::XmpParser::terminate();
  return result;
}

}  // namespace morvalen::xmp
