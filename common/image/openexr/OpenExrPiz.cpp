#include "common/image/openexr/OpenExrPiz.h"

#include <OpenEXR/ImfWav.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

#include "common/image/base/ByteOrder.h"
#include "common/image/openexr/OpenExrDecompressorHook.h"

namespace morvalen::image_codecs::openexr {

namespace {

// The decompressed words are the file's little-endian samples as they are.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t word_range = 1 << 16;
constexpr std::uint32_t bitmap_bytes = word_range / 8;

// The words the bitmap marks (0 always), in order, then zeros; returns the largest index used.
std::uint16_t reverse_lut(const std::array<std::uint8_t, bitmap_bytes>& bitmap, std::uint16_t* lut) {
  std::uint32_t k = 0;
  for (std::uint32_t byte = 0; byte < bitmap_bytes; ++byte) {
    for (unsigned marks = bitmap[byte] | (byte == 0 ? 1u : 0u); marks != 0; marks &= marks - 1) {
      lut[k++] = static_cast<std::uint16_t>(byte * 8 + static_cast<std::uint32_t>(std::countr_zero(marks)));
    }
  }
  std::fill(lut + k, lut + word_range, std::uint16_t{0});
  return static_cast<std::uint16_t>(k - 1);
}

}  // namespace

void PizDecompressor::serve(exr_decode_pipeline_t& pipeline, exr_result_t (*core)(exr_decode_pipeline_t*)) {
  core_ = core;
  pipeline.decoding_user_data = this;
  pipeline.decompress_fn = decompress_through<PizDecompressor>;
}

exr_result_t PizDecompressor::undo(exr_decode_pipeline_t& pipeline) {
  const auto* packed = static_cast<const std::uint8_t*>(pipeline.packed_buffer);
  const std::uint64_t packed_size = pipeline.chunk.packed_size, unpacked_size = pipeline.chunk.unpacked_size;
  // OpenEXR's wavelet counts words in int.
  if (packed_size > INT_MAX || unpacked_size / 2 > INT_MAX) return core_(&pipeline);
  if (unpacked_size % 2 != 0) return EXR_ERR_CORRUPT_CHUNK;
  const std::uint64_t word_count = unpacked_size / 2;

  // The range of the words: a bitmap of those used, of which the file holds the bytes from the
  // first to the last that are not zero.
  if (packed_size < 4) return EXR_ERR_CORRUPT_CHUNK;
  const std::uint16_t min_nonzero = load_little_endian<std::uint16_t>(packed),
                      max_nonzero = load_little_endian<std::uint16_t>(packed + 2);
  std::uint64_t at = 4;
  if (max_nonzero >= bitmap_bytes) return EXR_ERR_CORRUPT_CHUNK;
  std::array<std::uint8_t, bitmap_bytes> bitmap{};
  if (min_nonzero <= max_nonzero) {
    const std::uint64_t count = std::uint64_t{max_nonzero} - min_nonzero + 1;
    if (at + count > packed_size) return EXR_ERR_CORRUPT_CHUNK;
    std::memcpy(bitmap.data() + min_nonzero, packed + at, count);
    at += count;
  }
  lut_.resize(word_range);
  const std::uint16_t max_value = reverse_lut(bitmap, lut_.data());

  if (at + 4 > packed_size) return EXR_ERR_CORRUPT_CHUNK;
  const std::uint32_t huffman_bytes = load_little_endian<std::uint32_t>(packed + at);
  at += 4;
  if (at + huffman_bytes > packed_size) return EXR_ERR_CORRUPT_CHUNK;

  // Each channel's words are a plane of its own in the Huffman data; they must make the chunk.
  std::uint64_t planes_words = 0;
  for (int c = 0; c < pipeline.channel_count; ++c) {
    const exr_coding_channel_info_t& channel = pipeline.channels[c];
    planes_words += std::uint64_t{static_cast<std::uint32_t>(channel.width)} *
                    static_cast<std::uint32_t>(channel.height) *
                    static_cast<std::uint32_t>(channel.bytes_per_element / 2);
  }
  if (planes_words != word_count) return EXR_ERR_CORRUPT_CHUNK;
  if (words_.size() < word_count) words_.resize(word_count);
  if (!huffman_.decode({packed + at, huffman_bytes}, {words_.data(), word_count})) return EXR_ERR_CORRUPT_CHUNK;

  std::uint16_t* plane = words_.data();
  for (int c = 0; c < pipeline.channel_count; ++c) {
    const exr_coding_channel_info_t& channel = pipeline.channels[c];
    const int words_per_sample = channel.bytes_per_element / 2;
    for (int j = 0; j < words_per_sample; ++j) {
      Imf::wav2Decode(plane + j, channel.width, words_per_sample, channel.height, words_per_sample * channel.width,
                      max_value);
    }
    plane += std::ptrdiff_t{channel.width} * channel.height * words_per_sample;
  }
  // Line after line, each channel's samples of the line that it samples, through the table back
  // to their range.
  const std::uint16_t* lut = lut_.data();
  auto* out = static_cast<std::uint8_t*>(pipeline.unpacked_buffer);
  std::uint64_t written = 0;
  for (int y = 0; y < pipeline.chunk.height; ++y) {
    const int line = y + pipeline.chunk.start_y;
    const auto* plane_bytes = reinterpret_cast<const std::uint8_t*>(words_.data());
    for (int c = 0; c < pipeline.channel_count; ++c) {
      const exr_coding_channel_info_t& channel = pipeline.channels[c];
      const std::uint64_t line_bytes = std::uint64_t{static_cast<std::uint32_t>(channel.width)} *
                                       static_cast<std::uint32_t>(channel.bytes_per_element);
      if (line_bytes == 0) continue;
      const std::uint8_t* plane_start = plane_bytes;
      plane_bytes += static_cast<std::uint64_t>(static_cast<std::uint32_t>(channel.height)) * line_bytes;
      if (channel.y_samples > 1 && line % channel.y_samples != 0) continue;
      // The chunk's first line the channel samples is one of its first y_samples lines, so its
      // row k is the chunk's line y with y / y_samples == k, wherever the chunk starts.
      const int row = channel.y_samples > 1 ? y / channel.y_samples : y;
      if (row >= channel.height || written + line_bytes > unpacked_size) return EXR_ERR_CORRUPT_CHUNK;
      const auto* in =
          reinterpret_cast<const std::uint16_t*>(plane_start + static_cast<std::uint64_t>(row) * line_bytes);
      auto* samples = reinterpret_cast<std::uint16_t*>(out + written);
      for (std::uint64_t i = 0; i < line_bytes / 2; ++i) samples[i] = lut[in[i]];
      written += line_bytes;
    }
  }
  return written == unpacked_size ? EXR_ERR_SUCCESS : EXR_ERR_CORRUPT_CHUNK;
}

}  // namespace morvalen::image_codecs::openexr
