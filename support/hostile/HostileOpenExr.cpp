
#include <algorithm>
#include <bit>
#include <string>

#include "support/OpenExrWriting.h"
#include "support/hostile/HostileImages.h"
#include "support/hostile/OpenExrAnatomy.h"
#include "support/hostile/ZlibRuns.h"

namespace morvalen::test {

// Named apart from the other formats' hostile files, which a unity build may compile together.
namespace openexr_fixtures {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Compression {
  Imf::Compression compression;
  const char* name;
  int lines_per_chunk;
};

// The compressions whose chunks the core library decompresses.
constexpr Compression chunked_compressions[] = {
    {Imf::NO_COMPRESSION, "none", 1},  {Imf::RLE_COMPRESSION, "rle", 1},  {Imf::ZIPS_COMPRESSION, "zips", 1},
    {Imf::ZIP_COMPRESSION, "zip", 16}, {Imf::PIZ_COMPRESSION, "piz", 32}, {Imf::PXR24_COMPRESSION, "pxr24", 16},
    {Imf::B44_COMPRESSION, "b44", 32},
};

// 37×21 float RGB.
ExrRecipe float_rgb(Imf::Compression compression, Imath::Box2i window = {{0, 0}, {36, 20}}) {
  ExrRecipe recipe;
  recipe.compression = compression;
  recipe.window = window;
  return recipe;
}

Bytes le32_bytes(std::initializer_list<std::uint32_t> values) {
  Bytes bytes;
  for (const std::uint32_t value : values) append_le32(bytes, value);
  return bytes;
}

// Every chunk's leader in place, and no byte of data after it.
Bytes chunks_hold_no_bytes(const Compression& compression) {
  OpenExrAnatomy anatomy = take_apart(write_openexr(float_rgb(compression.compression)));
  for (OpenExrAnatomy::Chunk& chunk : anatomy.chunks) chunk.data.clear();
  return put_together(anatomy);
}

// Every chunk holds the sound data of a chunk of half its lines (half its width for chunks of one
// line), which decompresses without error to too few bytes.
Bytes chunks_hold_part_of_their_lines(const Compression& compression) {
  OpenExrAnatomy anatomy = take_apart(write_openexr(float_rgb(compression.compression)));
  const Imath::Box2i part = compression.lines_per_chunk == 1
                                ? Imath::Box2i({0, 0}, {17, 0})
                                : Imath::Box2i({0, 0}, {36, std::min(compression.lines_per_chunk, 21) / 2 - 1});
  const OpenExrAnatomy smaller = take_apart(write_openexr(float_rgb(compression.compression, part)));
  for (OpenExrAnatomy::Chunk& chunk : anatomy.chunks) chunk.data = smaller.chunks.front().data;
  return put_together(anatomy);
}

// A 16×16 image whose "int" attribute declares 4 more bytes than an int's and hides a second
// data window of 8192×8192 in them, with the chunks of that image (zero samples): a reader that
// takes an int's four bytes and goes on reads, and decodes, 8192×8192; one that skips the
// attribute by its declared size sees 16×16.
Bytes int_hides_a_data_window() {
  constexpr int side = 8192, lines_per_chunk = 16;
  ExrRecipe recipe = float_rgb(Imf::ZIP_COMPRESSION, {{0, 0}, {15, 15}});
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  const std::string hidden_name("dataWindow\0box2i\0", 17);
  Bytes value = le32_bytes({0});
  value.insert(value.end(), hidden_name.begin(), hidden_name.end());
  for (const std::uint8_t byte : le32_bytes({16, 0, 0, side - 1, side - 1})) value.push_back(byte);
  anatomy.add_attribute("hider", "int", static_cast<std::uint32_t>(value.size()), value);
  // Zero samples: after OpenEXR's predictor, a zero byte and then bytes of 128.
  const Bytes chunk = zlib_run(std::size_t{side} * lines_per_chunk * 3 * sizeof(float), 0, 128);
  anatomy.chunks.clear();
  for (int y = 0; y < side; y += lines_per_chunk) anatomy.chunks.push_back({y, chunk});
  return put_together(anatomy);
}

// A scan-line image with a tile description, which the core library takes for the size of its
// chunks: it counts them as tiles and leaves the lines per chunk at none.
Bytes scan_lines_declaring_tiles() {
  OpenExrAnatomy anatomy = take_apart(write_openexr(float_rgb(Imf::ZIP_COMPRESSION)));
  Bytes tiles = le32_bytes({16, 16});
  tiles.push_back(0);  // one level, rounded down
  anatomy.add_attribute("tiles", "tiledesc", static_cast<std::uint32_t>(tiles.size()), tiles);
  return put_together(anatomy);
}

// Luminance and chroma whose primaries all lie at (0.3, 0.3): no colour matrix comes of them.
Bytes degenerate_chromaticities() {
  OpenExrAnatomy anatomy = take_apart(write_luminance_chroma({{0, 0}, {15, 7}}, Imf::ZIP_COMPRESSION, false));
  Bytes value;
  for (int i = 0; i < 8; ++i) append_le32(value, std::bit_cast<std::uint32_t>(0.3f));
  anatomy.add_attribute("chromaticities", "chromaticities", 32, value);
  return put_together(anatomy);
}

constexpr int unread_width = 16384, unread_lines = 16, unread_channels = 500;

// 16384×16 pixels of R and 500 float channels nobody reads, in one ZIP chunk of 525 MB that the
// file holds in half a megabyte: decompression takes every channel of the chunk.
Bytes unread_channels_file() {
  ExrRecipe recipe = float_rgb(Imf::ZIP_COMPRESSION, {{0, 0}, {15, 0}});
  recipe.channels = {{"R"}};
  for (int c = 0; c < unread_channels; ++c) recipe.channels.push_back({"unread" + std::to_string(c)});
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  const Bytes window = le32_bytes({0, 0, unread_width - 1, unread_lines - 1});
  std::ranges::copy(window, anatomy.attribute_value("dataWindow").begin());
  const std::size_t chunk_bytes = std::size_t{unread_width} * unread_lines * (unread_channels + 1) * sizeof(float);
  // Zero samples: after OpenEXR's predictor, a zero byte and then bytes of 128.
  anatomy.chunks = {{0, zlib_run(chunk_bytes, 0, 128)}};
  return put_together(anatomy);
}

HostileImage refused(std::string name, Bytes bytes) {
  return {std::move(name), std::move(bytes), HostileOutcome::refused, 0, 0, 0};
}

HostileImage renders(std::string name, const ExrRecipe& recipe) {
  const auto width = static_cast<std::size_t>(recipe.window.max.x - recipe.window.min.x + 1);
  const auto height = static_cast<std::size_t>(recipe.window.max.y - recipe.window.min.y + 1);
  return {std::move(name), write_openexr(recipe), HostileOutcome::renders, 0, width, height};
}

}  // namespace
}  // namespace openexr_fixtures

