#include "common/image/OpenExrWorkingMemory.h"

#include <algorithm>

namespace morvalen::image_codecs::openexr {

namespace {

// Each block the core library allocates carries a 16-byte size in front of it (CoreReader).
constexpr std::uint64_t block_cost = 16;
// PIZ's scratch beside the chunk: the range bitmap (8 KB), the reverse table (128 KB) and the
// Huffman frequency and decoding tables (768 KB), rounded up.
constexpr std::uint64_t piz_tables = 1 << 20;
// The per-channel records of a pipeline, which the library allocates for more than five channels.
constexpr std::uint64_t channel_record = sizeof(exr_coding_channel_info_t);
// zlib's inflate state and window, PIZ's lists of long Huffman codes, the C++ readers' objects.
constexpr std::uint64_t fixed_allowance = 4 << 20;

// OpenEXR's C++ reader of DWAA and DWAB keeps, beside one chunk's packed data, the decompressed
// chunk and the lossy coefficients, run-length and zlib buffers of its channels: about four
// times the decompressed chunk.
constexpr std::uint64_t dwa_chunk_buffers = 4;
// Its RGBA reader of luminance and chroma keeps a compressor's two buffers of a chunk and its
// filter's lines: 27 taps and five more lines, each an RGBA half-float pixel a column.
constexpr std::uint64_t compressor_chunk_buffers = 2;
constexpr std::uint64_t chroma_filter_lines = 27 + 5 + 1;
constexpr std::uint64_t rgba_half_bytes = 8;
// A tiled image read through the C++ reader's scan-line interface is cached a row of tiles at a
// time, at most four float samples a pixel.
constexpr std::uint64_t cached_tile_row_pixel = 16;

// What OpenEXR's C++ reader holds while it makes the samples, beside the core library's.
std::uint64_t library_reader_bytes(const Layout& layout, std::uint64_t header_bytes, std::uint64_t packed) {
  const std::uint64_t chunk = layout.chunk_bytes(), width = layout.width();
  std::uint64_t bytes = header_bytes + 8 * std::uint64_t{static_cast<std::uint32_t>(layout.chunk_count)} + packed;
  if (layout.tiled) bytes += cached_tile_row_pixel * width * static_cast<std::uint32_t>(layout.chunk_height);
  if (layout.source == SampleSource::luminance_chroma) {
    // The decoder hands the reader bands of as many lines as a chunk holds.
    const std::uint64_t band = static_cast<std::uint32_t>(layout.chunk_height);
    bytes += compressor_chunk_buffers * chunk + (chroma_filter_lines + band) * (width + 64) * rgba_half_bytes;
  }
  if (layout.compression == EXR_COMPRESSION_DWAA || layout.compression == EXR_COMPRESSION_DWAB) {
    bytes += dwa_chunk_buffers * chunk;
  }
  return bytes;
}

}  // namespace

std::uint64_t chunk_pipeline_bytes(exr_compression_t compression, std::uint64_t unpacked, std::uint64_t packed) {
  std::uint64_t bytes = packed + block_cost;
  if (compression != EXR_COMPRESSION_NONE) bytes += 2 * (unpacked + block_cost);
  if (compression == EXR_COMPRESSION_PIZ) bytes += piz_tables;
  return bytes;
}

std::uint64_t working_bytes(const Layout& layout, std::uint64_t header_bytes, std::uint64_t file_bytes) {
  const std::uint64_t chunk = layout.chunk_bytes();
  const std::uint64_t packed = std::min(chunk, file_bytes);
  const std::uint64_t table = 8 * std::uint64_t{static_cast<std::uint32_t>(layout.chunk_count)} + block_cost;
  const std::uint64_t records = channel_record * layout.channels.size() + block_cost;
  // The core library's part: DWAA and DWAB chunks are only located and checked through it.
  std::uint64_t core = header_bytes + table + records;
  if (layout.source != SampleSource::library_channels) {
    core += chunk_pipeline_bytes(layout.compression, chunk, packed);
  }
  // The core library's reading ends before OpenEXR's C++ reader starts.
  const std::uint64_t library =
      layout.source == SampleSource::core_chunks ? 0 : library_reader_bytes(layout, header_bytes, packed);
  return std::max(core, library) + fixed_allowance;
}

}  // namespace morvalen::image_codecs::openexr
