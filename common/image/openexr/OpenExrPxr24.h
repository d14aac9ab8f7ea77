#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvalen::image_codecs::openexr {

// Decompresses the PXR24 chunks of the core library's decoding pipeline as OpenEXR's C++ reader
// does, which holds a chunk's zlib stream to inflate to exactly the bytes its lines take: for each
// line, each channel that samples it, its samples' differences in planes of bytes (four for a
// 32-bit integer, two for a half, three for a float's upper 24 bits). The core library's own
// decompressor takes a stream that inflates to more, up to the size of the decompressed chunk (a
// float's four bytes each), and leaves the rest unread. Its buffer serves one chunk after another.
class Pxr24Decompressor {
public:
  // Makes `pipeline` decompress through this, which must outlive its runs.
  void serve(exr_decode_pipeline_t& pipeline);

  // Whether the last chunk failed for want of memory, zlib's or this buffer's.
  bool out_of_memory() const { return out_of_memory_; }
  // Why the last chunk's data is damaged, where its stream does not inflate to its lines' bytes.
  std::optional<std::string> damage() const;

private:
  template <class Decompressor>
  friend exr_result_t decompress_through(exr_decode_pipeline_t* pipeline);
  exr_result_t undo(exr_decode_pipeline_t& pipeline);

  // The inflated stream.
  std::vector<std::uint8_t> planes_;
  bool out_of_memory_ = false;
  // The bytes the last chunk's lines take in the stream, and whether it inflated to other than them.
  std::uint64_t stream_bytes_ = 0;
  bool mismatched_ = false;
};

}  // namespace morvalen::image_codecs::openexr
