#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfHuf.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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
  for (int y = 0; y < side; y += lines_per_chunk) anatomy.chunks.push_back({{y}, chunk});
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

// The channel list under a type named by a terminal's control sequences, which OpenEXR's core
// library quotes as it refuses the header.
Bytes channels_typed_by_control_sequences() {
  OpenExrAnatomy anatomy = take_apart(write_openexr(float_rgb(Imf::ZIP_COMPRESSION)));
  anatomy.set_attribute_type("channels", "\x1b[7mX\x07");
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
  anatomy.chunks = {{{0}, zlib_run(chunk_bytes, 0, 128)}};
  return put_together(anatomy);
}

// Every chunk of the DWAA or DWAB image `bytes` taken apart, changed and put back together.
Bytes change_dwa_chunks(const Bytes& bytes, const std::function<void(DwaChunkAnatomy&)>& change) {
  OpenExrAnatomy anatomy = take_apart(bytes);
  for (OpenExrAnatomy::Chunk& chunk : anatomy.chunks) {
    DwaChunkAnatomy dwa = take_apart_dwa(chunk.data);
    change(dwa);
    chunk.data = put_together(dwa);
  }
  return put_together(anatomy);
}

// The bytes the zlib data `compressed` inflates to, which must be `size`.
Bytes inflated(const Bytes& compressed, std::size_t size) {
  Bytes bytes = zlib_inflated(compressed);
  if (bytes.size() != size) throw std::runtime_error("a chunk's zlib data does not inflate to its size");
  return bytes;
}

using enum DwaChunkAnatomy::Counter;

// 64×64 DWA images: large enough for every chunk to be stored compressed.
ExrRecipe dwa_recipe(Imf::Compression compression, std::vector<ExrChannel> channels) {
  ExrRecipe recipe = float_rgb(compression, {{0, 0}, {63, 63}});
  recipe.channels = std::move(channels);
  recipe.tile_width = recipe.tile_height = 32;
  return recipe;
}

// Colour of 32-bit integers, which DWA stores raw (zlib alone).
ExrRecipe integer_colour() {
  return dwa_recipe(Imf::DWAB_COMPRESSION, {{"B", Imf::UINT}, {"G", Imf::UINT}, {"R", Imf::UINT}});
}

// The raw channels' data gone; its size still declared.
Bytes raw_channel_data_missing() {
  return change_dwa_chunks(write_openexr(integer_colour()), [](DwaChunkAnatomy& chunk) {
    chunk.raw.clear();
    chunk.counters[raw_compressed_size] = 0;
  });
}

// The raw channels' data a whole zlib stream of the first half of their bytes; the whole size
// still declared.
Bytes raw_channel_data_half_there() {
  return change_dwa_chunks(write_openexr(integer_colour()), [](DwaChunkAnatomy& chunk) {
    const Bytes raw = inflated(chunk.raw, chunk.counters[raw_uncompressed_size]);
    chunk.raw = zlib_deflated(std::span(raw).first(raw.size() / 2));
    chunk.counters[raw_compressed_size] = chunk.raw.size();
  });
}

void remove_dc_data_and_count(DwaChunkAnatomy& chunk) {
  chunk.dc.clear();
  chunk.counters[dc_compressed_size] = 0;
  chunk.counters[dc_count] = 0;
}

// Every chunk's counters zero, and its channel rules' size: 90 bytes.
Bytes counters_all_zero() {
  OpenExrAnatomy anatomy = take_apart(write_openexr(integer_colour()));
  for (OpenExrAnatomy::Chunk& chunk : anatomy.chunks) chunk.data.assign(90, 0);
  return put_together(anatomy);
}

// Alpha's run-length coded data gone, with every size of it.
Bytes alpha_run_length_data_removed() {
  const ExrRecipe recipe =
      dwa_recipe(Imf::DWAA_COMPRESSION, {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}});
  return change_dwa_chunks(write_openexr(recipe), [](DwaChunkAnatomy& chunk) {
    chunk.run_length.clear();
    chunk.counters[run_length_compressed_size] = chunk.counters[run_length_uncompressed_size] =
        chunk.counters[run_length_raw_size] = 0;
  });
}

