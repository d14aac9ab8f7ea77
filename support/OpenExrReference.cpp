/*
 * Decodes OpenEXR bytes with OpenEXR's C++ reader into an OpenCV float matrix for comparison.
 * reference_openexr_decode reads the channel list to choose a layout. read_channels then maps the
 * named channels straight into an interleaved matrix, or read_luminance_chroma reopens the bytes
 * through the RGBA interface to convert luminance and chroma.
 */
#include "support/OpenExrReference.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>

#include <array>
#include <exception>
#include <vector>

#include "common/image/openexr/OpenExrStreams.h"

namespace morvalen::test {

namespace {

using image_codecs::openexr::MemoryInput;

// The channels of a colour image in the order OpenCV keeps them, and of a grey one.
constexpr std::array<const char*, 4> colour_names = {"B", "G", "R", "A"};
constexpr std::array<const char*, 2> grey_names = {"Y", "A"};

bool has(const Imf::ChannelList& channels, const char* name) { return channels.findChannel(name) != nullptr; }

// The named channels, each read as 32-bit float into its place in the samples of one pixel.
cv::Mat read_channels(Imf::InputFile& file, std::span<const char* const> names) {
  const Imath::Box2i window = file.header().dataWindow();
  const int channels = static_cast<int>(names.size());
  cv::Mat image(window.max.y - window.min.y + 1, window.max.x - window.min.x + 1, CV_32FC(channels));
  const std::size_t pixel = sizeof(float) * names.size();
  Imf::FrameBuffer frame;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each slice starts at its channel's offset in the first pixel and steps one whole pixel
    // across and one matrix row down; Slice::Make with the data window shifts the origin so
    // window.min lands on element (0, 0).
    frame.insert(names[i], Imf::Slice::Make(Imf::FLOAT, image.ptr<float>(0) + i, window, pixel, image.step[0]));
  }
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  return image;
}

// Luminance and chroma, which OpenEXR's RGBA interface converts to RGB at half precision.
cv::Mat read_luminance_chroma(std::span<const std::uint8_t> bytes, bool alpha) {
  MemoryInput stream(bytes);
  // A second reader over the same bytes is needed, because only the RGBA interface converts
  // luminance and chroma to RGB.
  Imf::RgbaInputFile file(stream, 0);
  const Imath::Box2i window = file.dataWindow();
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Strides are in Rgba units: 1 between pixels and `width` between lines.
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

}  // namespace

cv::Mat reference_openexr_decode(std::span<const std::uint8_t> bytes) {
  try {
    MemoryInput stream(bytes);
    Imf::InputFile file(stream, 0);
    const Imf::ChannelList& channels = file.header().channels();
    // Either 0 or 1, used as the alpha count in span::first: an RGBA image takes B, G, R, A, and a
    // grey image with alpha takes Y, A.
    const std::size_t alpha = has(channels, "A") ? 1 : 0;
    // The order of these checks decides the layout: any of R, G or B wins, then Y with RY or BY
    // means luminance and chroma, and Y alone means grey.
    if (has(channels, "R") || has(channels, "G") || has(channels, "B")) {
      return read_channels(file, std::span(colour_names).first(3 + alpha));
    }
    if (!has(channels, "Y")) return {};
    if (has(channels, "RY") || has(channels, "BY")) return read_luminance_chroma(bytes, alpha != 0);
    return read_channels(file, std::span(grey_names).first(1 + alpha));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace morvalen::test
