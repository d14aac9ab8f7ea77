#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <span>

// libjpeg's decompressor over an image in memory, with its reports in this code's hands.
namespace morvalen::image_codecs::jpeg {

// The most scans a file is read with: encoders write a dozen or so, and each scan costs a pass
// over the whole image, however little it holds. TurboJPEG stops at the same count.
inline constexpr int max_scans = 500;

// The bytes being read: libjpeg's memory source reads them in place.
struct Source {
  std::span<const std::uint8_t> bytes;
};

// What libjpeg said while one image was read, and what it was seen to read. Nothing is printed:
// the message that ended the reading refuses the image. It is kept in a fixed array, so that
// keeping it cannot throw through libjpeg's C frames.
struct Reports {
  char message[JMSG_LENGTH_MAX] = {};
  // libjpeg's code of that message (JERR_OUT_OF_MEMORY and the like); 0 when this code ended the
  // reading for a reason of its own.
  int code = 0;
  // Whether this code ended the reading as libjpeg was to read a scan past max_scans.
  bool beyond_max_scans = false;
  // Bit c: component c had a scan of its DC coefficients among those read so far (in a
  // sequential file every scan holds them).
  std::uint32_t components_scanned = 0;
};

// A decompressor over `bytes`, destroyed on every path. libjpeg's errors, and its warnings of
// corrupt data, end the reading by a jump to jump(), which each phase that calls libjpeg arms
// with its own setjmp before its first call; as libjpeg absorbs the scans of the file, the
// components of each are noted, and a scan past max_scans ends the reading.
class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> bytes);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::jmp_buf& jump() { return handlers_.jump; }
  j_decompress_ptr cinfo() { return &cinfo_; }
  const Reports& reports() const { return handlers_.reports; }

  // Makes the decompressor and reads the header up to the first scan, which it notes. It must run
  // under an armed jump. False for a file of tables without an image.
  bool read_header();
  // Whether every component of the frame had a scan of its DC coefficients among those read: a
  // file missing one would decode the component from coefficients of zero.
  bool every_component_scanned() const;
  // Keeps this code's own reason for ending the reading, in place of libjpeg's.
  void note_reason(const char* reason);

  // libjpeg's error manager and progress monitor with what they report to; public for the
  // callbacks, which find it from the error manager that begins it.
  struct Handlers {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Reports reports;
  };

private:
  Source source_;
  Handlers handlers_{};
  jpeg_decompress_struct cinfo_{};
  bool created_ = false;
};

}  // namespace morvalen::image_codecs::jpeg