// A colour layer and luminance, decoded one after the other from one run of AC coefficients,
// which ends a coefficient short of luminance's last block: its decoder reads on past the end.
Bytes ac_coefficients_end_early() {
  const ExrRecipe recipe = dwa_recipe(Imf::DWAA_COMPRESSION, {{"Y"}, {"diffuse.B"}, {"diffuse.G"}, {"diffuse.R"}});
  return change_dwa_chunks(write_openexr(recipe), [](DwaChunkAnatomy& chunk) {
    std::vector<unsigned short> values(chunk.counters[ac_count]);
    Imf::hufUncompress(reinterpret_cast<const char*>(chunk.ac.data()), static_cast<int>(chunk.ac.size()), values.data(),
                       static_cast<int>(values.size()));
    values.pop_back();
    Bytes ac(2 * values.size() + 65536);
    ac.resize(static_cast<std::size_t>(
        Imf::hufCompress(values.data(), static_cast<int>(values.size()), reinterpret_cast<char*>(ac.data()))));
    chunk.ac = std::move(ac);
    chunk.counters[ac_compressed_size] = chunk.ac.size();
    chunk.counters[ac_count] = values.size();
  });
}

constexpr int raw_channels_width = 16384, raw_channels = 100;

// 16384×1 pixels of integer red and 100 float channels, all of which DWAB stores raw, in one
// chunk whose raw data is a zlib run of zeros: OpenEXR's C++ reader sizes its line buffer, its
// decompressor's output and its raw channels' buffer for 256 lines of that width.
Bytes raw_channels_16384_wide() {
  std::vector<ExrChannel> channels{{"R", Imf::UINT}};
  for (int c = 0; c < raw_channels; ++c) channels.push_back({"raw" + std::to_string(c)});
  ExrRecipe recipe = dwa_recipe(Imf::DWAB_COMPRESSION, std::move(channels));
  recipe.window = {{0, 0}, {63, 0}};
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  std::ranges::copy(le32_bytes({0, 0, raw_channels_width - 1, 0}), anatomy.attribute_value("dataWindow").begin());
  DwaChunkAnatomy chunk = take_apart_dwa(anatomy.chunks.front().data);
  const std::size_t bytes = std::size_t{raw_channels_width} * (raw_channels + 1) * 4;
  chunk.raw = zlib_run(bytes, 0, 0);
  chunk.counters[raw_uncompressed_size] = bytes;
  chunk.counters[raw_compressed_size] = chunk.raw.size();
  anatomy.chunks.front().data = put_together(chunk);
  return put_together(anatomy);
}

constexpr int one_tile_side = 8192;

// A 16×16 DWAA image in one tile that the header declares 8192×8192: the C++ reader sizes its tile
// buffer and its decompressor's output by the declared tile.
Bytes one_huge_tile() {
  ExrRecipe recipe = dwa_recipe(Imf::DWAA_COMPRESSION, {{"B"}, {"G"}, {"R"}});
  recipe.window = {{0, 0}, {15, 15}};
  recipe.storage = ExrStorage::tiles;
  recipe.tile_width = recipe.tile_height = 16;
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  std::ranges::copy(le32_bytes({one_tile_side, one_tile_side}), anatomy.attribute_value("tiles").begin());
  return put_together(anatomy);
}

// A DWAA image with a string attribute of `bytes` bytes: OpenEXR's C++ reader holds its header
// twice and reads it beside one copy.
Bytes long_string_attribute(std::size_t bytes) {
  OpenExrAnatomy anatomy = take_apart(write_openexr(dwa_recipe(Imf::DWAA_COMPRESSION, {{"B"}, {"G"}, {"R"}})));
  anatomy.add_attribute("notes", "string", static_cast<std::uint32_t>(bytes), Bytes(bytes, 'n'));
  return put_together(anatomy);
}

