#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

// Whether the B44 or B44A data of a chunk `width` pixels wide of `height` lines from line `first`
// (of the file's coordinates) is exactly what its blocks take, as OpenEXR's C++ reader holds it to
// be: each channel in the order of the channel list, its samples on the chunk's lines copied as they
// are (32-bit channels) or in blocks of 4×4 half samples, each block 14 bytes, or 3 where its third
// byte marks it flat. Refused as damaged when the blocks take more bytes than the data holds, or
// fewer (the core library would decode such a chunk from the start of its data and not check the
// rest). Reads only the byte of each block that tells its size.
std::optional<Refusal> check_b44_data(const Layout& layout, std::span<const std::uint8_t> data, std::int64_t first,
                                      int width, int height);

}  // namespace morvalen::image_codecs::openexr
