#include <zlib.h>

#include <array>
#include <string>
#include <string_view>

#include "support/hostile/HostileImages.h"
#include "support/hostile/ZlibRuns.h"
#include "tools/imagegen/PngChunks.h"

namespace morvalen::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes header_data(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour) {
  Bytes data;
  png_chunks::put_u32(data, width);
  png_chunks::put_u32(data, height);
  data.insert(data.end(), {depth, colour, 0, 0, 0});
  return data;
}

// Filtered rows of 8-bit samples, filter "none", samples counting up.
Bytes rows_of(std::size_t rows, std::size_t row_samples) {
  Bytes raw;
  for (std::size_t y = 0; y < rows; ++y) {
    raw.push_back(0);
    for (std::size_t x = 0; x < row_samples; ++x) raw.push_back(static_cast<std::uint8_t>(y * 31 + x * 7));
  }
  return raw;
}

// A text of 7.9 MB, below libpng's limit of 8 MB on what one chunk decompresses to, in a zTXt
// chunk or a compressed iTXt chunk: a keyword, the compression, then the text deflated.
constexpr std::size_t text_bytes = 7'900'000;

Bytes compressed_text(std::string_view type) {
  Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  if (type == "iTXt") {
    data.insert(data.end(), {1, 0, 0, 0});  // compressed, by deflate; no language, no translation
  } else {
    data.push_back(0);  // by deflate
  }
  const Bytes text = zlib_run(text_bytes, 'a', 'a');
  data.insert(data.end(), text.begin(), text.end());
  return data;
}

using Chunks = std::vector<std::pair<std::string, Bytes>>;

// Enough such texts that keeping them would take more than the 64 MB a small budget allows.
Chunks texts(std::string_view type) {
  constexpr int count = 9;
  const Bytes text = compressed_text(type);
  return Chunks(count, {std::string(type), text});
}

struct PngContents {
  Bytes header;
  Chunks before_data;  // ancillary chunks
  Bytes compressed;
  bool bad_data_crc = false;
  bool end = true;
  Chunks after_data = {};
};

Bytes png_of(const PngContents& contents) {
  Bytes png(png_chunks::signature.begin(), png_chunks::signature.end());
  png_chunks::put_chunk(png, "IHDR", contents.header);
  for (const auto& [type, data] : contents.before_data) png_chunks::put_chunk(png, type, data);
  png_chunks::put_chunk(png, "IDAT", contents.compressed);
  if (contents.bad_data_crc) png.back() ^= 1;  // the checksum's last byte
  for (const auto& [type, data] : contents.after_data) png_chunks::put_chunk(png, type, data);
  if (contents.end) png_chunks::put_chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<HostileImage> hostile_png_images() {
  constexpr std::uint8_t rgb = 2, palette = 3, grey_alpha = 4;
  const Bytes header_7x5 = header_data(7, 5, 8, rgb);
  const Bytes whole = zlib_deflated(rows_of(5, 7 * 3), Z_BEST_COMPRESSION);
  // An iCCP chunk whose profile is far too short to be one: libpng warns and leaves it out.
  Bytes short_profile = {'p', 0, 0};
  const Bytes tiny = zlib_deflated(Bytes(4, 0), Z_BEST_COMPRESSION);
  short_profile.insert(short_profile.end(), tiny.begin(), tiny.end());

  std::vector<HostileImage> images;
  const auto refused = [&](std::string name, const PngContents& contents) {
    images.push_back({std::move(name), png_of(contents), HostileOutcome::refused});
  };
  const auto renders = [&](std::string name, const PngContents& contents, std::size_t width, std::size_t height) {
    images.push_back({std::move(name), png_of(contents), HostileOutcome::renders, 0, width, height});
  };
  // A whole zlib stream that holds one row of five.
  refused("png-data-of-one-row.png", {header_7x5, {}, zlib_deflated(rows_of(1, 7 * 3), Z_BEST_COMPRESSION)});
  // The stream of five rows cut in its middle, the file whole around it.
  refused("png-data-cut-short.png", {header_7x5, {}, Bytes(whole.begin(), whole.begin() + whole.size() / 2)});
  refused("png-data-checksum-wrong.png", {header_7x5, {}, whole, true});
  refused("png-without-end.png", {header_7x5, {}, whole, false, false});
  // A second header after the first, declaring another size.
  refused("png-second-header.png", {header_7x5, {{"IHDR", header_data(4000, 4000, 8, rgb)}}, whole});
  renders("png-grey-and-alpha.png",
          {header_data(3, 2, 8, grey_alpha), {}, zlib_deflated(rows_of(2, 3 * 2), Z_BEST_COMPRESSION)}, 3, 2);
  renders("png-profile-too-short.png", {header_7x5, {{"iCCP", short_profile}}, whole}, 7, 5);
  // A palette of two entries under pixels whose indexes count up to 166: libpng's expansion makes
  // them black with no more than a benign error.
  const Bytes two_colours = {10, 20, 30, 200, 210, 220};
  refused("png-palette-index-past-the-palette.png",
          {header_data(7, 5, 8, palette), {{"PLTE", two_colours}}, zlib_deflated(rows_of(5, 7), Z_BEST_COMPRESSION)});
  renders("png-text-chunks-beyond-the-budget.png", {header_7x5, texts("zTXt"), whole}, 7, 5);
  renders("png-text-chunks-after-the-data.png", {header_7x5, {}, whole, false, true, texts("iTXt")}, 7, 5);
  return images;
}

}  // namespace morvalen::test
