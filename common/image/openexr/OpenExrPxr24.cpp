#include "common/image/openexr/OpenExrPxr24.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <new>

#include "common/image/openexr/OpenExrDecompressorHook.h"
#include "common/image/openexr/OpenExrLayout.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The decompressed samples are the file's little-endian samples as they are.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(uLong) >= sizeof(std::uint64_t));

// How a channel's samples are held: the planes of bytes of each in the stream, and its bytes
// decompressed. A float keeps its upper 24 bits.
struct Coding {
  std::uint64_t planes = 0, sample_bytes = 0;
};

Coding coding_of(exr_pixel_type_t type) {
  switch (type) {
    case EXR_PIXEL_UINT:
      return {4, 4};
    case EXR_PIXEL_HALF:
      return {2, 2};
    case EXR_PIXEL_FLOAT:
      return {3, 4};
    default:
      return {};
  }
}

// One line of a channel's `width` samples from their differences in `planes` planes of bytes,
// most significant first, each sample the sum of the differences up to it.
template <class Sample, int planes>
void undo_differences(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  constexpr int low_bits = 8 * (static_cast<int>(sizeof(Sample)) - planes);
  std::uint32_t sample = 0;
  for (std::size_t x = 0; x < width; ++x) {
    std::uint32_t difference = 0;
    for (int p = 0; p < planes; ++p) difference = difference << 8 | in[static_cast<std::size_t>(p) * width + x];
    sample += difference << low_bits;
    const auto stored = static_cast<Sample>(sample);
    std::memcpy(out + x * sizeof(Sample), &stored, sizeof(Sample));
  }
}

}  // namespace

void Pxr24Decompressor::serve(exr_decode_pipeline_t& pipeline) {
  pipeline.decoding_user_data = this;
  pipeline.decompress_fn = decompress_through<Pxr24Decompressor>;
}

std::optional<std::string> Pxr24Decompressor::damage() const {
  if (!mismatched_) return std::nullopt;
  return "a chunk's PXR24 data is not a zlib stream of exactly the " + std::to_string(stream_bytes_) +
         " bytes its lines take";
}

exr_result_t Pxr24Decompressor::undo(exr_decode_pipeline_t& pipeline) {
  mismatched_ = false;
  const int first_line = pipeline.chunk.start_y;
  std::uint64_t stream_bytes = 0, sample_bytes = 0;
  for (int y = 0; y < pipeline.chunk.height; ++y) {
    for (int c = 0; c < pipeline.channel_count; ++c) {
      const exr_coding_channel_info_t& channel = pipeline.channels[c];
      if (!sampled_on(first_line + y, channel.y_samples)) continue;
      const Coding coding = coding_of(static_cast<exr_pixel_type_t>(channel.data_type));
      if (coding.planes == 0) return EXR_ERR_INVALID_ARGUMENT;
      const std::uint64_t width = static_cast<std::uint32_t>(channel.width);
      stream_bytes += width * coding.planes;
      sample_bytes += width * coding.sample_bytes;
    }
  }
  if (sample_bytes != pipeline.chunk.unpacked_size) return EXR_ERR_CORRUPT_CHUNK;

  // The stream inflated into exactly its lines' bytes: zlib leaves a stream that would inflate to
  // more unfinished.
  stream_bytes_ = stream_bytes;
  planes_.resize(stream_bytes);
  uLongf inflated = stream_bytes;
  const int result = uncompress(planes_.data(), &inflated, static_cast<const Bytef*>(pipeline.packed_buffer),
                                static_cast<uLong>(pipeline.chunk.packed_size));
  if (result == Z_MEM_ERROR) {
    out_of_memory_ = true;
    return EXR_ERR_OUT_OF_MEMORY;
  }
  if (result != Z_OK || inflated != stream_bytes) {
    mismatched_ = true;
    return EXR_ERR_CORRUPT_CHUNK;
  }

  const std::uint8_t* in = planes_.data();
  auto* out = static_cast<std::uint8_t*>(pipeline.unpacked_buffer);
  for (int y = 0; y < pipeline.chunk.height; ++y) {
    for (int c = 0; c < pipeline.channel_count; ++c) {
      const exr_coding_channel_info_t& channel = pipeline.channels[c];
      if (!sampled_on(first_line + y, channel.y_samples)) continue;
      const auto width = static_cast<std::size_t>(static_cast<std::uint32_t>(channel.width));
      const Coding coding = coding_of(static_cast<exr_pixel_type_t>(channel.data_type));
      switch (channel.data_type) {
        case EXR_PIXEL_UINT:
          undo_differences<std::uint32_t, 4>(in, width, out);
          break;
        case EXR_PIXEL_HALF:
          undo_differences<std::uint16_t, 2>(in, width, out);
          break;
        default:
          undo_differences<std::uint32_t, 3>(in, width, out);
          break;
      }
      in += width * coding.planes;
      out += width * coding.sample_bytes;
    }
  }
  return EXR_ERR_SUCCESS;
}

}  // namespace morvalen::image_codecs::openexr
