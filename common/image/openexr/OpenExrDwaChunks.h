#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrChunks.h"
#include "common/image/openexr/OpenExrCoreReader.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// Whether OpenEXR's C++ reader, decompressing `chunk` of the image of `layout` that `reader` has
// open (`info` locates its data in the file), sets every sample of it from the file. Its DWAA and DWAB
// decompressor fills only what a chunk's counters promise and leaves the rest of its buffers as
// they were: a chunk is refused unless its counters (the version, the sizes of the data of the
// channels it stores raw, run-length coded and lossily, and the counts of lossy coefficients)
// are those of the samples its channels take on its lines, as its channel rules classify them,
// unless the raw data inflates to exactly those samples, and, where several lossy decoders share
// the coefficients, unless the coefficients run to the end of every block. Refused too: rules of
// the chunk's own that store a channel otherwise than OpenEXR's rules (the working memory declared
// counts OpenEXR's and the earlier ones), and a 32-bit integer channel stored lossily (whose
// upper bytes the lossy decoder never writes). A chunk stored uncompressed (as long as its
// samples) is not decompressed and passes.
//
// Chunks of the other compressions pass: the core library decompresses them, and checks them so.
// How DWAA and DWAB store a channel: zlib over its raw bytes, run-length coding then zlib, or
// lossy coefficients of 8×8 blocks.
enum class DwaScheme { raw, lossy, run_length };

// How the rules OpenEXR writes into chunks (of version 2), or with `legacy` the rules of chunks
// before version 2, store each channel of `layout`. A chunk whose own rules store them otherwise
// is refused (the working memory declared counts these two).
std::vector<DwaScheme> dwa_schemes(const Layout& layout, bool legacy);

std::optional<Refusal> check_library_chunk(const CoreReader& reader, const Layout& layout, const Chunk& chunk,
                                           const exr_chunk_info_t& info);

}  // namespace morvalen::image_codecs::openexr
