#pragma once

#include <tiffio.h>

#include <cerrno>
#include <csetjmp>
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

// Where libtiff's error handler leaves a call into libtiff that libtiff cannot go on from: armed
// while Reader::call() runs one.
struct Escape {
  std::jmp_buf target;
  bool armed = false;
};

// The first image file directory of `bytes`, read by libtiff in place: libtiff is handed the
// bytes as a mapped file, so it reads strips and tiles where they are instead of copying them.
// No single allocation of libtiff's may exceed `allocation_limit` bytes.
//
// Where a failed allocation leaves libtiff 4.5 with state it would crash on, the reader stops it.
// After an error that libtiff cannot go on from (TiffMessages.h), the call is not returned into
// and the reader is abandoned: it makes no further call into libtiff and leaves libtiff's handle
// unclosed (TIFFClose would walk the same broken state), losing what libtiff had allocated for it.
// Every call that reads the directory or decodes pixels goes through call(). Allocations that
// libtiff lets fail without a word as it reads the directory (a copy of a tag's values, say)
// refuse the file as it is opened.
class Reader {
public:
  Reader(std::span<const std::uint8_t> bytes, std::uint64_t allocation_limit);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Whether libtiff read the header without an error: libtiff reads past some errors by leaving
  // a tag out, and such a header is refused too.
  bool opened() const { return tiff_ != nullptr && !abandoned_ && handle_.reports.error[0] == '\0'; }
  TIFF* tiff() const { return tiff_; }
  const Reports& reports() const { return handle_.reports; }
  // Whether libtiff has reported an error or a warning that is not harmless since it was opened.
  bool troubled() const { return handle_.reports.error[0] != '\0' || handle_.reports.warning[0] != '\0'; }
  // libtiff's words for what troubled it: its error, or else its warning.
  std::string trouble() const;

  // Runs `call`, one call into libtiff that makes no object with a destructor (the handler's jump
  // out of libtiff skips its frame): false when the reader is abandoned, before or by the call.
  // errno is cleared before the call and kept as the call leaves it.
  template <typename Call>
  bool call(const Call& call);
  // Notes that the last call() failed: libtiff 4.5 leaves some allocations that fail unreported
  // (the floating-point predictor's row buffer, PixarLog's strip buffer), and a call that fails
  // without a word while errno holds the ENOMEM of a failed malloc is taken for one. Only what
  // happened within the call counts; an allocator that falls back after a failed attempt to get
  // memory may leave ENOMEM behind a success, which would misname a silent failure of another kind
  // in the same call, on a machine that short of memory.
  void note_failure();

  // What libtiff's procedures and handlers are handed.
  struct Handle {
    Source source;
    Reports reports;
    Escape escape;
  };

private:
  Handle handle_;
  TIFF* tiff_ = nullptr;
  bool abandoned_ = false;
  // errno as the last call() left it.
  int errno_after_call_ = 0;
};

// Nothing in this function has a destructor, so that the jump back into it skips none.
template <typename Call>
bool Reader::call(const Call& call) {
  if (abandoned_) return false;
  if (setjmp(handle_.escape.target) != 0) {
    abandoned_ = true;
    return false;
  }
  handle_.escape.armed = true;
  errno = 0;
  call();
  errno_after_call_ = errno;
  handle_.escape.armed = false;
  return true;
}

}  // namespace morvalen::image_codecs::tiff
