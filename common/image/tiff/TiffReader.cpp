#include "common/image/tiff/TiffReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace morvalen::image_codecs::tiff {

namespace {

using Handle = Reader::Handle;

// How libtiff words its refusal of an allocation above the open options' limit.
constexpr std::string_view allocation_limit_words = "byte limit defined in open options";

// How libtiff 4.5 words its errors about forms it has no decoder for: codecs it was built without
// or does not know; predictors, codecs and the RGBA interface given samples they do not take;
// per-sample values that differ. (Its "Cannot handle zero ..." sizes and its codecs' libraries'
// words are about damage, or are not its own.)
constexpr std::string_view unsupported_words[] = {
    "is not configured",
    "is not implemented",
    "Predictor\" not supported",
    "Predictor\" value",
    "Cannot handle different values per sample",
    "can not handle",  // "Sorry, can not handle ...", of the RGBA interface and LogL
    "cannot handle non-contiguous",
    "can't handle",
    "Unsupported BitsPerSample",
    "Unsupported bits/sample",
    "Unsupported combination of SampleFormat",
    "Uncompressed data (not supported)",
    "must be 1 for Group 3/4",
    "Old-style LZW codes not supported",
    "not supported in decoder",
    "not supported for this compression scheme",
    "WEBP requires",
    "WEBP driver requires"};

// How libtiff words an allocation that failed (it names what it had no space or memory for), and
// how the codecs it reports for word theirs: libjpeg (JPEG strips and tiles) and liblzma. Where
// libtiff refused an allocation above its limit, that refusal is its first error.
constexpr std::string_view failed_allocation_words[] = {
    "No space for",   "Out of memory",      "Not enough memory",   "Failed to allocate",    "Cannot allocate",
    "Can't allocate", "Unable to allocate", "Insufficient memory", "cannot allocate memory"};

// Warnings while the pixels are read that say nothing about them: libjpeg's note of bytes
// skipped between two markers, and libtiff's note that old-style JPEG is deprecated, given as
// it starts to decode one.
constexpr std::string_view harmless_warnings[] = {"extraneous bytes before marker",
                                                  "Deprecated and troublesome old-style JPEG"};

// The one routine that gives a warning while the directory is read because it made up data: it
// pads a strip or tile table shorter than the image's strips or tiles with zeros.
constexpr std::string_view padded_table_module = "TIFFFetchStripThing";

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

bool says(const char* text, std::string_view words) {
  return std::string_view(text).find(words) != std::string_view::npos;
}

// Returning 1 keeps libtiff's own handlers, which print, from running.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) noexcept {
  Reports& reports = static_cast<Handle*>(user_data)->reports;
  if (reports.error[0] != '\0') return 1;
  format_into(reports.error, module, format, arguments);
  reports.allocation_refused = says(reports.error, allocation_limit_words);
  reports.unsupported =
      std::ranges::any_of(unsupported_words, [&](std::string_view words) { return says(reports.error, words); });
  reports.machine_refused =
      std::ranges::any_of(failed_allocation_words, [&](std::string_view words) { return says(reports.error, words); });
  return 1;
}

// While the directory is read, libtiff's warnings are about tags, which it leaves out or takes
// as it can, except the one that made up strip or tile offsets; once the pixels are read, one
// that is not known to be harmless is damage.
int on_warning(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) noexcept {
  Reports& reports = static_cast<Handle*>(user_data)->reports;
  if (reports.damage[0] != '\0') return 1;
  if (!reports.reading_pixels && (module == nullptr || std::string_view(module) != padded_table_module)) return 1;
  char warning[sizeof reports.damage];
  format_into(warning, module, format, arguments);
  const auto harmless = [&](std::string_view words) { return says(warning, words); };
  if (!std::ranges::any_of(harmless_warnings, harmless)) std::memcpy(reports.damage, warning, sizeof warning);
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
  return handle_.reports.error[0] != '\0' ? handle_.reports.error : handle_.reports.damage;
}

}  // namespace morvalen::image_codecs::tiff
