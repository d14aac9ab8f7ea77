#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>

#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// What the core library's decoding pipeline holds to decode one chunk that decompresses to
// `unpacked` bytes (its packed data is read where it lies in the file): unless the chunk is
// stored uncompressed, the decompressed data and a scratch buffer of its size (PIZ adds its
// Huffman and range tables); with the bookkeeping of each block.
std::uint64_t chunk_pipeline_bytes(exr_compression_t compression, std::uint64_t unpacked);

// The working memory that decoding the image of `layout` takes beside the decoded image, which
// ImageInfo::working_bytes declares (UINT64_MAX where 64 bits cannot hold it): what the core
// library held to read the header (`header_bytes`, as counted), its chunk table, the pipeline of
// the largest chunk or, for DWAA and DWAB, the AC coefficients their chunks' check decompresses;
// and, where OpenEXR's C++ reader makes the samples afterwards, the larger of that and what the
// C++ reader allocates by its own rules: its header copies, its line or tile buffer and its
// compressor's buffers, each sized by a chunk of the compression's lines at the data window's
// width or by the tile the header declares (neither clamped to the image), and the RGBA reader's
// lines for luminance and chroma; with a fixed allowance for zlib's state, the Huffman tables and
// the readers' objects.
std::uint64_t working_bytes(const Layout& layout, std::uint64_t header_bytes);

}  // namespace morvalen::image_codecs::openexr
