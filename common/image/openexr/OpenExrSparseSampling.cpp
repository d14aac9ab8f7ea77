/*
 * Checks whether a scan-line chunk the core library refused to locate was sound and rejected only
 * for its size. core_chunk_limit() recomputes that library's bound channel by channel.
 * refuse_sparse_chunk() looks for a channel sampled more sparsely than a chunk's lines, reads the
 * chunk's leader straight from the file through its table entry, and turns a leader that fits into
 * a refusal.
 */
#include "common/image/openexr/OpenExrSparseSampling.h"

#include <string>

#include "common/EscapedText.h"
#include "common/image/base/ByteOrder.h"
#include "common/image/base/Saturating.h"
#include "common/image/openexr/OpenExrHeaderScan.h"

namespace morvalen::image_codecs::openexr {

namespace {

// A chunk's leader: its part in a file flagged as of several parts, then its first line and the
// size of its data, 32-bit little-endian each.
struct Leader {
  std::int64_t first = 0;
  std::uint64_t size = 0;
  // The file offset just past the leader, where the chunk's data begins.
  std::uint64_t data = 0;
};

std::optional<Leader> leader_of_entry(std::span<const std::uint8_t> bytes, const Layout& layout, int index) {
  const auto table = count_header(bytes).chunk_table;
  if (!table || index < 0) return std::nullopt;
  const std::uint64_t entry = *table + 8 * static_cast<std::uint64_t>(index);
  // Checked as a difference, so an offset near the top of 64 bits cannot wrap.
  if (entry > bytes.size() || bytes.size() - entry < 8) return std::nullopt;
  const std::uint64_t at = load_little_endian<std::uint64_t>(bytes.data() + entry);
  const std::uint64_t leader_bytes = layout.leaders_name_part ? 12 : 8;
  if (at > bytes.size() || bytes.size() - at < leader_bytes) return std::nullopt;
  // A multi-part file puts a 4-byte part number before the fields, and this skips it: with the
  // leader at 100 and 12 bytes long, the first line is read at 104 and the data starts at 112.
  const std::uint8_t* fields = bytes.data() + at + leader_bytes - 8;
  return Leader{static_cast<std::int32_t>(load_little_endian<std::uint32_t>(fields)),
                load_little_endian<std::uint32_t>(fields + 4), at + leader_bytes};
}

}  // namespace

std::uint64_t core_chunk_limit(const Layout& layout) {
  const auto lines = static_cast<std::uint64_t>(layout.declared_chunk_height);
  std::uint64_t limit = 0;
  for (const ChannelLayout& channel : layout.channels) {
    const auto sampling = static_cast<std::uint64_t>(channel.y_sampling);
    // With 16 lines to a chunk, sampling 2 counts 16 × 8 = 128 lines and sampling 32 counts 16 ×
    // 0, so none.
    const std::uint64_t counted = sampling == 1 || lines == 1 ? lines : lines * (lines / sampling);
    limit = saturating_sum({limit, saturating_product({channel.line_bytes(layout.chunk_width), counted})});
  }
  return limit;
}

std::optional<Refusal> refuse_sparse_chunk(std::span<const std::uint8_t> bytes, const Layout& layout, int index,
                                           std::int64_t first, int height, std::uint64_t lines_bytes) {
  const int chunk_lines = layout.declared_chunk_height;
  // For tiled images no refusal is made, and the library's reason stands.
  if (layout.tiled) return std::nullopt;
  const ChannelLayout* sparse = nullptr;
  for (const ChannelLayout& channel : layout.channels) {
    if (channel.y_sampling > chunk_lines && channel.lines_sampled(first, height) > 0) {
      sparse = &channel;
      break;
    }
  }
  if (sparse == nullptr) return std::nullopt;
  const auto leader = leader_of_entry(bytes, layout, index);
  const std::uint64_t limit = core_chunk_limit(layout);
  // The leader counts as sound only if it agrees on the first line, holds more than the limit but
  // no more than the lines take, and has all its data inside the file.
  if (!leader || leader->first != first || leader->size <= limit || leader->size > lines_bytes ||
      leader->data > bytes.size() || bytes.size() - leader->data < leader->size) {
    return std::nullopt;
  }
  return "the OpenEXR image stores its channel " + escaped_text(sparse->name) + ", sampled every " +
         std::to_string(sparse->y_sampling) + " lines, more sparsely than its chunks of " +
         std::to_string(chunk_lines) + " lines, and the chunk of lines " + std::to_string(first) + " to " +
         std::to_string(first + height - 1) + " in " + std::to_string(leader->size) + " bytes, more than the " +
         std::to_string(limit) + " in which OpenEXR's core library locates a chunk: such images are not read";
}

}  // namespace morvalen::image_codecs::openexr
