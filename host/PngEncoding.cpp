#include "host/PngEncoding.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "common/OutOfMemory.h"
#include "host/SampleQuantization.h"
#include "tools/imagegen/PngChunks.h"

namespace morvalen::host {

namespace {

// The filtered bytes of a band: a few hundred kilobytes, so that a 1080p frame makes a few dozen
// bands for idle threads to share, each still long enough that its flush and fresh compressed
// block cost nothing measurable.
constexpr std::size_t band_bytes = 512 * 1024;
constexpr std::uint8_t sub_filter = 1;
constexpr std::uint8_t rgb_colour_type = 2;
// The zlib header of a 32 KB window at the fastest level, and the size of the Adler-32 after
// the stream.
constexpr std::uint8_t zlib_header[] = {0x78, 0x01};
constexpr std::size_t adler_bytes = 4;

// One band compressed: its stretch of the stream, the Adler-32 and length of its filtered bytes,
// or why it failed (the machine ran out of memory, or zlib's reason).
struct Band {
  std::vector<std::uint8_t> deflated;
  std::uint32_t adler = 0;
  std::size_t filtered_bytes = 0;
  bool out_of_memory = false;
  std::string failure;
};

// A thread's compressor and buffers, kept from band to band.
class Deflater {
public:
  Deflater() {
    stream_.zalloc = nullptr;
    stream_.zfree = nullptr;
    stream_.opaque = nullptr;
  }
  ~Deflater() {
    if (ready_) ::deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::vector<std::uint8_t> filtered;

  // Compresses `filtered` into the band: to a byte boundary, or to the stream's end for the last.
  void compress(bool last, Band& band) {
    if (const int started = start(); started != Z_OK) {
      band.out_of_memory = started == Z_MEM_ERROR;
      band.failure = "zlib could not start";
      return;
    }
    packed_.resize(::deflateBound(&stream_, filtered.size()) + 16);
    stream_.next_in = filtered.data();
    stream_.avail_in = static_cast<uInt>(filtered.size());
    std::size_t produced = 0;
    for (;;) {
      if (produced == packed_.size()) packed_.resize(2 * packed_.size());
      const std::size_t room = std::min<std::size_t>(packed_.size() - produced, std::numeric_limits<uInt>::max());
      stream_.next_out = packed_.data() + produced;
      stream_.avail_out = static_cast<uInt>(room);
      const int status = ::deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
      produced += room - stream_.avail_out;
      if (status == Z_STREAM_END || (!last && status == Z_OK && stream_.avail_out != 0)) break;
      // Anything but a full output buffer, which the next round enlarges, is a failure: a call
      // that makes no progress is never repeated.
      if (status != Z_OK || stream_.avail_out != 0) {
        band.failure = stream_.msg != nullptr ? stream_.msg : "zlib failed";
        return;
      }
    }
    band.deflated.assign(packed_.begin(), packed_.begin() + static_cast<std::ptrdiff_t>(produced));
    band.adler = static_cast<std::uint32_t>(::adler32_z(::adler32_z(0, nullptr, 0), filtered.data(), filtered.size()));
    band.filtered_bytes = filtered.size();
  }

private:
  // The stream made, or the one made before reset; a stream that zlib could not make (short of
  // memory) is tried again at the next band.
  int start() {
    if (ready_) return ::deflateReset(&stream_);
    // A raw stream: the bands are joined under one zlib header and checksum.
    const int made = ::deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE);
    ready_ = made == Z_OK;
    return made;
  }

  z_stream stream_{};
  bool ready_ = false;
  std::vector<std::uint8_t> packed_;
};

// One image row as PNG samples (red, green, blue, big-endian when 16 bits wide) filtered with
// "sub": each byte less the byte of the same sample one pixel to the left.
void put_row(const float* texels, std::size_t width, int bits, double scale, std::uint8_t* row) {
  const double largest = bits == 16 ? 65535.0 : 255.0;
  std::uint8_t* out = row;
  for (std::size_t x = 0; x < width; ++x, texels += 4) {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t sample = quantized(static_cast<double>(texels[c]) * scale, largest);
      if (bits == 16) {
        *out++ = static_cast<std::uint8_t>(sample >> 8);
        *out++ = static_cast<std::uint8_t>(sample & 0xff);
      } else {
        *out++ = static_cast<std::uint8_t>(sample);
      }
    }
  }
  const std::size_t pixel_bytes = 3 * static_cast<std::size_t>(bits / 8);
  for (std::size_t i = static_cast<std::size_t>(out - row); i-- > pixel_bytes;) {
    row[i] = static_cast<std::uint8_t>(row[i] - row[i - pixel_bytes]);
  }
}

// The rows of the image cut into bands, each filtered and compressed on its own.
class BandedImage {
public:
  BandedImage(const ImageView& image, int bits, double scale)
      : image_(image),
        bits_(bits),
        scale_(scale),
        row_bytes_(1 + image.width * 3 * static_cast<std::size_t>(bits / 8)),
        band_rows_(std::clamp<std::size_t>(band_bytes / row_bytes_, 1, std::max<std::size_t>(image.height, 1))),
        bands_((image.height + band_rows_ - 1) / band_rows_) {}