std::vector<HostileImage> hostile_openexr_images() {
  using namespace openexr_fixtures;
  std::vector<HostileImage> images;
  for (const Compression& compression : chunked_compressions) {
    const std::string name = std::string("openexr-") + compression.name;
    images.push_back(refused(name + "-chunks-hold-no-bytes.exr", chunks_hold_no_bytes(compression)));
    images.push_back(
        refused(name + "-chunks-hold-part-of-their-lines.exr", chunks_hold_part_of_their_lines(compression)));
  }
  images.push_back(refused("openexr-int-attribute-hides-a-second-data-window.exr", int_hides_a_data_window()));
  images.push_back(refused("openexr-luminance-chroma-degenerate-chromaticities.exr", degenerate_chromaticities()));
  images.push_back(refused("openexr-scan-lines-declaring-tiles.exr", scan_lines_declaring_tiles()));

  // Decompressing the one chunk takes the chunk and a scratch buffer of its size.
  static const Bytes unread = unread_channels_file();
  const std::uint64_t chunk_bytes = std::uint64_t{unread_width} * unread_lines * (unread_channels + 1) * sizeof(float);
  images.push_back({"openexr-500-unread-channels.exr", unread, HostileOutcome::bounded, 2 * chunk_bytes, 0, 0});

  ExrRecipe depth_and_ids;
  depth_and_ids.channels = {{"R", Imf::HALF}, {"G", Imf::HALF},  {"B", Imf::HALF},
                            {"A", Imf::HALF}, {"Z", Imf::FLOAT}, {"id", Imf::UINT}};
  depth_and_ids.window = {{-3, -2}, {20, 9}};
  images.push_back(renders("openexr-rgba-with-depth-and-ids.exr", depth_and_ids));
  ExrRecipe mipmapped = float_rgb(Imf::PIZ_COMPRESSION, {{5, 7}, {44, 31}});
  mipmapped.storage = ExrStorage::mipmaps;
  images.push_back(renders("openexr-tiled-mipmapped.exr", mipmapped));
  ExrRecipe luminance_alpha = float_rgb(Imf::ZIP_COMPRESSION, {{0, 0}, {19, 9}});
  luminance_alpha.channels = {{"Y", Imf::HALF}, {"A", Imf::HALF}};
  images.push_back(renders("openexr-luminance-with-alpha.exr", luminance_alpha));
  return images;
}

}  // namespace morvalen::test
