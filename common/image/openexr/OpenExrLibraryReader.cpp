#include "common/image/openexr/OpenExrLibraryReader.h"

#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfChromaticities.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTiledInputFile.h>
#include <OpenEXR/ImfVersion.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/image/base/ByteOrder.h"
#include "common/image/openexr/OpenExrStreams.h"
#include "common/image/openexr/OpenExrUnpack.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The header of an image of one part as OpenEXR's C++ reader reads it, and where that reader then
// reads the chunk table.
struct ReadHeader {
  Imf::Header header;
  std::uint64_t table_offset = 0;
};

ReadHeader read_header(std::span<const std::uint8_t> bytes) {
  MemoryInput stream(bytes);
  char start[8];
  stream.read(start, sizeof start);
  int version = 0;
  for (int i = 3; i >= 0; --i) version = version << 8 | static_cast<std::uint8_t>(start[4 + i]);
  const bool multi_part = Imf::isMultiPart(version);
  if (Imf::getVersion(version) != Imf::EXR_VERSION || !Imf::supportsFlags(Imf::getFlags(version)) ||
      (multi_part && Imf::isTiled(version))) {
    throw Iex::InputExc("Not an OpenEXR image of a known version");
  }
  ReadHeader read;
  read.header.readFrom(stream, version);
  if (multi_part) {
    // A file flagged as of several parts: the reader reads headers up to an empty one, and takes
    // each part's storage from its type.
    Imf::Header end;
    end.readFrom(stream, version);
    if (!end.readsNothing()) throw Iex::InputExc("The OpenEXR file holds several parts");
    if (!read.header.hasType() || !read.header.hasName()) {
      throw Iex::ArgExc("Every header in a multipart file should have a type and a name");
    }
  }
  read.header.sanityCheck(multi_part ? Imf::isTiled(read.header.type()) : Imf::isTiled(version), multi_part);
  read.table_offset = stream.tellg();
  return read;
}

bool same_window(const Imath::Box2i& window, const exr_attr_box2i_t& expected) {
  return window.min.x == expected.min.x && window.min.y == expected.min.y && window.max.x == expected.max.x &&
         window.max.y == expected.max.y;
}

// The RGBA reader derives luminance weights from the chromaticities (the standard ones when the
// header has none) through RGBtoXYZ, which throws for primaries that make no matrix.
std::optional<Refusal> refuse_colourless_chromaticities(const Imf::Header& header) {
  const Imf::Chromaticities chromaticities =
      Imf::hasChromaticities(header) ? Imf::chromaticities(header) : Imf::Chromaticities();
  try {
    Imf::RGBtoXYZ(chromaticities, 1);
  } catch (const std::exception& error) {
    return damaged(ImageFormat::openexr, "OpenEXR", error.what());
  }
  return std::nullopt;
}

// Whether the C++ reader will read the header as the core library read it: its data window,
// which sizes the reader's buffers, must be `layout`'s, and for luminance and chroma its
// chromaticities must give a colour matrix.
std::optional<Refusal> check_header(const Imf::Header& header, const Layout& layout) {
  if (!same_window(header.dataWindow(), layout.window)) {
    return "OpenEXR's C++ reader reads another size from the header than its core library";
  }
  if (layout.source == SampleSource::luminance_chroma) return refuse_colourless_chromaticities(header);
  return std::nullopt;
}

// The C++ reader takes an entry of 0 for a table left unwritten and rebuilds the table.
Refusal incomplete_table() {
  return damaged(ImageFormat::openexr, "OpenEXR", "the chunk offset table holds an entry of 0");
}

// Whether the reader's exception stands for an allocation that failed: one that tells so itself
// (the image's own cv::Mat included), and those of the reader's line and tile tasks, which pass
// on a std::bad_alloc they caught as a message of their own, and of its scan-line reader, which
// says so when its aligned line buffer cannot be had.
bool stands_for_failed_allocation(const std::exception& error) {
  const std::string_view what = error.what();
  return tells_of_failed_allocation(error) || what.find("std::bad_alloc") != std::string_view::npos ||
         what.find("Failed to allocate memory") != std::string_view::npos;
}

