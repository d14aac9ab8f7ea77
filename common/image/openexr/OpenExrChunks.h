#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrCoreReader.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// One chunk of the full-resolution level: where it lies in the image (its corner relative to the
// data window's), where its data starts in the file (past its leader) and how many bytes it holds
// there, and, decompressed, its bytes as the file stores them uncompressed, line after line and in
// each line the channels in the order of the channel list, little-endian.
struct Chunk {
  int x = 0, y = 0;
  int width = 0, height = 0;
  std::uint64_t data_offset = 0, packed_size = 0;
  std::span<const std::uint8_t> bytes;
};

// Every chunk of the data window through the core library, in order: each block of lines, or
// each tile of the full-resolution level (the other levels of a tiled image are not read).
// Each is located through the chunk table, its leader checked against the header (place, size
// within the file), and handed to `take`: decompressed when `decompress` is set (a chunk stored
// uncompressed as its data in the file), else with no bytes once its data was checked as
// OpenEXR's C++ reader will decompress it. Beside the library's own work, a chunk stored
// uncompressed takes steps for each sampling of the channels, not for each channel.
//
// A chunk's lines take the samples of each channel on those of them that are multiples of the
// channel's sampling, as OpenEXR's writer stores them (the library's own figure differs where the
// sampling does not divide the chunk's lines). Refused when a chunk is missing, lies past the end
// of the data, holds no bytes or more than its lines take, or decompresses to another size than
// they take (also a chunk stored uncompressed whose data is not exactly that size, B44 or B44A
// data that its blocks do not take exactly, and a PXR24 zlib stream that inflates to more than
// they take, which the library would not check). A sound chunk
// that the library cannot locate, as it cannot one holding a line of a channel sampled more
// sparsely than a chunk's lines stored in more bytes than it lets a chunk hold, is refused as an
// image that is not read (see refuse_sparse_chunk()).
std::optional<Refusal> read_chunks(CoreReader& reader, const Layout& layout, bool decompress,
                                   const std::function<void(const Chunk&)>& take);

}  // namespace morvalen::image_codecs::openexr
