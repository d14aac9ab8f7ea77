#include "common/image/openexr/OpenExrEncoder.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <array>
#include <span>

#include "common/image/openexr/OpenExrStreams.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The channels of a colour image in the order OpenCV keeps them, and of a grey one.
constexpr std::array<const char*, 4> colour_names = {"B", "G", "R", "A"};
constexpr std::array<const char*, 1> grey_names = {"Y"};

}  // namespace

bool encode(const cv::Mat& image, std::vector<std::uint8_t>& encoded) {
  std::span<const char* const> names;
  switch (image.channels()) {
    case 1:
      names = grey_names;
      break;
    case 3:
      names = std::span(colour_names).first(3);
      break;
    case 4:
      names = colour_names;
      break;
    default:
      return false;
  }
  if (image.depth() != CV_32F || image.empty()) return false;
  Imf::Header header(image.cols, image.rows);
  header.compression() = Imf::ZIP_COMPRESSION;
  for (const char* name : names) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
  Imf::FrameBuffer frame;
  const std::size_t pixel = sizeof(float) * names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    frame.insert(names[i], Imf::Slice::Make(Imf::FLOAT, image.ptr<float>(0) + i, Imath::V2i(0, 0), image.cols,
                                            image.rows, pixel, image.step[0]));
  }
  encoded.clear();
  MemoryOutput stream(encoded);
  // The file is complete, its table of row offsets filled in, when it is closed.
  Imf::OutputFile file(stream, header, 0);
  file.setFrameBuffer(frame);
  file.writePixels(image.rows);
  return true;
}

}  // namespace morvalen::image_codecs::openexr
