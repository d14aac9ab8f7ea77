#include "lutfiles/XmpPacket.h"

#include <exiv2/error.hpp>
#include <mutex>
#include <string_view>

#include "common/Log.h"

namespace morvalen::xmp {

namespace {

// Exiv2 writes its warnings and errors ("XMP Toolkit error ..." for every damaged packet) to
// standard error unless it is given a handler; this one hands them to the program's log.
void log_library_message(int level, const char* text) {
  std::string_view message = text ? text : "";
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  const int length = static_cast<int>(message.size());
  switch (level) {
    case Exiv2::LogMsg::error:
      log::error(true, "Exiv2: %.*s", length, message.data());
      break;
    case Exiv2::LogMsg::warn:
      log::warning(true, "Exiv2: %.*s", length, message.data());
      break;
    default:
      log::print("Exiv2: %.*s", length, message.data());
  }
}

std::mutex& library_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int decode_packet(const std::string& text, Exiv2::XmpData& data) {
  // Set once, before the first decode: the library reads its handler without a lock.
  static std::once_flag routed;
  std::call_once(routed, [] { Exiv2::LogMsg::setHandler(log_library_message); });
  const std::lock_guard lock(library_mutex());
  const int result = Exiv2::XmpParser::decode(data, text);
  if (result == 0) Exiv2::XmpParser::terminate();
  return result;
}

}  // namespace morvalen::xmp