// OpenEXR's C++ reader says that zlib failed alike whether zlib found damage or got no memory.
bool zlib_failed(const std::exception& error) {
  return std::string_view(error.what()).find("Data decompression (zlib) failed") != std::string_view::npos;
}

// The first sample of the decoded image that file channel `source` makes.
int first_taker(const Layout& layout, int source) {
  return static_cast<int>(std::find(layout.sources.begin(), layout.sources.end(), source) - layout.sources.begin());
}

// The named channels as 32-bit float, each file channel read once into the first sample that
// takes it and copied into the others (luminance into B, G and R); missing colour channels are 0.
// Tiles are read straight into the image (the scan-line reader would cache a row of them).
Decoded<cv::Mat> read_channels(std::span<const std::uint8_t> bytes, const Layout& layout) {
  MemoryInput stream(bytes);
  const Imath::Box2i window({layout.window.min.x, layout.window.min.y}, {layout.window.max.x, layout.window.max.y});
  const int outputs = layout.outputs;
  // Left unset: the reader writes every sample of the channels it is given (their chunks were
  // checked to hold them all), and the loop below every other one.
  cv::Mat image(static_cast<int>(layout.height()), static_cast<int>(layout.width()), CV_32FC(outputs));
  const std::size_t pixel = sizeof(float) * static_cast<std::size_t>(outputs);
  Imf::FrameBuffer frame;
  for (int output = 0; output < outputs; ++output) {
    const int source = layout.sources[static_cast<std::size_t>(output)];
    if (source < 0 || first_taker(layout, source) != output) continue;
    frame.insert(layout.channels[static_cast<std::size_t>(source)].name,
                 Imf::Slice::Make(Imf::FLOAT, image.ptr<float>(0) + output, window, pixel, image.step[0]));
  }
  // A chunk at a time, and none after one fails: OpenEXR's decompressors, which the reader keeps
  // from chunk to chunk, take the size of a buffer before they allocate it (DWA's, for one), so
  // that the next chunk after an allocation that failed would be written through a null pointer.
  if (layout.tiled) {
    Imf::TiledInputFile file(stream, 0);
    if (!file.isComplete()) return std::unexpected(incomplete_table());
    file.setFrameBuffer(frame);
    for (int y = 0; y < file.numYTiles(0); ++y) {
      for (int x = 0; x < file.numXTiles(0); ++x) file.readTile(x, y, 0, 0);
    }
  } else {
    Imf::InputFile file(stream, 0);
    if (!file.isComplete()) return std::unexpected(incomplete_table());
    file.setFrameBuffer(frame);
    const int chunk_lines = std::max(1, layout.declared_chunk_height);
    for (int top = window.min.y; top <= window.max.y; top += chunk_lines) {
      file.readPixels(top, std::min(window.max.y, top + chunk_lines - 1));
    }
  }
  for (int output = 0; output < outputs; ++output) {
    const int source = layout.sources[static_cast<std::size_t>(output)];
    if (source >= 0 && first_taker(layout, source) == output) continue;
    const int first = source < 0 ? -1 : first_taker(layout, source);
    for (int y = 0; y < image.rows; ++y) {
      float* row = image.ptr<float>(y);
      for (int x = 0; x < image.cols; ++x) row[x * outputs + output] = first < 0 ? 0.0f : row[x * outputs + first];
    }
  }
  return image;
}

// Luminance and chroma, which the RGBA reader turns into RGB at half precision, a band of lines
// at a time.
Decoded<cv::Mat> read_luminance_chroma(std::span<const std::uint8_t> bytes, const Layout& layout) {
  MemoryInput stream(bytes);
  Imf::RgbaInputFile file(stream, 0);
  if (!file.isComplete()) return std::unexpected(incomplete_table());
  const Imath::Box2i window = file.dataWindow();
  const int width = static_cast<int>(layout.width()), outputs = layout.outputs;
  const int band_lines = std::max(1, layout.chunk_height);
  cv::Mat image(static_cast<int>(layout.height()), width, CV_32FC(outputs));
  std::vector<Imf::Rgba> band(static_cast<std::size_t>(width) * static_cast<std::size_t>(band_lines));
  for (int top = window.min.y; top <= window.max.y; top += band_lines) {
    const int bottom = std::min(window.max.y, top + band_lines - 1);
    const Imath::Box2i lines({window.min.x, top}, {window.max.x, bottom});
    file.setFrameBuffer(Imf::ComputeBasePointer(band.data(), lines), 1, static_cast<std::size_t>(width));
    file.readPixels(top, bottom);
    const Imf::Rgba* in = band.data();
    for (int y = top; y <= bottom; ++y) {
      float* out = image.ptr<float>(y - window.min.y);
      for (int x = 0; x < width; ++x, ++in) {
        *out++ = half_to_float(in->b.bits());
        *out++ = half_to_float(in->g.bits());
        *out++ = half_to_float(in->r.bits());
        if (outputs == 4) *out++ = half_to_float(in->a.bits());
      }
    }
  }
  return image;
}

