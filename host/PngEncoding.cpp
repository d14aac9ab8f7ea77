#include "host/PngEncoding.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <string>

#include "host/SampleQuantization.h"

namespace morvalen::host {

namespace {

// libpng reports an error by jumping back to the setjmp of write_rows; the message is kept.
struct Failure {
  std::string message;
};

void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  try {
    failure->message = message;
  } catch (const std::bad_alloc&) {
    // The generic message stands.
  }
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    bytes->insert(bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

void flush(png_structp) {}

// One image row as PNG samples: red, green, blue, big-endian when 16 bits wide.
void fill_row(const float* texels, std::size_t width, int bits, double scale, png_bytep row) {
  const double largest = bits == 16 ? 65535.0 : 255.0;
  for (std::size_t x = 0; x < width; ++x, texels += 4) {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t sample = quantized(static_cast<double>(texels[c]) * scale, largest);
      if (bits == 16) {
        *row++ = static_cast<png_byte>(sample >> 8);
        *row++ = static_cast<png_byte>(sample & 0xff);
      } else {
        *row++ = static_cast<png_byte>(sample);
      }
    }
  }
}

// Writes the whole image; false when libpng reported an error. Only trivially destructible
// objects live in this frame, so that libpng's jump back here skips no destructor.
bool write_rows(png_structp png, png_infop info, const ImageView& image, int bits, double scale, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), bits,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (std::size_t y = 0; y < image.height; ++y) {
    fill_row(image.texels + y * image.width * 4, image.width, bits, scale, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

expected<std::vector<std::uint8_t>> encode_png(const ImageView& image, int bits, double scale) {
  const auto failed = [bits](const std::string& reason) {
    return unexpected_error(Error(CommonError::unsupported_format,
                                  "The image could not be encoded as " + std::to_string(bits) + "-bit PNG: " + reason));
  };
  Failure failure{"libpng failed"};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  if (png == nullptr) return failed("libpng could not start");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return failed("libpng could not start");
  }
  std::vector<std::uint8_t> bytes;
  std::vector<png_byte> row(image.width * 3 * static_cast<std::size_t>(bits / 8));
  png_set_write_fn(png, &bytes, append, flush);
  const bool written = write_rows(png, info, image, bits, scale, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) return failed(failure.message);
  return bytes;
}

}  // namespace morvalen::host
