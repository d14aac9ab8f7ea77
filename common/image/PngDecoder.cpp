#include "common/image/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "tools/imagegen/PngChunks.h"

namespace morvalen::image_codecs::png {

namespace {

// The largest ancillary chunk libpng holds in memory (an ICC profile, a text), its own default.
constexpr std::uint64_t chunk_limit = 8'000'000;
// libpng's structures, zlib's inflate state and window.
constexpr std::uint64_t library_state = 1 << 20;
// libpng keeps two rows of the widest pixel it may widen to (16-bit RGBA) with a little spare.
constexpr std::uint64_t row_buffer_bytes_per_pixel = 2 * 8;

// The memory being read and what libpng reported, handed to its callbacks.
struct Session {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  std::string error;
};

void read_bytes(png_structp png, png_bytep destination, std::size_t count) {
  auto& session = *static_cast<Session*>(png_get_io_ptr(png));
  if (session.bytes.size() - session.position < count) png_error(png, "the data ends early");
  std::memcpy(destination, session.bytes.data() + session.position, count);
  session.position += count;
}

// Errors end the reading (libpng's jump); warnings are about chunks that hold no pixel and are
// not shown.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto& session = *static_cast<Session*>(png_get_error_ptr(png));
  session.error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng's structures for one reading, freed on every path.
class Reader {
public:
  explicit Reader(Session& session)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, on_error, on_warning)) {
    if (png_ == nullptr) return;
    info_ = png_create_info_struct(png_);
    end_ = png_create_info_struct(png_);
    png_set_read_fn(png_, &session, read_bytes);
    png_set_chunk_malloc_max(png_, chunk_limit);
  }
  ~Reader() { png_destroy_read_struct(&png_, &info_, &end_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool ready() const { return png_ != nullptr && info_ != nullptr && end_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  png_infop end() const { return end_; }

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_infop end_ = nullptr;
};

// The header as libpng reads it (libpng jumps back here on an error). Nothing in this function
// has a destructor, so that the jump skips none.
bool read_header(const Reader& reader, png_uint_32 max_width, png_uint_32 max_height) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  png_set_user_limits(reader.png(), max_width, max_height);
  png_read_info(reader.png(), reader.info());
  return true;
}

// The channels of the decoded image: grey stays grey (a transparent grey is not kept), a colour
// or palette image with a transparent colour or alpha and grey with alpha give four, the others
// three.
int decoded_channels(const Reader& reader) {
  const int colour = png_get_color_type(reader.png(), reader.info());
  switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return png_get_valid(reader.png(), reader.info(), PNG_INFO_tRNS) != 0 ? 4 : 3;
  }
}

ImageInfo info_of(const Reader& reader) {
  ImageInfo info;
  info.format = ImageFormat::png;
  info.width = png_get_image_width(reader.png(), reader.info());
  info.height = png_get_image_height(reader.png(), reader.info());
  info.channels = png_get_channels(reader.png(), reader.info());
  info.bits = png_get_bit_depth(reader.png(), reader.info());
  info.working_bytes = chunk_limit + library_state + row_buffer_bytes_per_pixel * info.width;
  return info;
}

// Asks libpng for the decoded layout: 16-bit samples in this machine's order, palettes and low
// bit depths widened to 8 bits, colour as BGR, grey with alpha as GGGA, alpha or transparency
// kept only where the image has four channels.
void set_transforms(const Reader& reader, int channels) {
  png_structp png = reader.png();
  const int colour = png_get_color_type(png, reader.info());
  if (png_get_bit_depth(png, reader.info()) == 16) png_set_swap(png);
  if (channels < 4) {
    png_set_strip_alpha(png);
  } else {
    png_set_tRNS_to_alpha(png);
  }
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && png_get_bit_depth(png, reader.info()) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if ((colour & PNG_COLOR_MASK_COLOR) != 0) {
    png_set_bgr(png);
  } else if (channels > 1) {
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, reader.info());
}

// Reads every row into `rows` and the chunks after them to the end of the image. Nothing in
// this function has a destructor, so that libpng's jump skips none.
bool read_image(const Reader& reader, int channels, png_bytepp rows, std::size_t row_bytes) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  set_transforms(reader, channels);
  if (png_get_rowbytes(reader.png(), reader.info()) != row_bytes) png_error(reader.png(), "unexpected row size");
  png_read_image(reader.png(), rows);
  png_read_end(reader.png(), reader.end());
  return true;
}

std::unexpected<Refusal> refused(const Session& session) {
  return std::unexpected(damaged(ImageFormat::png, "libpng", session.error));
}

}  // namespace

bool has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= png_chunks::signature.size() &&
         std::equal(png_chunks::signature.begin(), png_chunks::signature.end(), bytes.begin());
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  Session session{bytes, 0, {}};
  Reader reader(session);
  if (!reader.ready()) return std::unexpected("libpng could not start");
  if (!read_header(reader, PNG_UINT_31_MAX, PNG_UINT_31_MAX)) return refused(session);
  return info_of(reader);
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& inspected) {
  Session session{bytes, 0, {}};
  Reader reader(session);
  if (!reader.ready()) return std::unexpected("libpng could not start");
  // libpng refuses any other size as it reads the header, before anything is allocated for it.
  if (!read_header(reader, static_cast<png_uint_32>(inspected.width), static_cast<png_uint_32>(inspected.height))) {
    return refused(session);
  }
  if (const auto difference = differs_from_inspection(inspected, info_of(reader))) {
    return std::unexpected(*difference);
  }
  const int channels = decoded_channels(reader);
  const int depth = png_get_bit_depth(reader.png(), reader.info()) == 16 ? CV_16U : CV_8U;
  cv::Mat image(static_cast<int>(inspected.height), static_cast<int>(inspected.width), CV_MAKETYPE(depth, channels));
  std::vector<png_bytep> rows(inspected.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.ptr(static_cast<int>(y));
  if (!read_image(reader, channels, rows.data(), image.cols * image.elemSize())) {
    return refused(session);
  }
  return image;
}

}  // namespace morvalen::image_codecs::png
