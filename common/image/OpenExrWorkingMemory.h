#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>

#include "common/image/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// What the core library's decoding pipeline holds to decode one chunk that decompresses to
// `unpacked` bytes from `packed` bytes in the file: the packed data, and unless the chunk is
// stored uncompressed the decompressed data and a scratch buffer of its size (PIZ adds its
// Huffman and range tables); with the bookkeeping of each block.
std::uint64_t chunk_pipeline_bytes(exr_compression_t compression, std::uint64_t unpacked, std::uint64_t packed);

// The working memory that decoding the image of `layout` takes beside the decoded image, which
// ImageInfo::working_bytes declares: what the core library held to read the header
// (`header_bytes`, as counted), its chunk table, the pipeline of the largest chunk (whose packed
// data the file bounds: `file_bytes`) and, where OpenEXR's C++ reader makes the samples, what
// that reader holds; with a fixed allowance for zlib's state and the readers' objects.
std::uint64_t working_bytes(const Layout& layout, std::uint64_t header_bytes, std::uint64_t file_bytes);

}  // namespace morvalen::image_codecs::openexr
