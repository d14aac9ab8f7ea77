#include "common/image/openexr/OpenExrChunks.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/image/openexr/OpenExrB44.h"
#include "common/image/openexr/OpenExrDwaChunks.h"
#include "common/image/openexr/OpenExrInflate.h"
#include "common/image/openexr/OpenExrPiz.h"
#include "common/image/openexr/OpenExrPxr24.h"
#include "common/image/openexr/OpenExrSparseSampling.h"

namespace morvalen::image_codecs::openexr {

namespace {

Refusal damaged_chunk(const std::string& why) { return damaged(ImageFormat::openexr, "OpenEXR", why); }

// The bytes that `height` lines from line `first` (of the file's coordinates), `width` pixels
// wide, take decompressed: each channel's samples on the lines it samples.
std::uint64_t bytes_of_lines(const Layout& layout, std::int64_t first, int width, int height) {
  std::uint64_t bytes = 0;
  for (const Sampling& sampling : layout.samplings) {
    bytes += static_cast<std::uint64_t>(sampling.lines_sampled(first, height)) * sampling.line_bytes(width);
  }
  return bytes;
}

bool b44(const Layout& layout) {
  return layout.compression == EXR_COMPRESSION_B44 || layout.compression == EXR_COMPRESSION_B44A;
}

// The chunk's data where it lies in `bytes`, or nothing where it would run past their end (which
// the library checks as it locates the chunk).
std::optional<std::span<const std::uint8_t>> data_in(std::span<const std::uint8_t> bytes,
                                                     const exr_chunk_info_t& chunk) {
  if (chunk.data_offset > bytes.size() || chunk.packed_size > bytes.size() - chunk.data_offset) return std::nullopt;
  return bytes.subspan(chunk.data_offset, chunk.packed_size);
}

Refusal past_the_end() { return damaged_chunk("a chunk's data runs past the end of the file"); }

// Whether the core library's decompressor would have decompressed `chunk`, whose compression
// holds its samples in one zlib stream (ZIP and ZIPS; PXR24 chunks are decompressed by
// Pxr24Decompressor, which tells zlib's failures apart), had zlib had memory: it turns zlib's
// failure to get memory into a corrupt chunk, as it does damage. So it would where the stream
// inflates to exactly the bytes its samples take. An allocation that fails here too tells the same.
bool sound_zlib_chunk(const Layout& layout, std::span<const std::uint8_t> bytes, const exr_chunk_info_t& chunk) {
  if (layout.compression != EXR_COMPRESSION_ZIP && layout.compression != EXR_COMPRESSION_ZIPS) return false;
  const auto data = data_in(bytes, chunk);
  if (!data) return false;
  try {
    const auto inflated = inflated_size(*data, chunk.unpacked_size);
    return inflated && *inflated == chunk.unpacked_size;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

// The chunk's data where it lies in the bytes the reader reads, which the pipeline takes as its
// packed buffer (no decompressor writes into it) in place of a copy into a buffer of its own.
exr_result_t read_in_place(exr_decode_pipeline_t* decode) {
  void* session = nullptr;
  if (exr_get_user_data(decode->context, &session) != EXR_ERR_SUCCESS) return EXR_ERR_INVALID_ARGUMENT;
  const auto data = data_in(static_cast<const CoreReader::Session*>(session)->source.bytes, decode->chunk);
  if (!data) return EXR_ERR_READ_IO;
  decode->packed_buffer = const_cast<std::uint8_t*>(data->data());
  decode->packed_alloc_size = 0;
  return EXR_ERR_SUCCESS;
}

// The core library's decoding pipeline made to decompress only, from the chunks' data in place:
// its buffers serve one chunk after another, and the samples are unpacked by the caller. PIZ
// chunks are decompressed by PizDecompressor and PXR24 chunks by Pxr24Decompressor in place of
// the library's decompressors. Chunks stored uncompressed do not go through it.
class Pipeline {
public:
  Pipeline(CoreReader& reader, const Layout& layout)
      : reader_(reader), layout_(layout), lines_sampled_(layout.samplings.size()) {}
  ~Pipeline() {
    if (started_) exr_decoding_destroy(reader_.context(), &decode_);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  std::optional<Refusal> run(const exr_chunk_info_t& chunk) {
    exr_const_context_t context = reader_.context();
    if (!started_) {
      started_ = true;
      if (auto refusal = reader_.check(exr_decoding_initialize(context, 0, &chunk, &decode_))) return refusal;
      if (auto refusal = reader_.check(exr_decoding_choose_default_routines(context, 0, &decode_))) return refusal;
      decode_.read_fn = read_in_place;
      decode_.unpack_and_convert_fn = nullptr;
      if (layout_.compression == EXR_COMPRESSION_PIZ) piz_.serve(decode_, decode_.decompress_fn);
      if (layout_.compression == EXR_COMPRESSION_PXR24) pxr24_.serve(decode_);
      decompress_ = decode_.decompress_fn;
    } else if (auto refusal = reader_.check(exr_decoding_update(context, 0, &chunk, &decode_))) {
      return refusal;
    }
    // The library counts a sampled channel's lines in a chunk as the chunk's lines divided by the
    // sampling, and its decompressors lay out the channel's samples by that count.
    for (std::size_t g = 0; g < lines_sampled_.size(); ++g) {
      lines_sampled_[g] = layout_.samplings[g].lines_sampled(chunk.start_y, chunk.height);
    }
    for (int c = 0; c < decode_.channel_count; ++c) {
      decode_.channels[c].height = lines_sampled_[layout_.channels[static_cast<std::size_t>(c)].sampling_index];
    }
    // The library decodes B44 from the start of the data and leaves the rest unchecked.
    if (b44(layout_)) {
      const auto data = data_in(reader_.bytes(), chunk);
      if (!data) return past_the_end();
      if (auto refusal = check_b44_data(layout_, *data, chunk.start_y, chunk.width, chunk.height)) return refusal;
    }
    decode_.decompress_fn = decompress_;
    const exr_result_t result = exr_decoding_run(context, 0, &decode_);
    if ((result != EXR_ERR_SUCCESS && (piz_.out_of_memory() || pxr24_.out_of_memory())) ||
        (result == EXR_ERR_CORRUPT_CHUNK && sound_zlib_chunk(layout_, reader_.bytes(), chunk))) {
      return out_of_memory(ImageFormat::openexr, reader_.memory_limit());
    }
    if (result != EXR_ERR_SUCCESS) {
      if (auto damage = pxr24_.damage()) return damaged_chunk(*damage);
    }
    return reader_.check(result);
  }

  // The decompressed chunk.
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(decode_.unpacked_buffer), decode_.chunk.unpacked_size};
  }

private:
  CoreReader& reader_;
  const Layout& layout_;
  PizDecompressor piz_;
  Pxr24Decompressor pxr24_;
  // Of each of the layout's samplings, in the current chunk.
  std::vector<int> lines_sampled_;
  exr_decode_pipeline_t decode_ = EXR_DECODE_PIPELINE_INITIALIZER;
  exr_result_t (*decompress_)(exr_decode_pipeline_t*) = nullptr;
  bool started_ = false;
};

// The chunk at `column` and `row` of the full-resolution level, checked (with a pipeline,
// decompressed) and handed to `take`.
std::optional<Refusal> read_chunk(CoreReader& reader, const Layout& layout, Pipeline* pipeline, int column, int row,
                                  const std::function<void(const Chunk&)>& take) {
  Chunk chunk;
  chunk.x = column * layout.chunk_width;
  chunk.y = row * layout.chunk_height;
  chunk.width = std::min(layout.chunk_width, static_cast<int>(layout.width()) - chunk.x);
  chunk.height = std::min(layout.chunk_height, static_cast<int>(layout.height()) - chunk.y);
  const std::int64_t first_line = std::int64_t{layout.window.min.y} + chunk.y;

  // The library's figure counts a sampled channel's lines as the chunk's lines divided by the
  // sampling, which is not what OpenEXR writes where the sampling does not divide them: a chunk
  // holds the samples of each of its lines that is a multiple of the sampling.
  const std::uint64_t unpacked_size = bytes_of_lines(layout, first_line, chunk.width, chunk.height);
  exr_chunk_info_t info{};
  const exr_result_t located =
      layout.tiled ? exr_read_tile_chunk_info(reader.context(), 0, column, row, 0, 0, &info)
                   : exr_read_scanline_chunk_info(reader.context(), 0, static_cast<int>(first_line), &info);
  if (located != EXR_ERR_SUCCESS) {
    if (auto not_read = refuse_sparse_chunk(reader.bytes(), layout, row, first_line, chunk.height, unpacked_size)) {
      return not_read;
    }
  }
  if (auto refusal = reader.check(located)) return refusal;
  if (info.width != chunk.width || info.height != chunk.height) {
    return damaged_chunk("a chunk does not cover the pixels its place in the image takes");
  }
  info.unpacked_size = unpacked_size;
  // The library leaves both unchecked: the samples of such a chunk would be whatever its buffer held.
  if (info.packed_size > info.unpacked_size ||
      (layout.compression == EXR_COMPRESSION_NONE && info.packed_size != info.unpacked_size)) {
    return damaged_chunk("a chunk holds " + std::to_string(info.packed_size) + " bytes for samples of " +
                         std::to_string(info.unpacked_size) + " uncompressed");
  }
  chunk.data_offset = info.data_offset;
  chunk.packed_size = info.packed_size;
  if (pipeline == nullptr) {
    if (auto refusal = check_library_chunk(reader, layout, chunk, info)) return refusal;
  } else if (info.packed_size == info.unpacked_size) {
    // Stored uncompressed, whatever the image's compression: so OpenEXR writes a chunk that
    // compressing would not make shorter. The core library knows that but for B44 and B44A, whose
    // decompressor it would run over such a chunk.
    const auto data = data_in(reader.bytes(), info);
    if (!data) return past_the_end();
    chunk.bytes = *data;
  } else {
    if (auto refusal = pipeline->run(info)) return refusal;
    chunk.bytes = pipeline->bytes();
  }
  take(chunk);
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> read_chunks(CoreReader& reader, const Layout& layout, bool decompress,
                                   const std::function<void(const Chunk&)>& take) {
  Pipeline pipeline(reader, layout);
  for (int row = 0; row < layout.chunks_down; ++row) {
    for (int column = 0; column < layout.chunks_across; ++column) {
      if (auto refusal = read_chunk(reader, layout, decompress ? &pipeline : nullptr, column, row, take)) {
        return refusal;
      }
    }
  }
  return std::nullopt;
}

}  // namespace morvalen::image_codecs::openexr
