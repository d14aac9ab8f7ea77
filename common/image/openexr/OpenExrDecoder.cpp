#include "common/image/openexr/OpenExrDecoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/image/openexr/OpenExrChunks.h"
#include "common/image/openexr/OpenExrCoreReader.h"
#include "common/image/openexr/OpenExrHeaderScan.h"
#include "common/image/openexr/OpenExrLayout.h"
#include "common/image/openexr/OpenExrLibraryReader.h"
#include "common/image/openexr/OpenExrUnpack.h"
#include "common/image/openexr/OpenExrWorkingMemory.h"

namespace morvalen::image_codecs::openexr {

namespace {

constexpr std::array<std::uint8_t, 4> magic = {0x76, 0x2F, 0x31, 0x01};

struct Inspection {
  Layout layout;
  ImageInfo info;
};

// The layout and figures of the image that `reader` has just opened.
Decoded<Inspection> inspect_opened(CoreReader& reader, std::span<const std::uint8_t> bytes) {
  if (!reader.opened()) return std::unexpected(reader.refusal());
  // What the library holds now is what reading the header took.
  const std::uint64_t header_bytes = reader.peak_bytes();
  auto layout = read_layout(reader, bytes);
  if (!layout) return std::unexpected(layout.error());
  Inspection inspection{std::move(*layout), {}};
  ImageInfo& info = inspection.info;
  info.format = ImageFormat::openexr;
  info.width = inspection.layout.width();
  info.height = inspection.layout.height();
  info.channels = inspection.layout.channels_read;
  info.bits = inspection.layout.widest_bits;
  info.working_bytes = working_bytes(inspection.layout, header_bytes);
  return inspection;
}

// Every chunk decompressed by the core library and unpacked into the image.
Decoded<cv::Mat> decode_chunks(CoreReader& reader, const Layout& layout) {
  cv::Mat image(static_cast<int>(layout.height()), static_cast<int>(layout.width()), CV_32FC(layout.outputs));
  if (auto refusal =
          read_chunks(reader, layout, true, [&](const Chunk& chunk) { unpack_chunk(layout, chunk, image); })) {
    return std::unexpected(*refusal);
  }
  return image;
}

}  // namespace

bool has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  if (auto refusal = refuse_costly_header(bytes)) return std::unexpected(*refusal);
  CoreReader reader(bytes, header_allowance);
  auto inspection = inspect_opened(reader, bytes);
  if (!inspection) return std::unexpected(inspection.error());
  return inspection->info;
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& inspected) {
  if (auto refusal = refuse_costly_header(bytes)) return std::unexpected(*refusal);
  Layout layout;
  {
    CoreReader reader(bytes, declared_working_memory(inspected.working_bytes));
    auto inspection = inspect_opened(reader, bytes);
    if (!inspection) return std::unexpected(inspection.error());
    if (const auto difference = differs_from_inspection(inspected, inspection->info)) {
      return std::unexpected(*difference);
    }
    layout = std::move(inspection->layout);
    if (layout.source == SampleSource::core_chunks) return decode_chunks(reader, layout);
    auto places = read_library_header(bytes, layout, inspected.working_bytes);
    if (!places) return std::unexpected(places.error());
    // The chunks the C++ reader decodes are checked first: decompressed and let go where the
    // core library can decompress them, their counters held to their lines where it cannot; and
    // the C++ reader must find each of them where they were checked.
    std::optional<Refusal> misplaced;
    if (auto refusal = read_chunks(reader, layout, !layout.dwa(), [&](const Chunk& chunk) {
          if (!misplaced) misplaced = places->check(bytes, layout, chunk);
        })) {
      return std::unexpected(*refusal);
    }
    if (misplaced) return std::unexpected(*misplaced);
  }
  return read_through_library(bytes, layout, inspected.working_bytes);
}

}  // namespace morvalen::image_codecs::openexr
