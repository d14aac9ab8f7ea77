#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/tiff/TiffDirectory.h"
#include "common/image/tiff/TiffLayout.h"

// What libtiff and the reader allocate beside the decoded image, by libtiff's own allocation
// rules, worked out before libtiff runs.
namespace morvalen::image_codecs::tiff {

// libtiff's own state, and the fixed state of its codecs (zlib's window, libjpeg's tables and
// row buffers), whatever the directory.
inline constexpr std::uint64_t library_state_bytes = std::uint64_t{1} << 20;

// What libtiff holds once it has read `directory` from a file of `file_bytes`, at the most it
// holds while reading it: each entry's values as it keeps them (strip and tile tables as 64-bit
// values, `blocks` of them, which it pads to when the file gives fewer; an array of at most
// 65,535 values perhaps widened to 8 bytes a value; anything longer at its own size), with what
// it reads of one entry before converting it, and its bookkeeping of each. An entry whose values
// lie beyond the file is never read.
std::uint64_t directory_bytes(const Directory& directory, std::uint64_t blocks, std::uint64_t file_bytes);

// The strips or tiles that the directory's tables are to give an offset and a byte count for,
// one a strip (or tile) a plane, as its own numbers declare them, before libtiff has read it.
std::uint64_t declared_blocks(const Directory& directory);

// The same of the directory libtiff has read: its size, planes and tiles, with the file's own
// rows a strip (libtiff chops a single large strip into several of its own).
std::uint64_t blocks_of(const Layout& layout, const Directory& directory, TIFF* tiff);

// Where the stream of one strip or tile lies in the file, as its tables give it.
struct StreamPlace {
  std::uint64_t offset = 0, length = 0;
};

// What the decoder of a zstd or xz (LZMA) strip or tile allocates for the largest window that the
// headers of its stream declare, the largest of all `streams` in the file `bytes`: of the first
// zstd frame, which is all libtiff decodes of a block, or of every xz block that liblzma reaches
// before it has the `block_bytes` bytes of a block. These decoders size their windows by the
// headers, not by the data. Nothing for other codecs, or for a stream cut short before a header
// (the decoder then fails before it allocates for it). Each distinct stream is walked once, and
// all of them in fewer steps than the file has bytes: past that, streams walked through one
// another are charged the largest dictionary an xz block may declare.
std::uint64_t largest_stream_window(std::uint16_t compression, std::vector<StreamPlace> streams,
                                    std::span<const std::uint8_t> bytes, std::uint64_t block_bytes);

// ImageInfo::working_bytes of `layout`: libtiff's state and directory (`directory_bytes`), its
// codec (with the largest window a strip's or tile's stream declares, `window_bytes`), its strip
// or tile buffer, the reader's own buffers of a block, the copy of a file whose
// bits libtiff reverses, and the second image that a turned image is put upright in.
std::uint64_t working_bytes(const Layout& layout, std::uint64_t directory_bytes, std::uint64_t window_bytes,
                            std::uint16_t predictor, std::uint64_t scanline_bytes, std::uint16_t fill_order,
                            std::uint64_t file_bytes);

}  // namespace morvalen::image_codecs::tiff
