/*
 * Encodes a PNG into a byte vector with libpng for decoder tests. Output goes through a callback
 * that appends to the vector, and libpng errors become exceptions. The header, an optional palette
 * and transparency are set before png_write_info, then counting or given pixel rows are written.
 */
#include "support/PngWriter.h"

#include <png.h>

#include <algorithm>
#include <stdexcept>

namespace morvalen::test {

namespace {

// libpng write callback: the io pointer is the vector passed to png_set_write_fn, so each chunk
// libpng emits is appended in order.
void append(png_structp png, png_bytep data, std::size_t length) {
  auto& bytes = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bytes.insert(bytes.end(), data, data + length);
}

// Nothing is buffered outside the vector, so flushing has nothing to do.
void flush(png_structp) {}

// Throwing means libpng never resumes after an error, so no setjmp is needed.
[[noreturn]] void throw_error(png_structp, png_const_charp message) { throw std::runtime_error(message); }

}  // namespace

std::vector<std::uint8_t> write_png(const PngRecipe& recipe) {
  std::vector<std::uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throw_error, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width), static_cast<png_uint_32>(recipe.height), recipe.bit_depth,
               recipe.colour_type, recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const bool palette_image = recipe.colour_type == PNG_COLOR_TYPE_PALETTE;
  // With no entry count given, the palette fills the index range: bit depth 4 gives 1 << 4 = 16
  // entries.
  const int entries = !palette_image ? 0 : recipe.palette_entries > 0 ? recipe.palette_entries : 1 << recipe.bit_depth;
  std::vector<png_color> palette(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11), static_cast<png_byte>(i * 5)};
  }
  if (entries > 0) png_set_PLTE(png, info, palette.data(), entries);
  std::vector<png_byte> alphas = {0, 128, 255, 7};
  png_color_16 transparent{};
  transparent.gray = transparent.red = 1;
  if (recipe.transparency) {
    // Palette images get alphas for at most the first four entries; other colour types use the
    // grey or red value 1 as their transparent colour.
    png_set_tRNS(png, info, alphas.data(), entries > 0 ? static_cast<int>(std::min<std::size_t>(alphas.size(), entries)) : 0,
                 &transparent);
  }
  png_write_info(png, info);
  // Turned off so that supplied indexes may point past the palette.
  if (palette_image) png_set_check_for_invalid_index(png, 0);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_byte> image(row_bytes * static_cast<std::size_t>(recipe.height));
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<png_byte>(i * 151 + i / 7);
  // At depth 8 each byte is one index, so taking it modulo the entry count keeps it inside the
  // palette.
  if (entries > 0 && recipe.bit_depth == 8) {
    for (auto& index : image) index = static_cast<png_byte>(index % entries);
  }
  if (!recipe.indexes.empty()) {
    std::fill(image.begin(), image.end(), 0);
    const std::size_t per_byte = 8 / static_cast<std::size_t>(recipe.bit_depth);
    for (std::size_t i = 0; i < recipe.indexes.size(); ++i) {
      const std::size_t y = i / static_cast<std::size_t>(recipe.width), x = i % static_cast<std::size_t>(recipe.width);
      // Pixels fill each byte from the high bits: depth 2 packs 4 per byte, and x = 1 gets shift 8
      // − 2·2 = 4.
      const auto shift = static_cast<unsigned>(8 - recipe.bit_depth * static_cast<int>(x % per_byte + 1));
      image[y * row_bytes + x / per_byte] |= static_cast<png_byte>(recipe.indexes[i] << shift);
    }
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(recipe.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.data() + y * row_bytes;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace morvalen::test
