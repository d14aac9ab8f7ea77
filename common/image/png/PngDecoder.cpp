#include "common/image/png/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <vector>

#include "common/image/png/PngReader.h"
#include "common/image/png/PngWorkingMemory.h"
#include "tools/imagegen/PngChunks.h"

namespace morvalen::image_codecs::png {

namespace {

// The header as libpng reads it, up to the image data; libpng jumps back here on an error.
// Nothing in this function has a destructor, so that the jump skips none.
bool read_header(Reader& reader, png_uint_32 max_width, png_uint_32 max_height) {
  if (setjmp(png_jmpbuf(reader.png()))) return false;
  reader.prepare(max_width, max_height);
  png_read_info(reader.png(), reader.info());
  return true;
}

bool is_palette(const Reader& reader) {
  return png_get_color_type(reader.png(), reader.info()) == PNG_COLOR_TYPE_PALETTE;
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
  info.working_bytes = working_bytes(info.width, info.height);
  return info;
}

// Asks libpng for the decoded layout: 16-bit samples in this machine's order, low bit depths
// widened to 8 bits, colour as BGR, grey with alpha as GGGA, alpha or transparency kept only where
// the image has four channels. A palette image is read as one index a byte, which the decoder
// looks up itself: libpng's own expansion makes every index past the palette black, unnoticed.
void set_transforms(const Reader& reader, int channels) {
  png_structp png = reader.png();
  const int colour = png_get_color_type(png, reader.info());
  const int depth = png_get_bit_depth(png, reader.info());
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_swap(png);
    if (channels < 4) {
      png_set_strip_alpha(png);
    } else {
      png_set_tRNS_to_alpha(png);
    }
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if ((colour & PNG_COLOR_MASK_COLOR) != 0) {
      png_set_bgr(png);
    } else if (channels > 1) {
      png_set_gray_to_rgb(png);
    }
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

// The palette's colours and alpha, in BGRA.
struct Palette {
  std::array<std::array<std::uint8_t, 4>, 256> entries{};
  int size = 0;
};

Palette palette_of(const Reader& reader) {
  Palette palette;
  png_colorp colours = nullptr;
  png_get_PLTE(reader.png(), reader.info(), &colours, &palette.size);
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  png_get_tRNS(reader.png(), reader.info(), &alphas, &alpha_count, nullptr);
  for (int i = 0; i < palette.size; ++i) {
    const std::uint8_t alpha = i < alpha_count ? alphas[i] : 255;
    palette.entries[i] = {colours[i].blue, colours[i].green, colours[i].red, alpha};
  }
  return palette;
}

// Replaces the indexes at the end of each row of `image` with the palette's colours, left to
// right, which writes no index before it is read. False when an index is past the palette.
bool look_up_palette(cv::Mat& image, const Palette& palette) {
  const auto channels = static_cast<std::size_t>(image.channels());
  const auto width = static_cast<std::size_t>(image.cols);
  for (int y = 0; y < image.rows; ++y) {
    std::uint8_t* row = image.ptr(y);
    const std::uint8_t* indexes = row + (channels - 1) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t index = indexes[x];
      if (index >= palette.size) return false;
      std::copy_n(palette.entries[index].begin(), channels, row + x * channels);
    }
  }
  return true;
}

}  // namespace

bool has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= png_chunks::signature.size() &&
         std::equal(png_chunks::signature.begin(), png_chunks::signature.end(), bytes.begin());
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes, inspection_memory_limit);
  if (!reader.ready()) return std::unexpected(reader.refusal(header_allowance));
  if (!read_header(reader, PNG_UINT_31_MAX, PNG_UINT_31_MAX) || reader.short_of_memory()) {
    return std::unexpected(reader.refusal(header_allowance));
  }
  return info_of(reader);
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& inspected) {
  // libpng is held to what is left of the declared figure beside the decoder's row pointers.
  const MemoryHeld held = declared_working_memory(inspected.working_bytes);
  const std::uint64_t row_pointers = row_pointer_bytes(inspected.height);
  Reader reader(bytes, inspected.working_bytes - std::min(inspected.working_bytes, row_pointers));
  if (!reader.ready()) return std::unexpected(reader.refusal(held));
  // libpng refuses any other size as it reads the header, before anything is allocated for it.
  if (!read_header(reader, static_cast<png_uint_32>(inspected.width), static_cast<png_uint_32>(inspected.height)) ||
      reader.short_of_memory()) {
    return std::unexpected(reader.refusal(held));
  }
  if (const auto difference = differs_from_inspection(inspected, info_of(reader))) {
    return std::unexpected(*difference);
  }
  const int channels = decoded_channels(reader);
  const int depth = png_get_bit_depth(reader.png(), reader.info()) == 16 ? CV_16U : CV_8U;
  cv::Mat image(static_cast<int>(inspected.height), static_cast<int>(inspected.width), CV_MAKETYPE(depth, channels));
  // A palette image's indexes are read into the end of each row, one byte a pixel.
  const bool palette = is_palette(reader);
  const std::size_t index_offset = palette ? (channels - 1) * inspected.width : 0;
  std::vector<png_bytep> rows(inspected.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.ptr(static_cast<int>(y)) + index_offset;
  const std::size_t row_bytes = palette ? inspected.width : image.cols * image.elemSize();
  if (!read_image(reader, channels, rows.data(), row_bytes) || reader.short_of_memory()) {
    return std::unexpected(reader.refusal(held));
  }
  if (palette && !look_up_palette(image, palette_of(reader))) {
    return std::unexpected(damaged(ImageFormat::png, "libpng", "a pixel's palette index is past the palette"));
  }
  return image;
}

}  // namespace morvalen::image_codecs::png
