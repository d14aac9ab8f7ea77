#include "common/image/openexr/OpenExrEncoder.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "common/image/base/ByteOrder.h"
#include "common/image/openexr/OpenExrStreams.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The channels of a colour image in the order OpenCV keeps them, and of a grey one.
constexpr std::array<const char*, 4> colour_names = {"B", "G", "R", "A"};
constexpr std::array<const char*, 1> grey_names = {"Y"};

// The rows of one ZIP-compressed block.
constexpr int zip_rows_per_chunk = 16;

// Whether every entry of the chunk table, `chunks` little-endian 64-bit offsets that end at
// `table_end`, points at a chunk: OpenEXR fills in the entry of each chunk it writes and leaves
// the others 0.
bool every_chunk_written(const std::vector<std::uint8_t>& encoded, std::size_t table_end, std::size_t chunks) {
  if (table_end < chunks * 8 || table_end > encoded.size()) return false;
  for (std::size_t entry = table_end - chunks * 8; entry < table_end; entry += 8) {
    const auto offset = load_little_endian<std::uint64_t>(encoded.data() + entry);
    if (offset < table_end || offset >= encoded.size()) return false;
  }
  return true;
}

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
  std::size_t table_end = 0;
  {
    // The file is complete, its table of chunk offsets filled in, when it is closed.
    Imf::OutputFile file(stream, header, 0);
    table_end = static_cast<std::size_t>(stream.tellp());
    file.setFrameBuffer(frame);
    file.writePixels(image.rows);
  }
  // OpenEXR's writer catches what fails while it compresses a block and returns as if the block
  // were written, leaving it and those after it out of the file. For a sound image that failure
  // is zlib's, which finds no memory for its state.
  const auto chunks = static_cast<std::size_t>((image.rows + zip_rows_per_chunk - 1) / zip_rows_per_chunk);
  if (!every_chunk_written(encoded, table_end, chunks)) throw std::bad_alloc();
  return true;
}

}  // namespace morvalen::image_codecs::openexr
