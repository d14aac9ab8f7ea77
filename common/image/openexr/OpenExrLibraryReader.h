#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrChunks.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// Where OpenEXR's C++ reader finds the chunks of the full-resolution level. It reads the chunk
// table right after the header as it reads the header, and takes it as it is unless an entry is 0.
// A tile it reads where its entry points. A block of lines it reads on from the end of the block
// read before when that is the block before it in the file's order of lines (increasing or
// decreasing), and where its entry points otherwise; in a file flagged as of several parts (whose
// leaders name their part), always where its entry points.
class LibraryChunkPlaces {
public:
  LibraryChunkPlaces(std::uint64_t table_offset, bool decreasing_lines)
      : table_offset_(table_offset), decreasing_lines_(decreasing_lines) {}

  // Whether the C++ reader reads `chunk` (handed on by read_chunks(), as each chunk of `layout` is,
  // in their order) where the core library found and checked it: refused when its entry does not
  // point at its leader (the core library rebuilt a table that the C++ reader takes as it is), or
  // when a block of lines that the reader reads on to does not follow the block before it in the
  // file's order of lines.
  std::optional<Refusal> check(std::span<const std::uint8_t> bytes, const Layout& layout, const Chunk& chunk);

private:
  std::uint64_t table_offset_;
  bool decreasing_lines_;
  // Where the leader of the chunk checked last starts and where its data ends.
  std::uint64_t last_leader_ = 0, last_end_ = 0;
  bool first_ = true;
};

// The header of an image whose layout leaves its samples to OpenEXR's C++ reader, read as that
// reader reads it (and let go), before its chunks are checked and before the reader is made, which
// sizes its buffers by that header: where that reader will find the chunks. Refused when the
// header's data window is not `layout`'s, when the file holds more than one part, or, for
// luminance and chroma, when its chromaticities give no colour matrix (the RGBA reader would throw
// from its constructor, and leak what it had allocated). An allocation that fails is refused as
// out_of_memory() within `working_bytes`.
Decoded<LibraryChunkPlaces> read_library_header(std::span<const std::uint8_t> bytes, const Layout& layout,
                                                std::uint64_t working_bytes);

// The samples of an image whose layout leaves them to OpenEXR's C++ reader, after its header was
// read by read_library_header() and its chunks were checked through the core library, each where
// LibraryChunkPlaces says the C++ reader finds it: DWAA and DWAB channels as Imf::InputFile reads them into 32-bit
// float
// (`layout.sources`), or luminance and chroma converted to RGB by Imf::RgbaInputFile at half
// precision (B, G, R, then A when the image has alpha).
//
// Refused before a chunk is read when the reader finds an entry of 0 in its chunk table (of any
// level): it then rebuilds the table from the order of the chunks in the file, which need not be
// the chunks checked. An allocation of the reader that fails is refused as out_of_memory() within
// `working_bytes`, the figure charged for it.
Decoded<cv::Mat> read_through_library(std::span<const std::uint8_t> bytes, const Layout& layout,
                                      std::uint64_t working_bytes);

}  // namespace morvalen::image_codecs::openexr
