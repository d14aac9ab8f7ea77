#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/image/base/ImageInfo.h"

namespace morvalen::host {

// What shows, before decoding, that encoded image data cannot hold the image its header
// declares: data far shorter than the least a PNG or Huffman-coded JPEG of that size takes, or
// a PNG or JPEG without its end marker (the file ends early). Nothing when no such sign is
// found; TIFF, OpenEXR and arithmetic-coded JPEG bound nothing and are left to the decoder.
std::optional<std::string> find_damage(const image_codecs::ImageInfo& info, std::span<const std::uint8_t> bytes);

}  // namespace morvalen::host
