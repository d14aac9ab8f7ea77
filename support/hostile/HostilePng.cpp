#include <zlib.h>

#include <array>
#include <string>

#include "support/hostile/HostileImages.h"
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

Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  return packed;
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

struct PngContents {
  Bytes header;
  std::vector<std::pair<std::string, Bytes>> before_data;  // ancillary chunks
  Bytes compressed;
  bool bad_data_crc = false;
  bool end = true;
};

Bytes png_of(const PngContents& contents) {
  Bytes png(png_chunks::signature.begin(), png_chunks::signature.end());
  png_chunks::put_chunk(png, "IHDR", contents.header);
  for (const auto& [type, data] : contents.before_data) png_chunks::put_chunk(png, type, data);
  png_chunks::put_chunk(png, "IDAT", contents.compressed);
  if (contents.bad_data_crc) png.back() ^= 1;  // the checksum's last byte
  if (contents.end) png_chunks::put_chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<HostileImage> hostile_png_images() {
  constexpr std::uint8_t rgb = 2, grey_alpha = 4;
  const Bytes header_7x5 = header_data(7, 5, 8, rgb);
  const Bytes whole = deflated(rows_of(5, 7 * 3));
  // An iCCP chunk whose profile is far too short to be one: libpng warns and leaves it out.
  Bytes short_profile = {'p', 0, 0};
  const Bytes tiny = deflated(Bytes(4, 0));
  short_profile.insert(short_profile.end(), tiny.begin(), tiny.end());

  std::vector<HostileImage> images;
  const auto refused = [&](std::string name, const PngContents& contents) {
    images.push_back({std::move(name), png_of(contents), HostileOutcome::refused});
  };
  const auto renders = [&](std::string name, const PngContents& contents, std::size_t width, std::size_t height) {
    images.push_back({std::move(name), png_of(contents), HostileOutcome::renders, 0, width, height});
  };
  // A whole zlib stream that holds one row of five.
  refused("png-data-of-one-row.png", {header_7x5, {}, deflated(rows_of(1, 7 * 3))});
  // The stream of five rows cut in its middle, the file whole around it.
  refused("png-data-cut-short.png", {header_7x5, {}, Bytes(whole.begin(), whole.begin() + whole.size() / 2)});
  refused("png-data-checksum-wrong.png", {header_7x5, {}, whole, true});
  refused("png-without-end.png", {header_7x5, {}, whole, false, false});
  // A second header after the first, declaring another size.
  refused("png-second-header.png", {header_7x5, {{"IHDR", header_data(4000, 4000, 8, rgb)}}, whole});
  renders("png-grey-and-alpha.png", {header_data(3, 2, 8, grey_alpha), {}, deflated(rows_of(2, 3 * 2))}, 3, 2);
  renders("png-profile-too-short.png", {header_7x5, {{"iCCP", short_profile}}, whole}, 7, 5);
  return images;
}

}  // namespace morvalen::test