// What `read` gives, or the refusal of what it throws: an allocation that failed is the machine's
// shortage within `working_bytes`, anything else damage. Where the core library decompressed
// before each chunk that `read` decompresses (`chunks_inflated`), their zlib streams are sound:
// zlib's failure in the C++ reader is one to get memory.
template <typename Read>
std::invoke_result_t<Read> guarded(std::uint64_t working_bytes, bool chunks_inflated, const Read& read) {
  try {
    return read();
  } catch (const std::exception& error) {
    if (stands_for_failed_allocation(error) || (chunks_inflated && zlib_failed(error))) {
      return std::unexpected(out_of_memory(ImageFormat::openexr, working_bytes));
    }
    return std::unexpected(damaged(ImageFormat::openexr, "OpenEXR", error.what()));
  }
}

}  // namespace

std::optional<Refusal> LibraryChunkPlaces::check(std::span<const std::uint8_t> bytes, const Layout& layout,
                                                 const Chunk& chunk) {
  // A leader of a single-part file: a tile's column, row and levels, or a block's first line; and
  // the size of its data.
  const std::uint64_t leader = chunk.data_offset - (layout.tiled ? 20 : 8) - (layout.leaders_name_part ? 4 : 0);
  const std::uint64_t end = chunk.data_offset + chunk.packed_size;
  const auto index =
      static_cast<std::uint64_t>(chunk.y / layout.chunk_height) * static_cast<std::uint64_t>(layout.chunks_across) +
      static_cast<std::uint64_t>(chunk.x / layout.chunk_width);
  const std::uint64_t entry_at = table_offset_ + 8 * index;
  if (entry_at > bytes.size() || bytes.size() - entry_at < 8 ||
      load_little_endian<std::uint64_t>(bytes.data() + entry_at) != leader) {
    return damaged(ImageFormat::openexr, "OpenEXR",
                   "entry " + std::to_string(index) + " of the chunk offset table does not point at its chunk");
  }
  const bool follows = decreasing_lines_ ? end == last_leader_ : leader == last_end_;
  if (!layout.tiled && !layout.leaders_name_part && !first_ && !follows) {
    return damaged(ImageFormat::openexr, "OpenEXR", "the chunks are not laid in the order of their lines");
  }
  first_ = false;
  last_leader_ = leader;
  last_end_ = end;
  return std::nullopt;
}

Decoded<LibraryChunkPlaces> read_library_header(std::span<const std::uint8_t> bytes, const Layout& layout,
                                                std::uint64_t working_bytes) {
  return guarded(working_bytes, false, [&]() -> Decoded<LibraryChunkPlaces> {
    const ReadHeader read = read_header(bytes);
    if (auto refusal = check_header(read.header, layout)) return std::unexpected(*refusal);
    return LibraryChunkPlaces(read.table_offset, read.header.lineOrder() == Imf::DECREASING_Y);
  });
}

Decoded<cv::Mat> read_through_library(std::span<const std::uint8_t> bytes, const Layout& layout,
                                      std::uint64_t working_bytes) {
  // Every chunk but DWA's was decompressed through the core library as it was checked.
  return guarded(working_bytes, !layout.dwa(), [&] {
    return layout.source == SampleSource::luminance_chroma ? read_luminance_chroma(bytes, layout)
                                                           : read_channels(bytes, layout);
  });
}

}  // namespace morvalen::image_codecs::openexr
