/*
 * Decodes single-part OpenEXR images from memory through OpenEXR's C++ API, each reading over its
 * own MemoryInput on the bytes. read_header parses the version word and header itself, so the
 * type, data window and channels are known before any reader sets up tables. inspect reports them,
 * and decode uses them to refuse deep data and oversized windows and to choose a reading. Colour
 * and plain grey go through read_channels into interleaved float samples. Luminance and chroma go
 * through the RGBA interface and are copied as BGR or BGRA. Every exception becomes a damage
 * refusal.
 */
#include "common/image/OpenExrDecoder.h"

#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfVersion.h>

#include <algorithm>
#include <array>
#include <exception>

#include "common/image/OpenExrStreams.h"

namespace morvalen::image_codecs::openexr {

namespace {

constexpr std::array<std::uint8_t, 4> magic = {0x76, 0x2F, 0x31, 0x01};

// The most OpenCV's decoder took: CV_IO_MAX_IMAGE_WIDTH, _HEIGHT and _PIXELS at their defaults.
constexpr std::int64_t max_side = std::int64_t{1} << 20;
constexpr std::int64_t max_pixels = std::int64_t{1} << 30;

// The channels of a colour image in the order OpenCV keeps them, and of a grey one.
constexpr std::array<const char*, 4> colour_names = {"B", "G", "R", "A"};
constexpr std::array<const char*, 2> grey_names = {"Y", "A"};

bool has(const Imf::ChannelList& channels, const char* name) { return channels.findChannel(name) != nullptr; }

// The named channels, each read as 32-bit float into its place in the samples of one pixel.
cv::Mat read_channels(std::span<const std::uint8_t> bytes, std::span<const char* const> names) {
  MemoryInput stream(bytes);
  Imf::InputFile file(stream, 0);
  const Imath::Box2i window = file.header().dataWindow();
  const int channels = static_cast<int>(names.size());
  // The window's bounds are inclusive: min.x 0 and max.x 99 give 100 columns.
  cv::Mat image(window.max.y - window.min.y + 1, window.max.x - window.min.x + 1, CV_32FC(channels));
  const std::size_t pixel = sizeof(float) * names.size();
  Imf::FrameBuffer frame;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Channel i starts i floats into the first pixel and steps a whole pixel across and a row step
    // down, interleaving the channels. Slice::Make offsets the base so that the window's corner
    // lands at row 0, column 0.
    frame.insert(names[i], Imf::Slice::Make(Imf::FLOAT, image.ptr<float>(0) + i, window, pixel, image.step[0]));
  }
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  return image;
}

// Luminance and chroma, which OpenEXR's RGBA interface converts to RGB at half precision.
cv::Mat read_luminance_chroma(std::span<const std::uint8_t> bytes, bool alpha) {
  MemoryInput stream(bytes);
  Imf::RgbaInputFile file(stream, 0);
  const Imath::Box2i window = file.dataWindow();
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // ComputeBasePointer shifts the base so the window's corner maps to pixels[0]. The strides are
  // in Rgba units: 1 across, width down.
  file.setFrameBuffer(Imf::ComputeBasePointer(pixels.data(), window), 1, static_cast<std::size_t>(width));
  file.readPixels(window.min.y, window.max.y);
  cv::Mat image(height, width, CV_32FC(alpha ? 4 : 3));
  const Imf::Rgba* in = pixels.data();
  for (int y = 0; y < height; ++y) {
    float* out = image.ptr<float>(y);
    for (int x = 0; x < width; ++x, ++in) {
      *out++ = in->b;
      *out++ = in->g;
      *out++ = in->r;
      if (alpha) *out++ = in->a;
    }
  }
  return image;
}

// The header of a single-part image, read before anything else: OpenEXR's readers set up
// tables by the size it declares.
Imf::Header read_header(std::span<const std::uint8_t> bytes) {
  MemoryInput stream(bytes);
  char start[8];
  stream.read(start, sizeof start);
  int version = 0;
  // The version word is read little-endian from bytes 4 to 7: bytes 02 00 00 00 give 2.
  for (int i = 3; i >= 0; --i) version = version << 8 | static_cast<std::uint8_t>(start[4 + i]);
  if (Imf::getVersion(version) != Imf::EXR_VERSION || !Imf::supportsFlags(Imf::getFlags(version)) ||
      Imf::isMultiPart(version)) {
    throw Iex::InputExc("Not a single-part OpenEXR image of a known version");
  }
  Imf::Header header;
  header.readFrom(stream, version);
  // Checks the header's attributes as the file is tiled or scan-line.
  header.sanityCheck(Imf::isTiled(version));
  return header;
}

bool within_bounds(const Imath::Box2i& window) {
  const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
  // The sizes are computed in 64 bits so that inclusive bounds near INT_MAX cannot overflow. An
  // empty or inverted window gives a width or height of at most zero and is refused.
  return width > 0 && height > 0 && width <= max_side && height <= max_side && width * height <= max_pixels;
}

}  // namespace

bool has_signature(std::span<const std::uint8_t> bytes) {
  // Only the first four bytes are compared.
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  try {
    const Imf::Header header = read_header(bytes);
    const Imath::Box2i window = header.dataWindow();
    ImageInfo info;
    info.format = ImageFormat::openexr;
    info.width = static_cast<std::size_t>(std::int64_t{window.max.x} - window.min.x + 1);
    info.height = static_cast<std::size_t>(std::int64_t{window.max.y} - window.min.y + 1);
    // Four channels of 32 bits are reported whatever the channel list holds.
    info.channels = 4;
    info.bits = 32;
    return info;
  } catch (const std::exception& error) {
    return std::unexpected(damaged(ImageFormat::openexr, "OpenEXR", error.what()));
  }
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo&) {
  try {
    const Imf::Header header = read_header(bytes);
    if (header.hasType() && Imf::isDeepData(header.type())) return std::unexpected("deep");
    if (!within_bounds(header.dataWindow())) return std::unexpected("bounds");
    const Imf::ChannelList& channels = header.channels();
    // alpha lengthens the name span by one. With R and A, colour_names.first(4) reads B, G, R and
    // A.
    const std::size_t alpha = has(channels, "A") ? 1 : 0;
    if (has(channels, "R") || has(channels, "G") || has(channels, "B")) {
      return read_channels(bytes, std::span(colour_names).first(3 + alpha));
    }
    if (!has(channels, "Y")) return std::unexpected("no channels");
    // Y with RY or BY takes the luminance-chroma reading; Y alone is read as grey.
    if (has(channels, "RY") || has(channels, "BY")) return read_luminance_chroma(bytes, alpha != 0);
    return read_channels(bytes, std::span(grey_names).first(1 + alpha));
  } catch (const std::exception& error) {
    // OpenEXR's Iex exceptions derive from std::exception, so their messages reach the refusal
    // too.
    return std::unexpected(damaged(ImageFormat::openexr, "OpenEXR", error.what()));
  }
}

}  // namespace morvalen::image_codecs::openexr
