/*
 * Builds the Layout a decode works from, out of the header the core library has read. read_layout
 * refuses files of more than one part and deep data, then copies the data window, compression and
 * channel list. choose_samples then picks the channels the image is made from and fills `sources`,
 * which gather_samplings reads. read_chunking runs last to size the chunks of the full-resolution
 * level. Any failing library call ends the reading with its refusal.
 */
#include "common/image/openexr/OpenExrLayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/image/base/ByteOrder.h"
#include "common/image/base/Saturating.h"
#include "common/image/openexr/OpenExrHeaderScan.h"

namespace morvalen::image_codecs::openexr {

namespace {

std::unexpected<Refusal> unreadable(const std::string& why) { return std::unexpected("the OpenEXR image " + why); }

// Matching is exact and case-sensitive, and the first match wins; -1 means the list has no such
// channel.
int find_channel(const exr_attr_chlist_t& list, const char* name) {
  for (int i = 0; i < list.num_channels; ++i) {
    if (std::strcmp(list.entries[i].name.str, name) == 0) return i;
  }
  return -1;
}

// Chooses the channels the decoded image is made from: colour (B, G, R, then A) when any of R,
// G and B is there, luminance and chroma for Y with RY or BY, grey for Y (with alpha, as B, G and
// R from Y, then A). Every channel named is read at full resolution.
std::optional<std::string> choose_samples(const exr_attr_chlist_t& list, Layout& layout) {
  const int r = find_channel(list, "R"), g = find_channel(list, "G"), b = find_channel(list, "B"),
            a = find_channel(list, "A");
  const int y = find_channel(list, "Y"), ry = find_channel(list, "RY"), by = find_channel(list, "BY");
  // The channels whose sampling and width are checked below; -1 entries are skipped.
  std::array<int, 4> read{-1, -1, -1, -1};
  if (r >= 0 || g >= 0 || b >= 0) {
    layout.outputs = a >= 0 ? 4 : 3;
    // Outputs follow OpenCV's B, G, R, A order; a missing R, G, B or A keeps -1 in its slot.
    layout.sources = {b, g, r, a};
    read = {r, g, b, a};
  } else if (y < 0) {
    return "holds none of the channels R, G, B and Y";
  } else if (ry >= 0 || by >= 0) {
    // Y, RY and BY are converted rather than copied, so `sources` is not set here.
    layout.source = SampleSource::luminance_chroma;
    layout.outputs = a >= 0 ? 4 : 3;
    read = {y, ry, by, a};
  } else {
    // With alpha, Y is repeated as B, G and R so that A takes the fourth slot: channels Y and A
    // give sources {y, y, y, a}.
    layout.outputs = a >= 0 ? 4 : 1;
    layout.sources = {y, a >= 0 ? y : -1, a >= 0 ? y : -1, a};
    read = {y, a, -1, -1};
  }
  for (const int index : read) {
    if (index < 0) continue;
    const exr_attr_chlist_entry_t& entry = list.entries[index];
    const bool chroma = index == ry || index == by;
    // Only chroma may be subsampled; every other channel read must be sampled 1 in x and in y.
    if (!chroma && (entry.x_sampling != 1 || entry.y_sampling != 1)) {
      return std::string("samples its channel ") + entry.name.str + " below full resolution";
    }
    ++layout.channels_read;
    // Half counts 16 bits and every other type 32, so widest_bits stays at most 16 only when every
    // channel read is half.
    layout.widest_bits = std::max(layout.widest_bits, entry.pixel_type == EXR_PIXEL_HALF ? 16u : 32u);
  }
  return std::nullopt;
}

// Each sampling of the channels once, in the order the channel list first has it, and what the
// channels of each that come before the decoded image's sources take.
void gather_samplings(Layout& layout) {
  // Maps each distinct (x, y) sampling to its index in layout.samplings, so a repeated sampling
  // reuses the index it was first given.
  std::map<std::pair<int, int>, std::size_t> found;
  for (std::size_t c = 0; c < layout.channels.size(); ++c) {
    ChannelLayout& channel = layout.channels[c];
    const auto [at, added] = found.try_emplace({channel.x_sampling, channel.y_sampling}, layout.samplings.size());
    if (added) layout.samplings.push_back({channel.x_sampling, channel.y_sampling});
    channel.sampling_index = at->second;
    for (std::size_t output = 0; output < layout.sources.size(); ++output) {
      if (layout.sources[output] != static_cast<int>(c)) continue;
      // Each sampling records the bytes counted in it so far, before channel c's own bytes are
      // added: with channels A then B, both sampled 1×1, B's output gets A's bytes there.
      for (Sampling& sampling : layout.samplings) sampling.before_source[output] = sampling.sample_bytes;
    }
    layout.samplings[channel.sampling_index].sample_bytes += static_cast<std::uint64_t>(channel.bytes());
  }
}

// The chunks of the full-resolution level: blocks of lines of the whole width, or tiles.
std::optional<Refusal> read_chunking(CoreReader& reader, Layout& layout) {
  exr_const_context_t context = reader.context();
  const auto width = static_cast<int>(layout.width()), height = static_cast<int>(layout.height());
  if (!layout.tiled) {
    int32_t lines = 0;
    if (auto refusal = reader.check(exr_get_scanlines_per_chunk(context, 0, &lines))) return refusal;
    // The library sizes the chunks of a scan-line image that declares tiles as tiles, and leaves
    // its lines per chunk unset.
    if (lines < 1) return damaged(ImageFormat::openexr, "OpenEXR", "a scan-line image that declares tiles");
    // chunks_down rounds up: 100 lines at 16 per chunk give 99 / 16 + 1 = 7 chunks. chunk_height
    // is capped at the image height, while declared_chunk_height keeps the file's count.
    layout.chunk_width = layout.declared_chunk_width = width;
    layout.chunk_height = std::min(lines, height);
    layout.declared_chunk_height = lines;
    layout.chunks_across = 1;
    layout.chunks_down = (height - 1) / lines + 1;
  } else {
    uint32_t tile_width = 0, tile_height = 0;
    exr_tile_level_mode_t levels{};
    exr_tile_round_mode_t rounding{};
    if (auto refusal =
            reader.check(exr_get_tile_descriptor(context, 0, &tile_width, &tile_height, &levels, &rounding))) {
      return refusal;
    }
    // The tile size at level (0, 0), clamped to the image. The declared sizes keep the header's
    // tile size, capped at INT_MAX to fit an int.
    int32_t clamped_width = 0, clamped_height = 0;
    if (auto refusal = reader.check(exr_get_tile_sizes(context, 0, 0, 0, &clamped_width, &clamped_height))) {
      return refusal;
    }
    layout.chunk_width = clamped_width;
    layout.chunk_height = clamped_height;
    layout.declared_chunk_width = static_cast<int>(std::min<std::uint32_t>(tile_width, INT_MAX));
    layout.declared_chunk_height = static_cast<int>(std::min<std::uint32_t>(tile_height, INT_MAX));
    // Tiles across and down round up: a width of 100 with tiles of 32 gives 4.
    layout.chunks_across = static_cast<int>(divided_up(static_cast<std::uint32_t>(width), tile_width));
    layout.chunks_down = static_cast<int>(divided_up(static_cast<std::uint32_t>(height), tile_height));
  }
  int32_t chunks = 0;
  if (auto refusal = reader.check(exr_get_chunk_count(context, 0, &chunks))) return refusal;
  layout.chunk_count = chunks;
  return std::nullopt;
}

}  // namespace

// Counts the multiples of `sampling` in [first, last]. below(v) is floor(v / sampling): first -3,
// last 5, sampling 2 give 2 - (-2) = 4 (namely -2, 0, 2, 4). An empty range gives 0.
std::int64_t samples_between(std::int64_t first, std::int64_t last, int sampling) {
  const auto below = [&](std::int64_t v) {  // multiples of `sampling` at most v, less those below 0
    return v >= 0 ? v / sampling : -((-v + sampling - 1) / sampling);
  };
  return std::max<std::int64_t>(0, below(last) - below(first - 1));
}

// Counts every channel at each pixel of the chunk, whatever its sampling; the product saturates
// instead of wrapping.
std::uint64_t Layout::chunk_bytes() const {
  std::uint64_t pixel = 0;
  for (const ChannelLayout& channel : channels) pixel += static_cast<std::uint64_t>(channel.bytes());
  return saturating_product({std::uint64_t{static_cast<std::uint32_t>(chunk_width)},
                             std::uint64_t{static_cast<std::uint32_t>(chunk_height)}, pixel});
}

Decoded<Layout> read_layout(CoreReader& reader, std::span<const std::uint8_t> bytes) {
  exr_const_context_t context = reader.context();
  int parts = 0;
  if (auto refusal = reader.check(exr_get_count(context, &parts))) return std::unexpected(*refusal);
  if (parts != 1) return std::unexpected(several_parts());
  exr_storage_t storage{};
  if (auto refusal = reader.check(exr_get_storage(context, 0, &storage))) return std::unexpected(*refusal);
  if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
    return unreadable("holds deep data, which is not decoded");

  Layout layout;
  layout.tiled = storage == EXR_STORAGE_TILED;
  const exr_attr_chlist_t* list = nullptr;
  if (auto refusal = reader.check(exr_get_data_window(context, 0, &layout.window))) return std::unexpected(*refusal);
  if (auto refusal = reader.check(exr_get_compression(context, 0, &layout.compression))) {
    return std::unexpected(*refusal);
  }
  if (auto refusal = reader.check(exr_get_channels(context, 0, &list))) return std::unexpected(*refusal);
  // Channels are copied in list order, so the list indices that choose_samples stores in `sources`
  // also index layout.channels.
  for (int i = 0; i < list->num_channels; ++i) {
    const exr_attr_chlist_entry_t& entry = list->entries[i];
    layout.channels.push_back({entry.name.str, entry.pixel_type, entry.x_sampling, entry.y_sampling});
  }
  if (auto why = choose_samples(*list, layout)) return unreadable(*why);
  gather_samplings(layout);
  // Taken from the file's flag rather than the part count: a flagged file holding one part still
  // names the part in its chunk leaders.
  layout.leaders_name_part = declares_several_parts(bytes);
  // A DWA image whose samples would come from core chunks is read through the library's channels
  // instead; a luminance-chroma source is kept.
  if (layout.source == SampleSource::core_chunks && layout.dwa()) {
    layout.source = SampleSource::library_channels;
  }
  // This runs after `tiled` and the window are set, because read_chunking reads both.
  if (auto refusal = read_chunking(reader, layout)) return std::unexpected(*refusal);
  return layout;
}

}  // namespace morvalen::image_codecs::openexr
