#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/Expected.h"
#include "common/image/base/ImageInfo.h"
#include "host/SharedWork.h"

namespace morvalen::host {

// How an image's samples were stored: the output keeps it where its format can.
enum class SampleDepth { bits8, bits16, float32 };

// An image in memory: RGBA 32-bit float texels, rows packed, and the depth its samples were
// stored in.
struct Image {
  std::vector<float> texels;
  std::size_t width = 0;
  std::size_t height = 0;
  SampleDepth depth = SampleDepth::float32;
};

// RGBA 32-bit float texels held elsewhere (an image, a tile's storage), rows packed.
struct ImageView {
  const float* texels = nullptr;
  std::size_t width = 0;
  std::size_t height = 0;
  SampleDepth depth = SampleDepth::float32;
};

inline ImageView view_of(const Image& image) { return {image.texels.data(), image.width, image.height, image.depth}; }

enum class OutputFormat { png, tiff, openexr };

// The most an input image file may hold: an uncompressed RGBA 32-bit float image of the largest
// texture, with room for its metadata.
inline constexpr std::size_t max_image_file_bytes = (std::size_t{16384} * 16384 * 16) + (std::size_t{16} << 20);

// The whole content of a regular file of at most `limit` bytes; 505 when it is missing, empty,
// not a regular file, larger or cannot be read (for want of memory, too). `kind` names what the file should be in the
// message for a folder or another kind of file ("an image file": "x is a directory, not an
// image file").
expected<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit = max_image_file_bytes,
                                              const char* kind = "an image file");

// What the decoder's own header reading tells of an encoded image, checked before anything is
// decoded: a format the host reads (else 400 "Image cannot be decoded: " and why), at most 16384
// pixels a side (else 400 naming the size and the limit), and data long enough for that size where
// the format bounds how far it compresses, with its end in place (else 400: the data ends early or
// is damaged). Its size and the decoder's working memory are what the frame is charged.
expected<image_codecs::ImageInfo> inspect_image(const std::vector<std::uint8_t>& bytes);

// Decodes a PNG, JPEG, TIFF or OpenEXR image that inspect_image accepted into `texels` (RGBA
// 32-bit float, rows packed, width × height × 4 values), converted once from the decoded samples:
// integer samples are scaled by 1/256 (8-bit) or 1/65536 (16-bit), so that writing them back at
// their depth gives the same values. Gives the depth the samples were stored in; 400 when the
// image is damaged, cut short, reads otherwise than at its inspection, or would take its decoder
// more memory than inspection declared.
expected<SampleDepth> decode_image(const std::vector<std::uint8_t>& bytes, const image_codecs::ImageInfo& info,
                                   std::span<float> texels);
// The format a path's extension names (".png", ".tif", ".tiff", ".exr", in any case).
std::optional<OutputFormat> output_format_of(const std::string& path);

// The depth an image of `depth` is written in: PNG 8 or 16 bits (float as 16), TIFF its own
// depth, OpenEXR 32-bit float.
SampleDepth output_depth(OutputFormat format, SampleDepth depth);
const char* depth_name(SampleDepth depth);

// Encodes RGBA float texels as RGB in `format` at output_depth(format, depth). Samples of an
// integer depth are scaled back by 256 or 65536 (float samples by 255 or 65535), rounded and
// clamped to the depth's range; float output keeps the values as they are. A PNG is compressed in
// bands that `run` may spread over threads (the file is the same either way). 300 when the image
// cannot be encoded, saying so when the machine ran out of memory for it.
expected<std::vector<std::uint8_t>> encode_image(const ImageView& image, OutputFormat format,
                                                 const StepRunner& run = run_in_turn);
inline expected<std::vector<std::uint8_t>> encode_image(const Image& image, OutputFormat format) {
  return encode_image(view_of(image), format);
}

}  // namespace morvalen::host
