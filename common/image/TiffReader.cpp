#include "common/image/TiffReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace morvalen::image_codecs::tiff {

namespace {

using Session = Reader::Session;

// How libtiff words its refusal of an allocation above the open options' limit.
constexpr std::string_view allocation_limit_words = "byte limit defined in open options";

// libjpeg's note of bytes skipped between two markers: every pixel is still as the file sets it.
constexpr std::string_view harmless_warnings[] = {"extraneous bytes before marker"};

Session& session_of(thandle_t handle) { return *static_cast<Session*>(handle); }

tmsize_t read_bytes(thandle_t handle, void* destination, tmsize_t count) {
  Session& session = session_of(handle);
  if (count < 0 || session.position >= session.bytes.size()) return 0;
  const auto available = session.bytes.size() - session.position;
  const auto copied = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), available);
  std::memcpy(destination, session.bytes.data() + session.position, copied);
  session.position += copied;
  return static_cast<tmsize_t>(copied);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek(thandle_t handle, toff_t offset, int whence) {
  Session& session = session_of(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = session.position;
  if (whence == SEEK_END) base = session.bytes.size();
  // libtiff passes a negative offset from the end or the current place as its two's complement.
  session.position = base + offset;
  return session.position;
}

int close_nothing(thandle_t) { return 0; }

toff_t size_of(thandle_t handle) { return session_of(handle).bytes.size(); }

// libtiff only reads through the mapping of a file it opened for reading.
int map_bytes(thandle_t handle, void** base, toff_t* size) {
  const Session& session = session_of(handle);
  *base = const_cast<std::uint8_t*>(session.bytes.data());
  *size = session.bytes.size();
  return 1;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

std::string formatted(const char* module, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (module == nullptr || *module == '\0') return text;
  return std::string(module) + ": " + text;
}

// Returning 1 keeps libtiff's own handlers, which print, from running.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  Reports& reports = static_cast<Session*>(user_data)->reports;
  if (!reports.error.empty()) return 1;
  reports.error = formatted(module, format, arguments);
  reports.allocation_refused = reports.error.find(allocation_limit_words) != std::string::npos;
  return 1;
}

// Warnings while the directory is read are about tags and are not shown; once the pixels are
// read, one is damage.
int on_warning(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  Reports& reports = static_cast<Session*>(user_data)->reports;
  if (!reports.reading_pixels || !reports.damage.empty()) return 1;
  std::string warning = formatted(module, format, arguments);
  const auto harmless = [&](std::string_view words) { return warning.find(words) != std::string::npos; };
  if (!std::ranges::any_of(harmless_warnings, harmless)) reports.damage = std::move(warning);
  return 1;
}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes, std::uint64_t allocation_limit) : session_{bytes, 0, {}} {
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  if (!options) {
    session_.reports.error = "libtiff could not start";
    return;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(allocation_limit));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &session_);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &session_);
  // "r" reads through the map procedure below; "m" would turn it off and have libtiff copy every
  // strip it reads.
  tiff_ = TIFFClientOpenExt("", "r", &session_, read_bytes, write_nothing, seek, close_nothing, size_of, map_bytes,
                            unmap_nothing, options.get());
  if (tiff_ == nullptr && session_.reports.error.empty()) session_.reports.error = "libtiff could not read the header";
}

Reader::~Reader() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

}  // namespace morvalen::image_codecs::tiff
