#include "common/image/openexr/OpenExrWorkingMemory.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/image/base/ByteOrder.h"
#include "common/image/base/Saturating.h"
#include "common/image/openexr/OpenExrDwaChunks.h"

namespace morvalen::image_codecs::openexr {

namespace {

// Each block the core library allocates carries a 16-byte size in front of it (CoreReader).
constexpr std::uint64_t block_cost = 16;
// PIZ's scratch beside the chunk: the range bitmap (8 KB), the reverse table (128 KB) and the
// Huffman frequency and decoding tables (768 KB), rounded up.
constexpr std::uint64_t piz_tables = 1 << 20;
// The per-channel records of a pipeline, which the library allocates for more than five channels.
constexpr std::uint64_t channel_record = sizeof(exr_coding_channel_info_t);
// zlib's inflate state and window, PIZ's lists of long Huffman codes, the Huffman decoder's
// tables, the C++ readers' objects.
constexpr std::uint64_t fixed_allowance = 4 << 20;
// OpenEXR's C++ reader holds the header twice (the file's and its line or tile reader's), and
// reads it beside one of them; charged against what the core library took for it. Of a file flagged
// as of several parts it holds two copies more (its list of the parts' headers and the part's own),
// and its chunk table twice (the part's and its line or tile reader's).
constexpr std::uint64_t header_copies = 3, more_header_copies_of_parts = 2;

std::uint64_t unsigned_of(int value) { return static_cast<std::uint32_t>(std::max(value, 0)); }

// zlib's bound on what it compresses `bytes` bytes to, which DWA sizes its raw channels' buffer by.
std::uint64_t compress_bound(std::uint64_t bytes) {
  return saturating_sum({bytes, bytes >> 12, bytes >> 14, bytes >> 25, 13});
}

// The C++ reader's line: the widest line of the data window, each channel at its own sampling,
// or a tile's line, every channel at full resolution (as the tiled reader counts it).
std::uint64_t reader_line_bytes(const Layout& layout) {
  std::uint64_t bytes = 0;
  for (const ChannelLayout& channel : layout.channels) {
    const std::uint64_t samples =
        layout.tiled ? unsigned_of(layout.declared_chunk_width)
                     : divided_up(layout.width(), std::max<std::uint64_t>(1, unsigned_of(channel.x_sampling)));
    bytes = saturating_sum({bytes, saturating_product({samples, static_cast<std::uint64_t>(channel.bytes())})});
  }
  return bytes;
}

// The sample bytes of the channels that DWA stores by each scheme, and how many it stores lossily,
// the larger of OpenEXR's rules and the earlier ones for each (the buffers of a scheme only grow,
// chunk after chunk).
struct DwaChannels {
  std::uint64_t raw_bytes = 0, run_length_bytes = 0, lossy = 0;
};

DwaChannels dwa_channels(const Layout& layout) {
  DwaChannels most;
  for (const bool legacy : {false, true}) {
    DwaChannels channels;
    const std::vector<DwaScheme> schemes = dwa_schemes(layout, legacy);
    for (std::size_t c = 0; c < schemes.size(); ++c) {
      const auto bytes = static_cast<std::uint64_t>(layout.channels[c].bytes());
      if (schemes[c] == DwaScheme::raw) channels.raw_bytes += bytes;
      if (schemes[c] == DwaScheme::run_length) channels.run_length_bytes += bytes;
      if (schemes[c] == DwaScheme::lossy) ++channels.lossy;
    }
    most.raw_bytes = std::max(most.raw_bytes, channels.raw_bytes);
    most.run_length_bytes = std::max(most.run_length_bytes, channels.run_length_bytes);
    most.lossy = std::max(most.lossy, channels.lossy);
  }
  return most;
}

// A lossy channel's coefficients of `lines` lines `width` wide: for each 8×8 block at most 63 AC
// coefficients and one DC coefficient, 16-bit each.
constexpr std::uint64_t ac_block_bytes = 63 * 2, dc_block_bytes = 2;
std::uint64_t dwa_blocks(std::uint64_t lines, std::uint64_t width) {
  return saturating_product({divided_up(lines, 8), divided_up(width, 8)});
}

// OpenEXR's DWA decompressor for `lines` lines of the data window's width (a tile's lines too):
// its output of `lines` reader lines, the packed AC and DC coefficients and the DC's zlib buffer
// of its lossy channels, the run-length coded channels' zlib output (twice their samples) and
// samples, and the raw channels' samples with zlib's margin; each buffer as large as the channels
// of every rule it may have met.
std::uint64_t dwa_decompressor_bytes(const Layout& layout, std::uint64_t lines, std::uint64_t line_bytes) {
  const DwaChannels channels = dwa_channels(layout);
  const std::uint64_t pixels = saturating_product({lines, layout.width()});
  const std::uint64_t blocks = dwa_blocks(lines, layout.width());
  return saturating_sum({saturating_product({line_bytes, lines}),
                         saturating_product({channels.lossy, blocks, ac_block_bytes + 2 * dc_block_bytes}),
                         saturating_product({3, pixels, channels.run_length_bytes}),
                         compress_bound(saturating_product({pixels, channels.raw_bytes}))});
}

// The other compressors of the C++ reader keep an output buffer of the chunk's lines and a
// scratch buffer of about their size: run-length coding's is one and a half times.
constexpr std::uint64_t compressor_buffer_halves = 5;

// The RGBA reader of luminance and chroma: its filter's lines (27 taps, two and three more, each
// an RGBA half-float pixel a column, with 27 columns of padding) and a line beside them; a tiled
// image's row of tiles cached at half precision for Y, RY, BY and A; and the decoder's band of
// RGBA pixels of a chunk's lines.
constexpr std::uint64_t chroma_taps = 27, chroma_filter_lines = chroma_taps + 2 + 3 + 1;
constexpr std::uint64_t rgba_half_bytes = 8;

std::uint64_t luminance_chroma_bytes(const Layout& layout) {
  const std::uint64_t width = layout.width();
  const std::uint64_t band = saturating_product({width, unsigned_of(layout.chunk_height), rgba_half_bytes});
  const std::uint64_t filter = saturating_product({width + chroma_taps, chroma_filter_lines, rgba_half_bytes});
  const std::uint64_t cached_tiles =
      layout.tiled ? saturating_product({width, unsigned_of(layout.declared_chunk_height), rgba_half_bytes}) : 0;
  return saturating_sum({band, filter, cached_tiles});
}

// What OpenEXR's C++ reader holds while it makes the samples: its copies of the header, its tables
// of lines and chunks, one buffer of a chunk's packed data (it keeps one with no threads) and the
// compressor's buffers, all sized by a chunk as the header declares it; with the RGBA reader's.
std::uint64_t library_reader_bytes(const Layout& layout, std::uint64_t header_bytes) {
  const std::uint64_t lines = unsigned_of(layout.declared_chunk_height);
  const std::uint64_t line_bytes = reader_line_bytes(layout);
  const std::uint64_t chunk = saturating_product({line_bytes, lines});
  std::uint64_t compressor = 0;
  if (layout.dwa()) {
    compressor = dwa_decompressor_bytes(layout, lines, line_bytes);
  } else if (layout.compression != EXR_COMPRESSION_NONE) {
    compressor = saturating_product({chunk, compressor_buffer_halves}) / 2;
    if (layout.compression == EXR_COMPRESSION_PIZ) compressor = saturating_sum({compressor, piz_tables});
  }
  const std::uint64_t line_tables = layout.tiled ? 0 : saturating_product({2 * sizeof(std::size_t), layout.height()});
  const bool parts = layout.leaders_name_part;
  const std::uint64_t copies = header_copies + (parts ? more_header_copies_of_parts : 0);
  const std::uint64_t chunk_tables = (parts ? 16 : 8) * unsigned_of(layout.chunk_count);
  return saturating_sum({saturating_product({copies, header_bytes}), line_tables, chunk_tables, chunk, compressor,
                         layout.source == SampleSource::luminance_chroma ? luminance_chroma_bytes(layout) : 0});
}

// What checking DWA chunks beside the core library takes: the AC coefficients of the largest
// chunk, decompressed to follow its blocks.
std::uint64_t dwa_check_bytes(const Layout& layout) {
  return saturating_product({dwa_channels(layout).lossy,
                             dwa_blocks(unsigned_of(layout.chunk_height), unsigned_of(layout.chunk_width)),
                             ac_block_bytes});
}

}  // namespace

std::uint64_t chunk_pipeline_bytes(exr_compression_t compression, std::uint64_t unpacked) {
  std::uint64_t bytes = 0;
  if (compression != EXR_COMPRESSION_NONE) bytes = saturating_sum({unpacked, unpacked, 2 * block_cost});
  if (compression == EXR_COMPRESSION_PIZ) bytes = saturating_sum({bytes, piz_tables});
  return bytes;
}

std::uint64_t working_bytes(const Layout& layout, std::uint64_t header_bytes) {
  const std::uint64_t chunk = layout.chunk_bytes();
  const std::uint64_t table = 8 * unsigned_of(layout.chunk_count) + block_cost;
  const std::uint64_t records = channel_record * layout.channels.size() + block_cost;
  // The core library's part: DWAA and DWAB chunks are only located through it, and checked here.
  const std::uint64_t chunk_work =
      layout.dwa() ? dwa_check_bytes(layout) : chunk_pipeline_bytes(layout.compression, chunk);
  const std::uint64_t core = saturating_sum({header_bytes, table, records, chunk_work});
  // The core library's reading ends before OpenEXR's C++ reader starts.
  const std::uint64_t library =
      layout.source == SampleSource::core_chunks ? 0 : library_reader_bytes(layout, header_bytes);
  return saturating_sum({std::max(core, library), fixed_allowance});
}

}  // namespace morvalen::image_codecs::openexr
