#pragma once

#include <OpenEXR/openexr.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/image/base/ImageInfo.h"
#include "common/image/openexr/OpenExrCoreReader.h"

namespace morvalen::image_codecs::openexr {

// Who turns the chunks into the decoded image's samples.
enum class SampleSource {
  // The core library decompresses each chunk; the channels are unpacked here.
  core_chunks,
  // OpenEXR's C++ reader, for DWAA and DWAB, which the core library of OpenEXR 3.1 cannot
  // decompress (its chunks are still checked through the core library first).
  library_channels,
  // OpenEXR's C++ RGBA reader, which turns luminance and chroma into RGB.
  luminance_chroma,
};

// How many of the lines (or columns) from `first` to `last` a channel sampled every `sampling`
// has samples on: the multiples of `sampling` among them, which is how OpenEXR counts the samples
// of a chunk.
std::int64_t samples_between(std::int64_t first, std::int64_t last, int sampling);

// Whether line `y` (or column) is one that a channel sampled every `sampling` lines has samples on.
inline bool sampled_on(std::int64_t y, int sampling) { return ((y % sampling) + sampling) % sampling == 0; }

// One channel of the image, in the order of the file's channel list (which is the order of the
// samples within each line of a chunk).
struct ChannelLayout {
  std::string name;
  exr_pixel_type_t type = EXR_PIXEL_FLOAT;
  int x_sampling = 1;
  int y_sampling = 1;
  // Its sampling's index in Layout::samplings.
  std::size_t sampling_index = 0;
  int bytes() const { return type == EXR_PIXEL_HALF ? 2 : 4; }
  // Whether the channel has samples on line `y` of the file's coordinates, and their bytes in a
  // chunk `width` pixels wide.
  bool samples_line(std::int64_t y) const { return sampled_on(y, y_sampling); }
  std::uint64_t line_bytes(int width) const { return static_cast<std::uint64_t>(width / x_sampling) * bytes(); }
  // How many of the `count` lines from line `first` the channel has samples on.
  int lines_sampled(std::int64_t first, int count) const {
    return static_cast<int>(samples_between(first, first + count - 1, y_sampling));
  }
};

// The channels of one sampling, which have samples on the same lines: a chunk's work is bounded by
// its samplings, not by every channel of the file.
struct Sampling {
  int x_sampling = 1;
  int y_sampling = 1;
  // The bytes of a sample of each of its channels, added up.
  std::uint64_t sample_bytes = 0;
  // For each channel of the decoded image that a file channel makes (Layout::sources): the bytes of
  // a sample of each of its channels that the channel list puts before that file channel, added up.
  std::array<std::uint64_t, 4> before_source{};
  bool samples_line(std::int64_t y) const { return sampled_on(y, y_sampling); }
  // The bytes of its channels' samples of a line `width` pixels wide, and how many of the `count`
  // lines from line `first` it has samples on.
  std::uint64_t line_bytes(int width) const { return static_cast<std::uint64_t>(width / x_sampling) * sample_bytes; }
  int lines_sampled(std::int64_t first, int count) const {
    return static_cast<int>(samples_between(first, first + count - 1, y_sampling));
  }
};

// What the decoder takes from an OpenEXR header: the image's size, how its pixels are cut into
// chunks, its channels and which of them make the decoded image's samples.
struct Layout {
  exr_attr_box2i_t window{};
  bool tiled = false;
  exr_compression_t compression = EXR_COMPRESSION_NONE;
  // The largest chunk of the full-resolution level, in pixels (a block of lines or a tile), and
  // how many chunks cover that level across and down.
  int chunk_width = 0, chunk_height = 0;
  int chunks_across = 0, chunks_down = 0;
  // The chunk as OpenEXR's C++ reader sizes its buffers: a tile as the header declares it, or a
  // block of as many lines as the compression takes, neither clamped to the image.
  int declared_chunk_width = 0, declared_chunk_height = 0;
  // Every chunk of the file, all levels of a tiled one included: its table holds one offset each.
  int chunk_count = 0;
  // A file flagged as of several parts (holding one) names the part in each chunk's leader.
  bool leaders_name_part = false;
  std::vector<ChannelLayout> channels;
  // The channels' samplings, each once.
  std::vector<Sampling> samplings;

  SampleSource source = SampleSource::core_chunks;
  // The decoded image's channels (1, 3 or 4) and, for each, the index in `channels` it is read
  // from, or -1 for a colour channel the image lacks (0). Luminance and chroma name the channels
  // they read by their names and leave these unused.
  int outputs = 0;
  std::array<int, 4> sources{-1, -1, -1, -1};
  // Channels of the file that the decoded image is made from, and the bits of the widest.
  unsigned channels_read = 0;
  unsigned widest_bits = 0;

  std::size_t width() const { return static_cast<std::size_t>(std::int64_t{window.max.x} - window.min.x + 1); }
  std::size_t height() const { return static_cast<std::size_t>(std::int64_t{window.max.y} - window.min.y + 1); }
  // The bytes of the largest chunk decompressed: every channel of it, read or not (at most
  // UINT64_MAX).
  std::uint64_t chunk_bytes() const;
  // Whether the chunks are DWAA or DWAB, which only OpenEXR's C++ reader decompresses.
  bool dwa() const { return compression == EXR_COMPRESSION_DWAA || compression == EXR_COMPRESSION_DWAB; }
};

// The layout of the image that `reader` opened over `bytes`. Refused: several parts, deep data,
// none of the channels R, G, B and Y, or R, G, B, Y or A sampled below full resolution.
Decoded<Layout> read_layout(CoreReader& reader, std::span<const std::uint8_t> bytes);

}  // namespace morvalen::image_codecs::openexr
