#include "common/image/tiff/TiffReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/image/tiff/TiffMessages.h"

namespace morvalen::image_codecs::tiff {

namespace {

using Handle = Reader::Handle;

Source& source_of(thandle_t handle) { return static_cast<Handle*>(handle)->source; }

tmsize_t read_bytes(thandle_t handle, void* destination, tmsize_t count) {
  if (count < 0) return 0;
  return static_cast<tmsize_t>(source_of(handle).take(destination, static_cast<std::size_t>(count)));
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek(thandle_t handle, toff_t offset, int whence) {
  Source& source = source_of(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source.position;
  if (whence == SEEK_END) base = source.bytes.size();
  // libtiff passes a negative offset from the end or the current place as its two's complement.
  source.position = base + offset;
  return source.position;
}

int close_nothing(thandle_t) { return 0; }

toff_t size_of(thandle_t handle) { return source_of(handle).bytes.size(); }

// libtiff only reads through the mapping of a file it opened for reading.
int map_bytes(thandle_t handle, void** base, toff_t* size) {
  const Source& source = source_of(handle);
  *base = const_cast<std::uint8_t*>(source.bytes.data());
  *size = source.bytes.size();
  return 1;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

// libtiff's words, after the name of the routine that gave them, into `text`; nothing is
// allocated.
void format_into(char (&text)[Reports::longest_words], const char* module, const char* format, va_list arguments) {
  int used = 0;
  if (module != nullptr && *module != '\0') used = std::snprintf(text, sizeof text, "%s: ", module);
  if (used < 0 || static_cast<std::size_t>(used) >= sizeof text) used = 0;
  std::vsnprintf(text + used, sizeof text - static_cast<std::size_t>(used), format, arguments);
}

// What a message of `kind` tells of the reading: an allocation above the limit, one the machine
// refused, or a form libtiff cannot decode.
void note_class(Reports& reports, MessageClass kind) {
  reports.allocation_refused = kind == MessageClass::beyond_limit;
  reports.machine_refused = kind == MessageClass::out_of_memory;
  reports.unsupported = kind == MessageClass::not_read;
}

// Returning 1 keeps libtiff's own handlers, which print, from running. Every error stops what
// libtiff was doing.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) noexcept {
  Reports& reports = static_cast<Handle*>(user_data)->reports;
  if (reports.error[0] != '\0') return 1;
  format_into(reports.error, module, format, arguments);
  note_class(reports, class_of(format, reports.error));
  return 1;
}

// A warning that is not harmless troubles the reading as an error does, unless an error came
// first.
int on_warning(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) noexcept {
  Reports& reports = static_cast<Handle*>(user_data)->reports;
  if (reports.warning[0] != '\0') return 1;
  char warning[sizeof reports.warning];
  format_into(warning, module, format, arguments);
  const MessageClass kind = class_of(format, warning);
  if (kind == MessageClass::harmless) return 1;
  std::memcpy(reports.warning, warning, sizeof warning);
  if (reports.error[0] == '\0') note_class(reports, kind);
  return 1;
}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes, std::uint64_t allocation_limit) : handle_{{bytes, 0}, {}} {
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  if (!options) {
    std::snprintf(handle_.reports.error, sizeof handle_.reports.error, "libtiff could not start");
    return;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(allocation_limit));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &handle_);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &handle_);
  // "r" reads through the map procedure below; "m" would turn it off and have libtiff copy every
  // strip it reads.
  tiff_ = TIFFClientOpenExt("", "r", &handle_, read_bytes, write_nothing, seek, close_nothing, size_of, map_bytes,
                            unmap_nothing, options.get());
  if (tiff_ == nullptr && handle_.reports.error[0] == '\0') {
    std::snprintf(handle_.reports.error, sizeof handle_.reports.error, "libtiff could not read the header");
  }
}

Reader::~Reader() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

std::string Reader::trouble() const {
  return handle_.reports.error[0] != '\0' ? handle_.reports.error : handle_.reports.warning;
}

}  // namespace morvalen::image_codecs::tiff
