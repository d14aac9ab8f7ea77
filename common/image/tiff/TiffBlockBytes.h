#pragma once

#include <tiffio.h>

#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"
#include "common/image/tiff/TiffDirectory.h"
#include "common/image/tiff/TiffLayout.h"

// Whether the bytes libtiff reads for each strip or tile are the file's pixel data. libtiff reads
// a block where its offset and byte count say, or, where it finds the byte counts missing, 0 or
// wrong, where it sizes the block itself: by the rows of an uncompressed block, and by what the
// file holds beside its directory for a compressed one. Either way it reads whatever bytes lie
// there, the directory's own included.
namespace morvalen::image_codecs::tiff {

// Why the blocks of `layout` would be read from other bytes than their pixels, or nothing: an
// uncompressed strip whose own byte count (other than 0) falls short of its rows ends early; a
// block whose bytes, as libtiff sizes it (of an uncompressed one no more than its rows take), run
// into the directory, into its tags' values or past the file's end holds bytes that are not its
// pixels.
std::optional<Refusal> blocks_over_other_bytes(TIFF* tiff, const Layout& layout, const Directory& directory,
                                               std::span<const std::uint8_t> bytes);

}  // namespace morvalen::image_codecs::tiff
