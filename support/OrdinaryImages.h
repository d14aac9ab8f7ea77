#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sound image files of every format and layout the decoders read, written by each format's own
// library: PNG of every colour type and depth, interlaced; JPEG grey, 4:2:0, 4:4:4, CMYK,
// progressive, arithmetic, with restart markers; TIFF of 8, 16 and 32-bit float samples, palette,
// strips, tiles, separate planes, LZW, Deflate and JPEG, turned; OpenEXR of every compression in
// scan lines, tiles and mipmaps, half and float, luminance and chroma, Y with A. Mostly small,
// with a few wide ones for the buffers that grow with a row.
namespace morvalen::test {

struct OrdinaryImage {
  std::string name;  // what it is: "TIFF 16-bit RGB, LZW tiles"
  std::vector<std::uint8_t> bytes;
};

std::vector<OrdinaryImage> ordinary_images();

}  // namespace morvalen::test
