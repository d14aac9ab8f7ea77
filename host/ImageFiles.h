#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Expected.h"

namespace morvalen::host {

// How an image's samples were stored: the output keeps it where its format can.
enum class SampleDepth { bits8, bits16, float32 };

// A decoded image: RGBA 32-bit float texels, rows packed. Integer samples are scaled by 1/256
// (8-bit) or 1/65536 (16-bit), so that writing them back at their depth gives the same values.
struct Image {
  std::vector<float> texels;
  std::size_t width = 0;
  std::size_t height = 0;
  SampleDepth depth = SampleDepth::float32;
};

enum class OutputFormat { png, tiff, openexr };

// The whole content of a file; 505 when it is missing, empty, a directory or cannot be read.
expected<std::vector<std::uint8_t>> read_file(const std::string& path);

// Reads a PNG, JPEG, TIFF or OpenEXR image of at most 16384 pixels a side; the size in the
// header is checked before anything is decoded.
expected<Image> read_image(const std::string& path);

// The format a path's extension names (".png", ".tif", ".tiff", ".exr", in any case).
std::optional<OutputFormat> output_format_of(const std::string& path);

// The depth an image of `depth` is written in: PNG 8 or 16 bits (float as 16), TIFF its own
// depth, OpenEXR 32-bit float.
SampleDepth output_depth(OutputFormat format, SampleDepth depth);
const char* depth_name(SampleDepth depth);

// Encodes RGBA float texels as RGB in `format` at output_depth(format, depth). Samples of an
// integer depth are scaled back by 256 or 65536 (float samples by 255 or 65535), rounded and
// clamped to the depth's range; float output keeps the values as they are.
expected<std::vector<std::uint8_t>> encode_image(const Image& image, OutputFormat format);

// Writes `bytes` to `path` through a new file of a fresh name beside it that is renamed over
// the target, so a failure never leaves half a file under the target's name, and no file or link
// that already lies beside it is written through. The file gets the mode a new file gets.
Error replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace morvalen::host