// Half R, G and B of 99×99 with a channel before them sampled every third column and line: the
// chunks of 16 and 32 lines hold 5 or 6, and 10 or 11, of its lines.
ExrRecipe sampled_beside_colour(Imf::Compression compression) {
  ExrRecipe recipe = float_rgb(compression, {{0, 0}, {98, 98}});
  recipe.channels = {{"AO", Imf::HALF, 3, 3}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};
  return recipe;
}

// The first chunk (whose 32 lines hold 11 of the sampled channel's) holding the data of the third
// (which hold 10): the data make every sample of the colour channels and one line too few.
Bytes sampled_chunk_holds_a_shorter_chunks_data() {
  OpenExrAnatomy anatomy = take_apart(write_openexr(sampled_beside_colour(Imf::PIZ_COMPRESSION)));
  anatomy.chunks.at(0).data = anatomy.chunks.at(2).data;
  return put_together(anatomy);
}

// Tiles whose channel list samples depth every third column and line, which OpenEXR takes in
// scan lines only.
Bytes tiles_with_a_sampled_channel() {
  ExrRecipe recipe = float_rgb(Imf::ZIP_COMPRESSION, {{0, 0}, {47, 47}});
  recipe.channels = {{"B"}, {"G"}, {"R"}, {"Z"}};
  recipe.storage = ExrStorage::tiles;
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  // Z's entry is the last: its name, type, linearity and three reserved bytes, then its sampling.
  const std::span<std::uint8_t> channels = anatomy.attribute_value("channels");
  const std::size_t sampling = channels.size() - 1 - 8;
  std::ranges::copy(le32_bytes({3, 3}), channels.begin() + static_cast<std::ptrdiff_t>(sampling));
  return put_together(anatomy);
}

// An ordinary picture under PIZ, whose chunks are coded in short codes alone.
ExrRecipe ordinary_piz(ExrPicture picture, Imath::Box2i window, std::vector<ExrChannel> channels) {
  ExrRecipe recipe = float_rgb(Imf::PIZ_COMPRESSION, window);
  recipe.picture = picture;
  recipe.channels = std::move(channels);
  return recipe;
}

// The sound image `sound` with `damaged` data in front of its first chunk: the first chunk in the
// file holds `damaged`, then the sound first chunk, leader and all. The offset table's first entry
// points at that sound leader within, and its entries from `first_zero` on are 0. OpenEXR's core
// library follows the entries and, past a 0, the end of the chunk before; OpenEXR's C++ reader
// takes a 0 for a table left unwritten and rebuilds the whole table from the chunks' order in the
// file, which puts the damaged data first.
Bytes table_hides_a_damaged_first_chunk(const Bytes& sound, const Bytes& damaged, std::size_t first_zero = 1) {
  OpenExrAnatomy anatomy = take_apart(sound);
  OpenExrAnatomy::Chunk& first = anatomy.chunks.front();
  Bytes holding = damaged;
  for (const std::int32_t place : first.place) append_le32(holding, static_cast<std::uint32_t>(place));
  append_le32(holding, static_cast<std::uint32_t>(first.data.size()));
  holding.insert(holding.end(), first.data.begin(), first.data.end());
  first.data = std::move(holding);
  Bytes bytes = put_together(anatomy);
  const std::size_t first_leader = 4 * first.place.size() + 4;
  set_table_entry(bytes, anatomy, 0, table_entry(bytes, anatomy, 0) + first_leader + damaged.size());
  for (std::size_t i = first_zero; i < anatomy.chunks.size(); ++i) set_table_entry(bytes, anatomy, i, 0);
  return bytes;
}

// The sound scan-line image `sound` with `damaged` data in a chunk of the last block's line laid
// right before the last chunk. Its table points at the sound chunk, which OpenEXR's core library
// reads; OpenEXR's C++ reader reads each block on from the end of the one before, and so the
// damaged one.
Bytes damaged_chunk_before_the_last(const Bytes& sound, const Bytes& damaged) {
  const OpenExrAnatomy anatomy = take_apart(sound);
  Bytes bytes = put_together(anatomy);
  Bytes inserted;
  append_le32(inserted, static_cast<std::uint32_t>(anatomy.chunks.back().place.front()));
  append_le32(inserted, static_cast<std::uint32_t>(damaged.size()));
  inserted.insert(inserted.end(), damaged.begin(), damaged.end());
  const std::size_t last = anatomy.chunks.size() - 1;
  const std::uint64_t last_at = table_entry(bytes, anatomy, last);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(last_at), inserted.begin(), inserted.end());
  set_table_entry(bytes, anatomy, last, last_at + inserted.size());
  return bytes;
}

