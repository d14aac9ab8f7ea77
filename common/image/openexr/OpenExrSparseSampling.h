#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// The most bytes OpenEXR's core library lets a chunk of the scan-line image of `layout` hold, and
// refuses to locate one stored in more: the samples of a whole chunk of the compression's lines at
// the data window's width, where a channel sampled every k of its L lines (k > 1) counts as
// L × ⌊L / k⌋ lines, and so one sampled more sparsely than every L lines as none. A sound chunk
// holding a line of such a channel may be stored in more.
std::uint64_t core_chunk_limit(const Layout& layout);

// The refusal, as an image that is not read, of a sound chunk of scan lines that the core library
// refused to locate for its size alone: the `height` lines from line `first` (of the file's
// coordinates) hold a line of a channel sampled more sparsely than a chunk's lines, and the leader
// its table entry points at (the `index`th) gives the chunk's first line and a size above
// core_chunk_limit() and within what those lines take, its data within the file. Nothing otherwise
// (the library's reason then stands). Names the first such channel and its sampling.
std::optional<Refusal> refuse_sparse_chunk(std::span<const std::uint8_t> bytes, const Layout& layout, int index,
                                           std::int64_t first, int height, std::uint64_t lines_bytes);

}  // namespace morvalen::image_codecs::openexr
