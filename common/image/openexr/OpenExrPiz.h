#pragma once

#include <OpenEXR/openexr.h>

#include <cstdint>
#include <vector>

#include "common/image/openexr/OpenExrHuffman.h"

namespace morvalen::image_codecs::openexr {

// Decompresses the PIZ chunks of the core library's decoding pipeline with a table-driven Huffman
// decoder (OpenEXR 3.1's core library leaves out its C++ reader's fast one, and takes twice as
// long) and OpenEXR's wavelet, with the same checks as the core library's decompressor: the range
// bitmap and the Huffman data within the chunk, every word of the chunk decoded from its data,
// the lines coming to the chunk's size. Its buffers serve one chunk after another.
class PizDecompressor {
public:
  // Makes `pipeline` decompress through this, which must outlive its runs; `core` is the core
  // library's own decompressor, kept for chunks too large for OpenEXR's wavelet.
  void serve(exr_decode_pipeline_t& pipeline, exr_result_t (*core)(exr_decode_pipeline_t*));

  // Whether the last chunk failed for want of memory for these buffers.
  bool out_of_memory() const { return out_of_memory_; }

private:
  template <class Decompressor>
  friend exr_result_t decompress_through(exr_decode_pipeline_t* pipeline);
  exr_result_t undo(exr_decode_pipeline_t& pipeline);

  exr_result_t (*core_)(exr_decode_pipeline_t*) = nullptr;
  // The samples as 16-bit words, channel after channel, and the table back to their range.
  std::vector<std::uint16_t> words_;
  std::vector<std::uint16_t> lut_;
  HuffmanDecoder huffman_;
  bool out_of_memory_ = false;
};

}  // namespace morvalen::image_codecs::openexr
