#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/image/base/ByteSource.h"

// libtiff's handle on an image in memory, with its reports in this code's hands.
namespace morvalen::image_codecs::tiff {

// The bytes libtiff reads, and the read position its input procedures move.
using Source = ByteSource;

// What libtiff said while one image was read. Nothing is printed: the reader refuses the image
// with these words instead. The words are kept in fixed buffers, so that libtiff's handlers,
// called from its C code, allocate nothing and cannot throw. Each message is classed by its
// format string (TiffMessages.h).
struct Reports {
  static constexpr std::size_t longest_words = 512;
  // libtiff's first error.
  char error[longest_words] = "";
  // The first warning that is not harmless: libtiff's codecs warn of damaged data (libjpeg's
  // "Premature end of JPEG data", say) and carry on with made-up pixels.
  char warning[longest_words] = "";
  // Of the first error, or of that warning when no error came before it: whether libtiff refused
  // an allocation above the limit the reader was opened with, whether the message says libtiff
  // has no decoder for the data's form (which is no damage), and whether an allocation within
  // that limit failed: the machine had no memory for it.
  bool allocation_refused = false;
  bool unsupported = false;
  bool machine_refused = false;
};

// The first image file directory of `bytes`, read by libtiff in place: libtiff is handed the
// bytes as a mapped file, so it reads strips and tiles where they are instead of copying them.
// No single allocation of libtiff's may exceed `allocation_limit` bytes.
class Reader {
public:
  Reader(std::span<const std::uint8_t> bytes, std::uint64_t allocation_limit);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Whether libtiff read the header without an error: libtiff reads past some errors by leaving
  // a tag out, and such a header is refused too.
  bool opened() const { return tiff_ != nullptr && handle_.reports.error[0] == '\0'; }
  TIFF* tiff() const { return tiff_; }
  const Reports& reports() const { return handle_.reports; }
  // Whether libtiff has reported an error or a warning that is not harmless since it was opened.
  bool troubled() const { return handle_.reports.error[0] != '\0' || handle_.reports.warning[0] != '\0'; }
  // libtiff's words for what troubled it: its error, or else its warning.
  std::string trouble() const;

  // What libtiff's procedures and handlers are handed.
  struct Handle {
    Source source;
    Reports reports;
  };

private:
  Handle handle_;
  TIFF* tiff_ = nullptr;
};

}  // namespace morvalen::image_codecs::tiff
