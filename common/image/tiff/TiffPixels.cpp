/*
 * Moves libtiff's decoded samples into cv::Mat rows. RGBA raster rows become grey, BGR or BGRA
 * bytes, packed samples under 16 bits are widened to 16-bit ones, and strips or tiles of wider
 * samples are copied into their place channel by channel. The exported functions that take a
 * cv::Mat dispatch on its sample size to templates in the anonymous namespace. Each size check
 * comes before any write, so a block that is too short leaves the target untouched.
 */
#include "common/image/tiff/TiffPixels.h"

#include <tiffio.h>

#include <utility>

#include "common/image/base/ByteOrder.h"
#include "common/image/base/Saturating.h"

namespace morvalen::image_codecs::tiff {

namespace {

// OpenCV's weights of R, G and B in grey, in units of 2^-14.
constexpr int grey_shift = 14;
// Blue takes what red and green leave, so the three weights sum to 2^14 = 16384 (blue is 1868),
// and white maps back to 255.
constexpr int red_weight = 4899, green_weight = 9617, blue_weight = (1 << grey_shift) - red_weight - green_weight;

template <int channels>
void put_rgba_pixels(const std::uint32_t* source, std::size_t width, std::uint8_t* target) {
  for (std::size_t x = 0; x < width; ++x, target += channels) {
    const std::uint32_t pixel = source[x];
    const auto red = TIFFGetR(pixel), green = TIFFGetG(pixel), blue = TIFFGetB(pixel);
    if constexpr (channels == 1) {
      const auto weighted = red * red_weight + green * green_weight + blue * blue_weight;
      // Half a unit, 2^13, is added before the shift so the result rounds to nearest: white gives
      // 255*16384 + 8192, which shifts down to 255.
      target[0] = static_cast<std::uint8_t>((weighted + (1 << (grey_shift - 1))) >> grey_shift);
    } else {
      // OpenCV's channel order is B, G, R, so red goes last.
      target[0] = static_cast<std::uint8_t>(blue);
      target[1] = static_cast<std::uint8_t>(green);
      target[2] = static_cast<std::uint8_t>(red);
      if constexpr (channels == 4) target[3] = static_cast<std::uint8_t>(TIFFGetA(pixel));
    }
  }
}

template <typename Sample>
void swap_first_and_third(cv::Mat& image, int first_row, int end_row) {
  const int channels = image.channels();
  for (int y = first_row; y < end_row; ++y) {
    auto* sample = image.ptr<Sample>(y);
    for (int x = 0; x < image.cols; ++x, sample += channels) std::swap(sample[0], sample[2]);
  }
}

template <typename Sample>
bool put_typed_samples(std::span<const std::uint8_t> block, const BlockPlace& place, int stored_samples, int plane,
                       const std::array<int, 4>& sources, cv::Mat& image) {
  const int channels = image.channels();
  // An interleaved block advances stored_samples values per pixel, while a plane's block holds one
  // value per pixel.
  const std::size_t step = plane < 0 ? static_cast<std::size_t>(stored_samples) : 1;
  // Rows are spaced by the stored width, not by the columns kept: an edge tile 256 wide with 100
  // columns inside the image still needs 256 pixels of bytes per row.
  if (saturating_product({place.rows, place.stored_width, step, sizeof(Sample)}) > block.size()) return false;
  for (std::size_t i = 0; i < place.rows; ++i) {
    const auto* source = reinterpret_cast<const Sample*>(block.data()) + i * place.stored_width * step;
    auto* target = image.ptr<Sample>(static_cast<int>(place.y + i)) + place.x * static_cast<std::size_t>(channels);
    for (std::size_t column = 0; column < place.columns; ++column, source += step, target += channels) {
      for (int c = 0; c < channels; ++c) {
        const int stored = sources[static_cast<std::size_t>(c)];
        // For a single plane, only the channels fed by that plane are written; the rest are filled
        // by the calls for the other planes.
        if (plane < 0) {
          target[c] = source[stored];
        } else if (stored == plane) {
          target[c] = source[0];
        }
      }
    }
  }
  return true;
}

}  // namespace

void put_rgba_row(const std::uint32_t* source, std::size_t width, std::uint8_t* target, int channels) {
  // Any count other than 1 or 3 is written as four channels.
  switch (channels) {
    case 1:
      return put_rgba_pixels<1>(source, width, target);
    case 3:
      return put_rgba_pixels<3>(source, width, target);
    default:
      return put_rgba_pixels<4>(source, width, target);
  }
}

bool unpack_rows(std::span<const std::uint8_t> packed, std::size_t rows, std::size_t values, int bits,
                 std::span<std::uint16_t> target) {
  // Each row starts on a byte, so its bits round up: three 12-bit values take 36 bits, which is 5
  // bytes.
  const std::size_t row_bytes = static_cast<std::size_t>(divided_up(values * static_cast<std::size_t>(bits), 8));
  if (saturating_product({rows, row_bytes}) > packed.size() || saturating_product({rows, values}) > target.size()) {
    return false;
  }
  const std::uint32_t mask = (1u << bits) - 1;
  const std::uint8_t* row = packed.data();
  std::uint16_t* unpacked = target.data();
  // The accumulator is reset for each row, so the padding bits at the end of a row are dropped.
  for (std::size_t y = 0; y < rows; ++y, row += row_bytes) {
    // Bits are taken into an accumulator a byte at a time and handed out from its top.
    std::uint32_t held = 0;
    int held_bits = 0;
    const std::uint8_t* next = row;
    for (std::size_t i = 0; i < values; ++i) {
      while (held_bits < bits) {
        // Bits pushed past the 32-bit top are no longer needed: at most bits + 7 bits are pending,
        // and the mask keeps only the value's own bits.
        held = held << 8 | *next++;
        held_bits += 8;
      }
      // Each value is moved to the top of 16 bits: a 12-bit 0xABC becomes 0xABC0, and a 1-bit 1
      // becomes 0x8000.
      held_bits -= bits;
      *unpacked++ = static_cast<std::uint16_t>((held >> held_bits & mask) << (16 - bits));
    }
  }
  return true;
}

void invert_grey(cv::Mat& image, const std::array<int, 4>& sources, std::uint16_t bits) {
  const int channels = image.channels();
  for (int y = 0; y < image.rows; ++y) {
    auto* sample = image.ptr<std::uint16_t>(y);
    for (int x = 0; x < image.cols; ++x, sample += channels) {
      for (int c = 0; c < channels; ++c) {
        // XOR with the flip mask turns the minimum into the maximum: with bits 0xFFFF, 0 becomes
        // 0xFFFF. Channels fed by other stored samples, such as alpha, keep their values.
        if (sources[static_cast<std::size_t>(c)] == 0) sample[c] ^= bits;
      }
    }
  }
}

void swap_red_and_blue(cv::Mat& image, int first_row, int end_row) {
  // Samples of 2 or 4 bytes pick their own width; any other size is handled as 8-byte samples.
  switch (image.elemSize1()) {
    case 2:
      return swap_first_and_third<std::uint16_t>(image, first_row, end_row);
    case 4:
      return swap_first_and_third<std::uint32_t>(image, first_row, end_row);
    default:
      return swap_first_and_third<std::uint64_t>(image, first_row, end_row);
  }
}

bool put_samples(std::span<const std::uint8_t> block, const BlockPlace& place, int stored_samples, int plane,
                 const std::array<int, 4>& sources, cv::Mat& image) {
  // The same dispatch as the swap: 2- and 4-byte samples by their width, and anything else as
  // 8-byte samples.
  switch (image.elemSize1()) {
    case 2:
      return put_typed_samples<std::uint16_t>(block, place, stored_samples, plane, sources, image);
    case 4:
      return put_typed_samples<std::uint32_t>(block, place, stored_samples, plane, sources, image);
    default:
      return put_typed_samples<std::uint64_t>(block, place, stored_samples, plane, sources, image);
  }
}

}  // namespace morvalen::image_codecs::tiff
