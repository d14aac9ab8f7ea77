#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>
#include <optional>
#include <span>

#include "common/image/ImageInfo.h"
#include "common/image/OpenExrChunks.h"
#include "common/image/OpenExrCoreReader.h"
#include "common/image/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// Whether OpenEXR's C++ reader, decompressing `chunk` of the image of `layout` that `reader` has
// open (`info` locates its data in the file), sets every sample of it from the file. Its DWAA and DWAB
// decompressor fills only what a chunk's counters promise and leaves the rest of its buffers as
// they were: a chunk is refused unless its counters (the version, the sizes of the data of the
// channels it stores raw, run-length coded and lossily, and the counts of lossy coefficients)
// are those of the samples its channels take on its lines, as its channel rules classify them,
// unless the raw data inflates to exactly those samples, and, where several lossy decoders share
// the coefficients, unless the coefficients run to the end of every block. A chunk stored
// uncompressed (as long as its samples) is not decompressed and passes.
//
// Chunks of the other compressions pass: the core library decompresses them, and checks them so.
std::optional<Refusal> check_library_chunk(const CoreReader& reader, const Layout& layout, const Chunk& chunk,
                                           const exr_chunk_info_t& info);

}  // namespace morvalen::image_codecs::openexr
