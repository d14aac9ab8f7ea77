#include "common/image/tiff/TiffReader.h"

#include <cerrno>
#include <csetjmp>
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
// libtiff was doing; one that libtiff cannot go on from leaves the call into libtiff there and
// then, back to Reader::call(). Nothing here has a destructor, and libtiff's frames are C.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) noexcept {
  Handle& handle = *static_cast<Handle*>(user_data);
  Reports& reports = handle.reports;
  char words[Reports::longest_words];
  format_into(words, module, format, arguments);
  if (reports.error[0] == '\0') {
    std::memcpy(reports.error, words, sizeof words);
    note_class(reports, class_of(format, words));
  }
  if (handle.escape.armed && leaves_libtiff_unusable(format, words)) {
    handle.escape.armed = false;
    std::longjmp(handle.escape.target, 1);
  }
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

// Where allocations fail as libtiff 4.5 reads the directory, it says nothing of some and goes on
// with what it then lacks, which its RGBA interface and codecs read through null pointers: the
// values of these tags, which it copies and keeps set without them; the default
// ReferenceBlackWhite, which it allocates when first asked for it (its YCbCr conversion asks, and
// reads an unset pointer where that fails); and PixarLog's tables, which its codec builds as the
// directory is read. Whether an allocation failed: by the tags, and for PixarLog, which keeps its
// tables to itself, by the ENOMEM that a failed malloc leaves in errno (see Reader::note_failure:
// left by an allocator's fallback, it would refuse a sound PixarLog file, on a machine that short
// of memory).
bool lost_allocations(TIFF* tiff, int errno_after_open) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 0 &&
      (red == nullptr || green == nullptr || blue == nullptr)) {
    return true;
  }
  std::uint16_t extra_samples = 0;
  std::uint16_t* extra_kinds = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_samples, &extra_kinds) != 0 && extra_samples > 0 &&
      extra_kinds == nullptr) {
    return true;
  }
  // Known to libtiff's JPEG codec alone: of other compression schemes libtiff finds no such tag.
  std::uint32_t tables_bytes = 0;
  void* tables = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tables_bytes, &tables) != 0 && tables == nullptr) return true;
  std::uint16_t photometric = 0;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0 && photometric == PHOTOMETRIC_YCBCR) {
    float* reference = nullptr;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference) == 0 || reference == nullptr) return true;
  }
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  return compression == COMPRESSION_PIXARLOG && errno_after_open == ENOMEM;
}

// An allocation failed: the machine had no memory for it.
void note_machine_refusal(Reports& reports, const char* words) {
  std::snprintf(reports.error, sizeof reports.error, "%s", words);
  note_class(reports, MessageClass::out_of_memory);
}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes, std::uint64_t allocation_limit) : handle_{{bytes, 0}, {}, {}} {
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  if (!options) {
    note_machine_refusal(handle_.reports, "libtiff could not allocate its open options");
    return;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(allocation_limit));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &handle_);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &handle_);
  // "r" reads through the map procedure below; "m" would turn it off and have libtiff copy every
  // strip it reads.
  if (!call([&] {
        tiff_ = TIFFClientOpenExt("", "r", &handle_, read_bytes, write_nothing, seek, close_nothing, size_of, map_bytes,
                                  unmap_nothing, options.get());
      })) {
    return;
  }
  if (tiff_ == nullptr && handle_.reports.error[0] == '\0') {
    std::snprintf(handle_.reports.error, sizeof handle_.reports.error, "libtiff could not read the header");
  }
  if (tiff_ != nullptr && handle_.reports.error[0] == '\0' && lost_allocations(tiff_, errno_after_call_)) {
    note_machine_refusal(handle_.reports, "an allocation of libtiff's failed unreported as it read the directory");
  }
}

Reader::~Reader() {
  if (tiff_ != nullptr && !abandoned_) TIFFClose(tiff_);
}

void Reader::note_failure() {
  const Reports& reports = handle_.reports;
  if (reports.error[0] == '\0' && reports.warning[0] == '\0' && errno_after_call_ == ENOMEM) {
    note_machine_refusal(handle_.reports, "an allocation of libtiff's failed unreported");
  }
}

std::string Reader::trouble() const {
  return handle_.reports.error[0] != '\0' ? handle_.reports.error : handle_.reports.warning;
}

}  // namespace morvalen::image_codecs::tiff
