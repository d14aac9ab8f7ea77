#include "common/image/openexr/OpenExrLibraryReader.h"

#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfChromaticities.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTiledInputFile.h>
#include <OpenEXR/ImfVersion.h>

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "common/image/openexr/OpenExrStreams.h"
#include "common/image/openexr/OpenExrUnpack.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The header of a single-part image as OpenEXR's C++ reader reads it.
Imf::Header read_header(std::span<const std::uint8_t> bytes) {
  MemoryInput stream(bytes);
  char start[8];
  stream.read(start, sizeof start);
  int version = 0;
  for (int i = 3; i >= 0; --i) version = version << 8 | static_cast<std::uint8_t>(start[4 + i]);
  if (Imf::getVersion(version) != Imf::EXR_VERSION || !Imf::supportsFlags(Imf::getFlags(version)) ||
      Imf::isMultiPart(version)) {
    throw Iex::InputExc("Not a single-part OpenEXR image of a known version");
  }
  Imf::Header header;
  header.readFrom(stream, version);
  header.sanityCheck(Imf::isTiled(version));
  return header;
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
// chromaticities must give a colour matrix. The header read here is let go before the reader
// reads its own.
std::optional<Refusal> check_header(std::span<const std::uint8_t> bytes, const Layout& layout) {
  const Imf::Header header = read_header(bytes);
  if (!same_window(header.dataWindow(), layout.window)) {
    return "OpenEXR's C++ reader reads another size from the header than its core library";
  }
  if (layout.source == SampleSource::luminance_chroma) return refuse_colourless_chromaticities(header);
  return std::nullopt;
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

// The first sample of the decoded image that file channel `source` makes.
int first_taker(const Layout& layout, int source) {
  return static_cast<int>(std::find(layout.sources.begin(), layout.sources.end(), source) - layout.sources.begin());
}

// The named channels as 32-bit float, each file channel read once into the first sample that
// takes it and copied into the others (luminance into B, G and R); missing colour channels are 0.
// Tiles are read straight into the image (the scan-line reader would cache a row of them).
cv::Mat read_channels(std::span<const std::uint8_t> bytes, const Layout& layout) {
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
    file.setFrameBuffer(frame);
    for (int y = 0; y < file.numYTiles(0); ++y) {
      for (int x = 0; x < file.numXTiles(0); ++x) file.readTile(x, y, 0, 0);
    }
  } else {
    Imf::InputFile file(stream, 0);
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
cv::Mat read_luminance_chroma(std::span<const std::uint8_t> bytes, const Layout& layout) {
  MemoryInput stream(bytes);
  Imf::RgbaInputFile file(stream, 0);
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

}  // namespace

Decoded<cv::Mat> read_through_library(std::span<const std::uint8_t> bytes, const Layout& layout,
                                      std::uint64_t working_bytes) {
  try {
    if (auto refusal = check_header(bytes, layout)) return std::unexpected(*refusal);
    if (layout.source != SampleSource::luminance_chroma) return read_channels(bytes, layout);
    return read_luminance_chroma(bytes, layout);
  } catch (const std::exception& error) {
    if (stands_for_failed_allocation(error)) return std::unexpected(out_of_memory(ImageFormat::openexr, working_bytes));
    return std::unexpected(damaged(ImageFormat::openexr, "OpenEXR", error.what()));
  }
}

}  // namespace morvalen::image_codecs::openexr
