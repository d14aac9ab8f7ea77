#pragma once

#include <tiffio.h>

#include <cstdint>
#include <span>
#include <string>

// libtiff's handle on an image in memory, with its reports in this code's hands.
namespace morvalen::image_codecs::tiff {

// What libtiff said while one image was read. Nothing is printed: the reader refuses the image
// with these words instead.
struct Reports {
  std::string error;
  // The first warning given once the pixels are being read: libtiff's codecs warn of damaged
  // data (libjpeg's "Premature end of JPEG data", say) and carry on with made-up pixels.
  std::string damage;
  // Whether libtiff refused an allocation above the limit the reader was opened with.
  bool allocation_refused = false;
  bool reading_pixels = false;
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
  bool opened() const { return tiff_ != nullptr && session_.reports.error.empty(); }
  TIFF* tiff() const { return tiff_; }
  const Reports& reports() const { return session_.reports; }
  // From here on, a warning reports damaged pixel data.
  void start_pixels() { session_.reports.reading_pixels = true; }
  // Whether libtiff has reported an error or damage since it was opened.
  bool troubled() const { return !session_.reports.error.empty() || !session_.reports.damage.empty(); }

  // The data and read position that libtiff's procedures work on, with what it reported.
  struct Session {
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
    Reports reports;
  };

private:
  Session session_;
  TIFF* tiff_ = nullptr;
};

}  // namespace morvalen::image_codecs::tiff