// The data of chunk `index` of the DWAA or DWAB image `sound`, changed.
Bytes chunk_changed(const Bytes& sound, std::size_t index, const std::function<void(DwaChunkAnatomy&)>& change) {
  DwaChunkAnatomy chunk = take_apart_dwa(take_apart(sound).chunks.at(index).data);
  change(chunk);
  return put_together(chunk);
}

// The raw channels' data a zlib stream of one byte; their whole size still declared.
void raw_data_of_one_byte(DwaChunkAnatomy& chunk) {
  chunk.raw = zlib_deflated(Bytes{0});
  chunk.counters[raw_compressed_size] = chunk.raw.size();
}

// A ZIP chunk's data holding the first half of its samples.
Bytes half_of_zip_chunk(const Bytes& data, std::size_t unpacked) {
  const Bytes samples = inflated(data, unpacked);
  return zlib_deflated(std::span(samples).first(samples.size() / 2));
}

// Half R, G and B of 37×33 under B44: chunks of 32 lines and a last one of one line, which B44's
// blocks of four lines would make longer and which is stored as it is. Its data cut by one byte
// reads as B44 data that its blocks do not take whole.
Bytes b44_one_line_chunk_cut_by_one() {
  ExrRecipe recipe = float_rgb(Imf::B44_COMPRESSION, {{0, 0}, {36, 32}});
  recipe.channels = {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  Bytes& last = anatomy.chunks.back().data;
  if (last.size() != 37 * 3 * 2) throw std::logic_error("the one-line B44 chunk is not stored as it is");
  last.pop_back();
  return put_together(anatomy);
}

// Half R, G and B of ripmaps in tiles of 16×8 under B44A, the data of the full-resolution level's
// first tile all bytes of 0xFF: a flat block of three bytes each, which take a part of them.
Bytes b44a_ripmap_tile_of_ff_bytes() {
  ExrRecipe recipe = float_rgb(Imf::B44A_COMPRESSION);
  recipe.channels = {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};
  recipe.storage = ExrStorage::ripmaps;
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  std::ranges::fill(anatomy.chunks.front().data, std::uint8_t{0xFF});
  return put_together(anatomy);
}

// Float R, G and B of 37×21 under PXR24 (a chunk of 16 lines and one of 5), whose chunks' zlib
// streams inflate to `extra` zero bytes after the 24 bits of each sample that their lines take.
Bytes pxr24_chunks_inflate_longer(std::size_t extra) {
  constexpr std::size_t width = 37, height = 21, lines_per_chunk = 16, channels = 3, stream_sample = 3;
  OpenExrAnatomy anatomy = take_apart(write_openexr(float_rgb(Imf::PXR24_COMPRESSION)));
  for (OpenExrAnatomy::Chunk& chunk : anatomy.chunks) {
    const std::size_t lines = std::min(lines_per_chunk, height - static_cast<std::size_t>(chunk.place.front()));
    Bytes stream = inflated(chunk.data, width * lines * channels * stream_sample);
    stream.resize(stream.size() + extra, 0);
    chunk.data = zlib_deflated(stream);
    if (chunk.data.size() >= width * lines * channels * sizeof(float)) {
      throw std::logic_error("a PXR24 chunk inflating too long would read as stored as it is");
    }
  }
  return put_together(anatomy);
}

constexpr int sparse_width = 64, sparse_sampling = 32, zip_lines = 16;

// Half B, G and R of noise over 64×32 pixels under ZIP, with a float channel z sampled every 32nd
// line, more sparsely than ZIP's chunks of 16 lines have them: the first chunk holds z's one line,
// which OpenEXR's core library leaves out of the most a chunk holds. With z of noise too, that chunk
// is stored as it is; with z of zeros, zlib shortens it by less than z's line.
Bytes zip_chunk_holding_a_sparse_line(bool noisy_line) {
  const Imath::Box2i window({0, 0}, {sparse_width - 1, sparse_sampling - 1});
  Imf::Header header(window, window);
  header.compression() = Imf::ZIP_COMPRESSION;
  std::vector<std::uint16_t> colour(std::size_t{sparse_width} * sparse_sampling * 3);
  std::vector<float> line(sparse_width, 0.0f);
  std::uint32_t state = 2024;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (std::uint16_t& sample : colour) sample = static_cast<std::uint16_t>(next() >> 16);
  if (noisy_line) {
    for (float& sample : line) sample = static_cast<float>(next() >> 8);
  }
  Imf::FrameBuffer frame;
  const char* names[] = {"B", "G", "R"};
  for (std::size_t c = 0; c < 3; ++c) {
    header.channels().insert(names[c], Imf::Channel(Imf::HALF));
    frame.insert(names[c], Imf::Slice::Make(Imf::HALF, colour.data() + c, window, 3 * sizeof(std::uint16_t),
                                            3 * sizeof(std::uint16_t) * sparse_width));
  }
  header.channels().insert("z", Imf::Channel(Imf::FLOAT, 1, sparse_sampling));
  frame.insert("z", Imf::Slice::Make(Imf::FLOAT, line.data(), window, sizeof(float), 0, 1, sparse_sampling));
  Bytes bytes = write_scan_lines(header, frame);
  const std::size_t limit = std::size_t{zip_lines} * sparse_width * 3 * 2, whole = limit + sparse_width * sizeof(float);
  const std::size_t stored = take_apart(bytes).chunks.front().data.size();
  if (noisy_line ? stored != whole : stored <= limit || stored >= whole) {
    throw std::logic_error("the chunk holding z's line is not stored as the fixture needs");
  }
  return bytes;
}

constexpr int sampled_once_lines = 16384, sampled_once_channels = 8191;

// 1×16384 pixels of Y and 8191 float channels sampled every 16384th line, uncompressed: 16384
// chunks of a line, the first of which holds the one sample of each.
Bytes channels_sampled_once() {
  ExrRecipe recipe = float_rgb(Imf::NO_COMPRESSION, {{0, 0}, {0, sampled_once_lines - 1}});
  recipe.channels = {{"Y"}};
  OpenExrAnatomy anatomy = take_apart(write_openexr(recipe));
  anatomy.set_attribute_value("channels", numbered_channel_list(sampled_once_channels + 1, "Y", sampled_once_lines));
  anatomy.chunks.front().data.resize(std::size_t{4} * (sampled_once_channels + 1), 0);
  return put_together(anatomy);
}

HostileImage refused(std::string name, Bytes bytes) {
  return {std::move(name), std::move(bytes), HostileOutcome::refused, 0, 0, 0};
}

constexpr int costly_count = 50000;

// A 1×1 uncompressed image of R alone, taken apart.
OpenExrAnatomy one_red_pixel() {
  ExrRecipe recipe = float_rgb(Imf::NO_COMPRESSION, {{0, 0}, {0, 0}});
  recipe.channels = {{"R"}};
  return take_apart(write_openexr(recipe));
}

// A 1×1 image of 50,000 float channels (zero samples): OpenEXR's core library inserts each channel
// into its sorted list by walking the list from its start.
Bytes fifty_thousand_channels() {
  OpenExrAnatomy anatomy = one_red_pixel();
  anatomy.set_attribute_value("channels", numbered_channel_list(costly_count));
  anatomy.chunks.front().data.assign(std::size_t{4} * costly_count, 0);
  return put_together(anatomy);
}

// A 1×1 image of R with a second attribute of 50,000 channels, which the core library reads as it
// reads the image's own.
Bytes fifty_thousand_channels_in_a_second_list() {
  OpenExrAnatomy anatomy = one_red_pixel();
  const Bytes list = numbered_channel_list(costly_count);
  anatomy.add_attribute("layers", "chlist", static_cast<std::uint32_t>(list.size()), list);
  return put_together(anatomy);
}

// A 1×1 image of R with 50,000 integer attributes, each named before the one before it: the core
// library inserts each attribute into its sorted list by moving it from the end.
Bytes fifty_thousand_attributes_in_falling_order() {
  OpenExrAnatomy anatomy = one_red_pixel();
  const Bytes value = le32_bytes({1});
  for (int a = costly_count; a > 0; --a) {
    anatomy.add_attribute(std::string(1, 'a').append(std::to_string(100000 + a)), "int", 4, value);
  }
  return put_together(anatomy);
}

HostileImage costly_header(std::string name, Bytes bytes) {
  HostileImage image = refused(std::move(name), std::move(bytes));
  image.costly_header = true;
  return image;
}

// The image of `recipe` in `bytes`, which renders.
HostileImage renders(std::string name, const ExrRecipe& recipe, Bytes bytes) {
  const auto width = static_cast<std::size_t>(recipe.window.max.x - recipe.window.min.x + 1);
  const auto height = static_cast<std::size_t>(recipe.window.max.y - recipe.window.min.y + 1);
  return {std::move(name), std::move(bytes), HostileOutcome::renders, 0, width, height};
}

HostileImage renders(std::string name, const ExrRecipe& recipe) {
  return renders(std::move(name), recipe, write_openexr(recipe));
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
  images.push_back(refused("openexr-channels-typed-by-control-sequences.exr", channels_typed_by_control_sequences()));
  images.push_back(refused("openexr-piz-sampled-channel-chunk-holds-a-shorter-chunks-data.exr",
                           sampled_chunk_holds_a_shorter_chunks_data()));
  images.push_back(refused("openexr-tiles-with-a-channel-sampled-3x3.exr", tiles_with_a_sampled_channel()));
  images.push_back(refused("openexr-b44-one-line-chunk-cut-by-one.exr", b44_one_line_chunk_cut_by_one()));
  images.push_back(refused("openexr-b44a-ripmap-tile-of-ff-bytes.exr", b44a_ripmap_tile_of_ff_bytes()));
  images.push_back(refused("openexr-pxr24-chunks-inflate-one-byte-too-long.exr", pxr24_chunks_inflate_longer(1)));
  images.push_back(refused("openexr-pxr24-chunks-inflate-five-bytes-too-long.exr", pxr24_chunks_inflate_longer(5)));
  // Sound, but OpenEXR's core library cannot locate the chunk holding the sparse line: not read.
  images.push_back(refused("openexr-zip-chunk-stored-as-it-is-holds-a-line-sampled-every-32.exr",
                           zip_chunk_holding_a_sparse_line(true)));
  images.push_back(refused("openexr-zip-compressed-chunk-holds-a-line-sampled-every-32.exr",
                           zip_chunk_holding_a_sparse_line(false)));
  images.push_back(refused("openexr-two-parts.exr", write_openexr_parts(float_rgb(Imf::ZIP_COMPRESSION), 2)));

  // DWA chunks whose counters leave samples of the C++ reader's buffers unset.
  images.push_back(refused("openexr-dwab-raw-channel-data-missing.exr", raw_channel_data_missing()));
  images.push_back(refused("openexr-dwab-raw-channel-data-half-there.exr", raw_channel_data_half_there()));
  const ExrRecipe dwaa_rgb = dwa_recipe(Imf::DWAA_COMPRESSION, {{"B"}, {"G"}, {"R"}});
  images.push_back(refused("openexr-dwaa-dc-data-and-count-removed.exr",
                           change_dwa_chunks(write_openexr(dwaa_rgb), remove_dc_data_and_count)));
  images.push_back(refused("openexr-dwab-counters-all-zero.exr", counters_all_zero()));
  images.push_back(refused("openexr-dwaa-alpha-rle-data-removed.exr", alpha_run_length_data_removed()));
  images.push_back(
      refused("openexr-dwaa-ac-coefficients-end-before-the-last-channel.exr", ac_coefficients_end_early()));
  ExrRecipe dwaa_tiles = dwaa_rgb;
  dwaa_tiles.storage = ExrStorage::tiles;
  images.push_back(refused("openexr-dwaa-tiled-dc-data-and-count-removed.exr",
                           change_dwa_chunks(write_openexr(dwaa_tiles), remove_dc_data_and_count)));
  images.push_back(refused("openexr-dwab-luminance-chroma-dc-data-and-count-removed.exr",
                           change_dwa_chunks(write_luminance_chroma({{0, 0}, {63, 63}}, Imf::DWAB_COMPRESSION, false),
                                             remove_dc_data_and_count)));

  // Chunk tables that OpenEXR's C++ reader rebuilds from the file around damaged chunks that it
  // alone reads; each damaged chunk alone is refused.
  ExrRecipe dwaa_integers = integer_colour();
  dwaa_integers.compression = Imf::DWAA_COMPRESSION;
  const Bytes dwaa_lines = write_openexr(dwaa_integers);
  images.push_back(
      refused("openexr-chunk-table-of-zeros-hides-a-damaged-dwaa-chunk.exr",
              table_hides_a_damaged_first_chunk(dwaa_lines, chunk_changed(dwaa_lines, 0, raw_data_of_one_byte))));
  const Bytes dwaa_tiled = write_openexr(dwaa_tiles);
  images.push_back(
      refused("openexr-chunk-table-of-zeros-hides-a-damaged-dwaa-tile.exr",
              table_hides_a_damaged_first_chunk(dwaa_tiled, chunk_changed(dwaa_tiled, 0, remove_dc_data_and_count))));
  dwaa_integers.window = {{0, 0}, {63, 95}};
  const Bytes three_blocks = write_openexr(dwaa_integers);
  images.push_back(
      refused("openexr-chunk-out-of-line-order-behind-a-damaged-dwaa-chunk.exr",
              damaged_chunk_before_the_last(three_blocks, chunk_changed(three_blocks, 2, raw_data_of_one_byte))));
  // 16 lines a chunk: 16×16 half samples of Y, 8×8 of RY and BY.
  constexpr std::size_t chroma_chunk_bytes = 16 * 16 * 2 + 2 * 8 * 8 * 2;
  const Bytes chroma = write_luminance_chroma({{0, 0}, {15, 47}}, Imf::ZIP_COMPRESSION, false);
  images.push_back(refused("openexr-chunk-table-of-zeros-hides-a-damaged-luminance-chroma-zip-chunk.exr",
                           table_hides_a_damaged_first_chunk(
                               chroma, half_of_zip_chunk(take_apart(chroma).chunks.front().data, chroma_chunk_bytes))));
  // Only the smallest level's entry is 0: the core library reads every other entry as it is.
  ExrRecipe dwaa_mipmaps = dwaa_rgb;
  dwaa_mipmaps.storage = ExrStorage::mipmaps;
  const Bytes mipmaps = write_openexr(dwaa_mipmaps);
  images.push_back(
      refused("openexr-chunk-table-with-one-zero-hides-a-damaged-dwaa-mipmap-tile.exr",
              table_hides_a_damaged_first_chunk(mipmaps, chunk_changed(mipmaps, 0, remove_dc_data_and_count),
                                                take_apart(mipmaps).chunks.size() - 1)));

  // Headers whose reading would take the core library time of the square of their channels or
  // attributes.
  images.push_back(costly_header("openexr-50000-channels.exr", fifty_thousand_channels()));
  images.push_back(
      costly_header("openexr-50000-channels-in-a-second-list.exr", fifty_thousand_channels_in_a_second_list()));
  images.push_back(
      costly_header("openexr-50000-attributes-in-falling-order.exr", fifty_thousand_attributes_in_falling_order()));
  // Sound, and read in time of the samples it holds, not of its channels for every chunk.
  images.push_back({"openexr-8191-channels-sampled-every-16384-lines.exr", channels_sampled_once(),
                    HostileOutcome::renders, 0, 1, sampled_once_lines, true});

  // Decompressing the one chunk takes the chunk and a scratch buffer of its size.
  static const Bytes unread = unread_channels_file();
  const std::uint64_t chunk_bytes = std::uint64_t{unread_width} * unread_lines * (unread_channels + 1) * sizeof(float);
  images.push_back({"openexr-500-unread-channels.exr", unread, HostileOutcome::bounded, 2 * chunk_bytes, 0, 0});

  // What OpenEXR's C++ reader allocates for these: its line or tile buffer and its decompressor's
  // output, with the raw channels' buffer.
  const std::uint64_t raw_chunk = std::uint64_t{256} * raw_channels_width * (raw_channels + 1) * 4;
  images.push_back({"openexr-dwab-100-raw-channels-16384-wide.exr", raw_channels_16384_wide(), HostileOutcome::bounded,
                    3 * raw_chunk, 0, 0});
  const std::uint64_t tile_bytes = std::uint64_t{one_tile_side} * one_tile_side * 3 * sizeof(float);
  images.push_back(
      {"openexr-dwaa-16x16-in-one-8192-tile.exr", one_huge_tile(), HostileOutcome::bounded, 2 * tile_bytes, 0, 0});

  // Small enough to render within 64 MB, large enough that the header's copies outweigh the rest.
  images.push_back(
      {"openexr-dwaa-4-mb-string-attribute.exr", long_string_attribute(4 << 20), HostileOutcome::renders, 0, 64, 64});

  ExrRecipe depth_and_ids;
  depth_and_ids.channels = {{"R", Imf::HALF}, {"G", Imf::HALF},  {"B", Imf::HALF},
                            {"A", Imf::HALF}, {"Z", Imf::FLOAT}, {"id", Imf::UINT}};
  depth_and_ids.window = {{-3, -2}, {20, 9}};
  images.push_back(renders("openexr-rgba-with-depth-and-ids.exr", depth_and_ids));
  ExrRecipe mipmapped = float_rgb(Imf::PIZ_COMPRESSION, {{5, 7}, {44, 31}});
  mipmapped.storage = ExrStorage::mipmaps;
  images.push_back(renders("openexr-tiled-mipmapped.exr", mipmapped));
  images.push_back(renders("openexr-pxr24-float-rgb-37x21.exr", float_rgb(Imf::PXR24_COMPRESSION)));
  for (const Compression& compression : chunked_compressions) {
    if (compression.lines_per_chunk == 1) continue;
    images.push_back(renders(std::string("openexr-") + compression.name + "-channel-sampled-3x3.exr",
                             sampled_beside_colour(compression.compression)));
  }
  const std::vector<ExrChannel> half_rgb = {{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};
  images.push_back(
      renders("openexr-piz-half-ramp-64x48.exr", ordinary_piz(ExrPicture::ramp, {{0, 0}, {63, 47}}, half_rgb)));
  ExrRecipe ramp_tiles = ordinary_piz(ExrPicture::ramp, {{0, 0}, {32, 32}}, half_rgb);
  ramp_tiles.storage = ExrStorage::tiles;
  ramp_tiles.tile_width = ramp_tiles.tile_height = 32;
  images.push_back(renders("openexr-piz-ramp-in-tiles-of-32.exr", ramp_tiles));
  const ExrRecipe one_part = float_rgb(Imf::ZIP_COMPRESSION);
  images.push_back(renders("openexr-one-part-flagged-as-several.exr", one_part,
                           put_together_as_the_one_part_of_several(take_apart(write_openexr_parts(one_part, 1)))));
  ExrRecipe luminance_alpha = float_rgb(Imf::ZIP_COMPRESSION, {{0, 0}, {19, 9}});
  luminance_alpha.channels = {{"Y", Imf::HALF}, {"A", Imf::HALF}};
  images.push_back(renders("openexr-luminance-with-alpha.exr", luminance_alpha));
  return images;
}

}  // namespace morvalen::test