  std::size_t band_count() const { return bands_.size(); }

  void compress(std::size_t index) noexcept {
    Band& band = bands_[index];
    try {
      thread_local Deflater deflater;
      const std::size_t first = index * band_rows_;
      const std::size_t rows = std::min(band_rows_, image_.height - first);
      deflater.filtered.resize(rows * row_bytes_);
      for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* row = deflater.filtered.data() + r * row_bytes_;
        row[0] = sub_filter;
        put_row(image_.texels + (first + r) * image_.width * 4, image_.width, bits_, scale_, row + 1);
      }
      deflater.compress(index + 1 == bands_.size(), band);
    } catch (const std::bad_alloc&) {
      band.out_of_memory = true;
    }
  }

  // The file, once every band is compressed; the first band's failure otherwise.
  expected<std::vector<std::uint8_t>> file() const {
    std::size_t size = png_chunks::signature.size() + 3 * 12 + 13 + sizeof(zlib_header) + adler_bytes;
    for (const Band& band : bands_) {
      if (band.out_of_memory) return failed_for_want_of_memory();
      if (!band.failure.empty()) return failed(band.failure);
      size += 12 + band.deflated.size();
    }
    try {
      std::vector<std::uint8_t> file;
      file.reserve(size);
      file.insert(file.end(), png_chunks::signature.begin(), png_chunks::signature.end());
      std::vector<std::uint8_t> header;
      png_chunks::put_u32(header, static_cast<std::uint32_t>(image_.width));
      png_chunks::put_u32(header, static_cast<std::uint32_t>(image_.height));
      header.insert(header.end(), {static_cast<std::uint8_t>(bits_), rgb_colour_type, 0, 0, 0});
      png_chunks::put_chunk(file, "IHDR", header);
      std::uint32_t adler = static_cast<std::uint32_t>(::adler32_z(0, nullptr, 0));
      for (std::size_t i = 0; i < bands_.size(); ++i) {
        const Band& band = bands_[i];
        const std::size_t at = png_chunks::begin_chunk(file, "IDAT");
        if (i == 0) file.insert(file.end(), std::begin(zlib_header), std::end(zlib_header));
        file.insert(file.end(), band.deflated.begin(), band.deflated.end());
        adler =
            static_cast<std::uint32_t>(::adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_bytes)));
        if (i + 1 == bands_.size()) png_chunks::put_u32(file, adler);
        png_chunks::end_chunk(file, at);
      }
      png_chunks::put_chunk(file, "IEND", {});
      return file;
    } catch (const std::bad_alloc&) {
      return failed_for_want_of_memory();
    }
  }

  std::unexpected<Error> failed(const std::string& reason) const {
    return unexpected_error(Error(CommonError::unsupported_format, refusal() + ": " + reason));
  }
  std::unexpected<Error> failed_for_want_of_memory() const {
    return unexpected_error(Error(CommonError::unsupported_format, for_want_of_memory(refusal())));
  }

private:
  std::string refusal() const { return "The image could not be encoded as " + std::to_string(bits_) + "-bit PNG"; }

  ImageView image_;
  int bits_;
  double scale_;
  std::size_t row_bytes_;
  std::size_t band_rows_;
  std::vector<Band> bands_;
};

}  // namespace

expected<std::vector<std::uint8_t>> encode_png(const ImageView& image, int bits, double scale, const StepRunner& run) {
  constexpr std::size_t largest_side = std::numeric_limits<std::int32_t>::max();
  BandedImage banded(image, bits, scale);
  if (image.width == 0 || image.height == 0 || image.width > largest_side || image.height > largest_side) {
    return banded.failed("a PNG image is 1 to 2^31 - 1 pixels wide and high");
  }
  run(banded.band_count(), [&banded](std::size_t band) { banded.compress(band); });
  return banded.file();
}

}  // namespace morvalen::host
